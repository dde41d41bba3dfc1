/*
 * Checks how the bytes a terminal sends turn into BIOS key codes (scan code in the high byte,
 * character in the low byte), host keys and mouse reports. Table tests give whole inputs to
 * decode_keys, which also settles what is still held at the end of the input, so a lone ESC comes
 * out as the Esc key. Tests that depend on timing, host keys or the mouse feed a KeyDecoder byte
 * by byte and drain it with take_key, take_host_key and take_mouse. An unfinished sequence stays
 * pending until a further byte completes or breaks it, or until timeout() ends it.
 */
#include "platform/input/key_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace pc {
namespace {

using namespace std::literals;
using Keys = std::vector<std::uint16_t>;

// The keys are expected in this order and with no others; an empty list means the input must give
// no key at all.
struct KeyCase {
  std::string_view input;
  Keys keys;
};

std::string visible(std::string_view bytes) {
  std::string text;
  // Bytes are read as unsigned char because a signed 0xC3 would be sign-extended and print as a
  // run of f digits instead of \xc3.
  for (unsigned char byte : bytes) {
    char hex[8];
    std::snprintf(hex, sizeof hex, byte >= 0x20 && byte < 0x7F ? "%c" : "\\x%02x", byte);
    text += hex;
  }
  return text;
}

void expect_keys(const std::vector<KeyCase>& cases) {
  for (const KeyCase& c : cases) {
    EXPECT_EQ(decode_keys(c.input), c.keys) << "input " << visible(c.input);
  }
}

// F1 to F10 are 0x3B00 to 0x4400 in steps of 0x100, with a zero low byte because they carry no
// character. The numbers in the sequences are not as even: F5 is 15 but F6 is 17.
TEST(KeyDecoder, FunctionKeysInEachDialect) {
  expect_keys({
      // xterm, VTE, tmux
      {"\033OP", {0x3B00}}, {"\033OQ", {0x3C00}}, {"\033OR", {0x3D00}}, {"\033OS", {0x3E00}},
      {"\033[15~", {0x3F00}}, {"\033[17~", {0x4000}}, {"\033[18~", {0x4100}},
      {"\033[19~", {0x4200}}, {"\033[20~", {0x4300}}, {"\033[21~", {0x4400}},
      // rxvt, PuTTY, VT220
      {"\033[11~", {0x3B00}}, {"\033[12~", {0x3C00}}, {"\033[13~", {0x3D00}},
      {"\033[14~", {0x3E00}},
      // Linux console
      {"\033[[A", {0x3B00}}, {"\033[[B", {0x3C00}}, {"\033[[C", {0x3D00}}, {"\033[[D", {0x3E00}},
      {"\033[[E", {0x3F00}},
      // F11, F12 and the dialect-dependent shifted forms give nothing
      {"\033[23~", {}}, {"\033[24~", {}}, {"\033[24;5~", {}}, {"\033[25~", {}}, {"\033[34~", {}},
  });
}

// F11 and F12 are the host's: no BIOS key, a host key with the modifiers in every dialect.
TEST(KeyDecoder, F11AndF12AreHostKeys) {
  using pc::HostKey;
  struct Case {
    const char* bytes;
    std::vector<HostKey> keys;
  };
  const Case cases[] = {
      {"\033[23~", {{11, 0}}},
      {"\033[24~", {{12, 0}}},
      {"\033[23;2~", {{11, HostKey::shift}}},  // xterm, VTE, tmux
      {"\033[24;5~", {{12, HostKey::ctrl}}},
      {"\033[24;3~", {{12, HostKey::alt}}},
      {"\033[23;6~", {{11, HostKey::ctrl | HostKey::shift}}},
      {"\033[23$", {{11, HostKey::shift}}},  // rxvt
      {"\033[24^", {{12, HostKey::ctrl}}},
      {"\033[24@", {{12, HostKey::ctrl | HostKey::shift}}},
      {"\033\033[23~", {{11, HostKey::alt}}},  // rxvt's Alt
      {"\033[23~a\033[24;2~", {{11, 0}, {12, HostKey::shift}}},
      {"\033[25~\033[21~\033[?23~", {}},  // other keys, and no private sequence
  };
  for (const Case& c : cases) {
    // A new decoder for each case keeps a half-read sequence or a queued key from reaching the
    // next one.
    pc::KeyDecoder decoder;
    // The loop stops at the terminating zero, so a case in this table cannot contain a NUL byte.
    for (const char* byte = c.bytes; *byte != '\0'; ++byte) decoder.feed(std::uint8_t(*byte));
    decoder.timeout();
    std::vector<HostKey> got;
    for (HostKey key{}; decoder.take_host_key(key);) got.push_back(key);
    // The message skips the leading ESC, so printing it does not send a live escape sequence to
    // the terminal.
    EXPECT_EQ(got, c.keys) << c.bytes + 1;
    // The only key codes the table can give are 'a' (0x1E61) and F10 (0x4400), which two of the
    // cases contain; any other code means a host key was also reported as a BIOS key.
    for (std::uint16_t code; decoder.take_key(code);) {
      EXPECT_TRUE(code == 0x1E61 || code == 0x4400) << c.bytes + 1 << " gave " << code;
    }
  }
}

// The modifier parameter is one more than a bit set of Shift 1, Alt 2 and Ctrl 4, so 6 is
// Ctrl+Shift and 7 is Ctrl+Alt. Each modifier has its own block of ten codes: Shift+F1 is 0x5400,
// Ctrl+F1 0x5E00 and Alt+F1 0x6800. When several are held, Alt wins over Ctrl and Ctrl over Shift.
TEST(KeyDecoder, FunctionKeysWithModifiers) {
  expect_keys({
      {"\033[1;2P", {0x5400}}, {"\033[1;5Q", {0x5F00}}, {"\033[1;3R", {0x6A00}},
      {"\033[1;6S", {0x6100}},   // Ctrl+Shift is Ctrl
      {"\033[15;2~", {0x5800}}, {"\033[15;5~", {0x6200}}, {"\033[17;5~", {0x6300}},
      {"\033[21;3~", {0x7100}}, {"\033[21;7~", {0x7100}},  // Ctrl+Alt is Alt
      {"\033O2P", {0x5400}}, {"\033O1;5P", {0x5E00}},       // older xterm
      {"\033[11^", {0x5E00}}, {"\033[21^", {0x6700}},       // rxvt Ctrl
      // ESC ESC as Alt
      {"\033\033[11~", {0x6800}}, {"\033\033OP", {0x6800}}, {"\033\033[[E", {0x6C00}},
  });
}

// Keypad keys in application mode give the same codes as the main keys for those characters: ESC O
// q is '1', 0x0231, and ESC O k is '+', 0x0D2B.
TEST(KeyDecoder, NavigationKeys) {
  expect_keys({
      {"\033[A", {0x4800}}, {"\033[B", {0x5000}}, {"\033[C", {0x4D00}}, {"\033[D", {0x4B00}},
      {"\033OA", {0x4800}}, {"\033OB", {0x5000}}, {"\033OC", {0x4D00}}, {"\033OD", {0x4B00}},
      {"\033[H", {0x4700}}, {"\033OH", {0x4700}}, {"\033[1~", {0x4700}}, {"\033[7~", {0x4700}},
      {"\033[F", {0x4F00}}, {"\033OF", {0x4F00}}, {"\033[4~", {0x4F00}}, {"\033[8~", {0x4F00}},
      {"\033[5~", {0x4900}}, {"\033[6~", {0x5100}}, {"\033[2~", {0x5200}}, {"\033[3~", {0x5300}},
      {"\033[Z", {0x0F00}},
      // keypad in application mode
      {"\033OM", {0x1C0D}}, {"\033Oq", {0x0231}}, {"\033Ok", {0x0D2B}},
  });
}

// In the rxvt forms '$' ends the sequence, so the x after ESC [ 7 $ is a key of its own. Elsewhere
// '$' can be an intermediate byte, as in the mode report that UnknownSequencesLeaveNoTrace expects
// to vanish whole; a change to one reading must keep the other.
TEST(KeyDecoder, NavigationKeysWithModifiers) {
  expect_keys({
      {"\033[1;5D", {0x7300}}, {"\033[1;5C", {0x7400}}, {"\033[1;5H", {0x7700}},
      {"\033[1;5F", {0x7500}}, {"\033[5;5~", {0x8400}}, {"\033[6;5~", {0x7600}},
      {"\033[7;5~", {0x7700}},
      // combinations the BIOS has no code for are the plain key
      {"\033[1;5A", {0x4800}}, {"\033[1;2D", {0x4B00}}, {"\033[1;3A", {0x4800}},
      {"\033[3;5~", {0x5300}}, {"\033\033[A", {0x4800}}, {"\033\033[1;5D", {0x7300}},
      // rxvt
      {"\033Od", {0x7300}}, {"\033Oc", {0x7400}}, {"\033Oa", {0x4800}}, {"\033[d", {0x4B00}},
      {"\033[7^", {0x7700}}, {"\033[8^", {0x7500}}, {"\033[5^", {0x8400}}, {"\033[6^", {0x7600}},
      {"\033[7$x", {0x4700, 0x2D78}}, {"\033[3$", {0x5300}},
  });
}

// A control byte carries the scan code of its letter's key: 0x03 is Ctrl+C, 0x2E03. Carriage
// return, line feed, tab and backspace belong to the Enter, Tab and Backspace keys instead of Ctrl
// with a letter. The NUL case needs the sv suffix, since a plain literal would convert to an empty
// view.
TEST(KeyDecoder, ControlKeys) {
  expect_keys({
      {"\r", {0x1C0D}}, {"\n", {0x1C0A}}, {"\x7f", {0x0E08}}, {"\b", {0x0E08}}, {"\t", {0x0F09}},
      {"\033", {0x011B}},
      {"\x01", {0x1E01}}, {"\x03", {0x2E03}}, {"\x04", {0x2004}}, {"\x06", {0x2106}},
      {"\x10", {0x1910}}, {"\x11", {0x1011}}, {"\x12", {0x1312}}, {"\x14", {0x1414}},
      {"\x15", {0x1615}}, {"\x19", {0x1519}}, {"\x1a", {0x2C1A}},
      {"\x1c", {0x2B1C}}, {"\x1d", {0x1B1D}}, {"\x1e", {0x071E}}, {"\x1f", {0x0C1F}},
      {"\0"sv, {0x0300}},
  });
}

// An octal escape takes at most three digits, so "\0331" is ESC followed by '1'. Alt codes have no
// character, which is why c and C give the same code. ESC P and ESC O also begin sequences, so
// they become Alt+P and Alt+O only when what follows does not continue one; ESC [ and ESC ] alone
// give nothing.
TEST(KeyDecoder, AltKeys) {
  expect_keys({
      {"\033c", {0x2E00}}, {"\033C", {0x2E00}}, {"\033r", {0x1300}}, {"\033n", {0x3100}},
      {"\033q", {0x1000}}, {"\033m", {0x3200}}, {"\033a", {0x1E00}}, {"\033z", {0x2C00}},
      {"\0331", {0x7800}}, {"\0339", {0x8000}}, {"\0330", {0x8100}}, {"\033-", {0x8200}},
      {"\033=", {0x8300}}, {"\033!", {0x7800}}, {"\033 ", {0x3920}},
      {"\033;", {}}, {"\033\r", {}}, {"\033\x1f", {}}, {"\033[", {}},
      {"\033\033", {0x011B, 0x011B}}, {"\033\033\033", {0x011B, 0x011B, 0x011B}},
      {"\033\033c", {0x011B, 0x2E00}},
      // letters that also introduce sequences
      {"\033P", {0x1900}}, {"\033Pa", {0x1900, 0x1E61}}, {"\033O", {0x1800}},
      {"\033O\r", {0x1800, 0x1C0D}}, {"\033X", {0x2D00}}, {"\033]", {}},
  });
}

// Both report formats, 27;modifier;character~ and character;modifier u, must give what the key
// itself would: 99 is 'c', so with modifier 5 it is Ctrl+C, 0x2E03, the same as byte 0x03.
TEST(KeyDecoder, ModifiedCharacterReports) {
  expect_keys({
      {"\033[27;5;99~", {0x2E03}}, {"\033[99;5u", {0x2E03}}, {"\033[99;3u", {0x2E00}},
      {"\033[97;2u", {0x1E41}},    {"\033[13;5u", {0x1C0A}}, {"\033[27u", {0x011B}},
      {"\033[9;2u", {0x0F00}},     {"\033[127;5u", {0x0E7F}}, {"\033[32;5u", {0x0300}},
      {"\033[57399u", {}},
  });
}

TEST(KeyDecoder, PrintableKeysCarryUsScanCodes) {
  struct {
    char character;
    std::uint16_t code;
  } const cases[] = {
      {'`', 0x2960}, {'~', 0x297E}, {'1', 0x0231}, {'!', 0x0221}, {'@', 0x0340}, {'0', 0x0B30},
      {')', 0x0B29}, {'-', 0x0C2D}, {'_', 0x0C5F}, {'=', 0x0D3D}, {'+', 0x0D2B},
      {'q', 0x1071}, {'Q', 0x1051}, {'p', 0x1970}, {'[', 0x1A5B}, {'{', 0x1A7B}, {']', 0x1B5D},
      {'}', 0x1B7D}, {'\\', 0x2B5C}, {'|', 0x2B7C},
      {'a', 0x1E61}, {'A', 0x1E41}, {'l', 0x266C}, {';', 0x273B}, {':', 0x273A}, {'\'', 0x2827},
      {'"', 0x2822},
      {'z', 0x2C7A}, {'Z', 0x2C5A}, {'m', 0x326D}, {',', 0x332C}, {'<', 0x333C}, {'.', 0x342E},
      {'>', 0x343E}, {'/', 0x352F}, {'?', 0x353F}, {' ', 0x3920},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode_keys(std::string(1, c.character)), Keys{c.code})
        << "character " << c.character;
  }
  // Every printable character is one key carrying itself, and no key carries more than two.
  int characters_per_scan[256] = {};
  for (int character = 0x20; character < 0x7F; ++character) {
    Keys keys = decode_keys(std::string(1, static_cast<char>(character)));
    // This has to be an ASSERT, because the next lines read keys[0].
    ASSERT_EQ(keys.size(), 1u) << "character " << char(character);
    EXPECT_EQ(keys[0] & 0xFF, character);
    // The count is raised before the comparison, so a third character on one scan code fails; 'a'
    // and 'A' together use up 0x1E.
    EXPECT_LE(++characters_per_scan[keys[0] >> 8], 2) << "character " << char(character);
  }
}

// A multi-byte UTF-8 character is dropped as a whole, and an ASCII byte or ESC that cuts it short
// is still read. The literal before "b" is split because a hex escape takes every hex digit that
// follows, so \xa9b would be a single escape.
TEST(KeyDecoder, NonAsciiCharactersAreDropped) {
  expect_keys({
      {"\xc3\xa9", {}},
      {"a\xc3\xa9" "b", {0x1E61, 0x3062}},
      {"\xe3\x81\x82x", {0x2D78}},          // a kana from an input method
      {"\xf0\x9f\x98\x80x", {0x2D78}},
      {"\xff\x80\xc0\xaf" "x", {0x2D78}},   // bytes that start no character
      {"\xe3\x81x", {0x2D78}},              // cut short by an ASCII byte
      {"\xe3\x81\033[A", {0x4800}},
      {"\033\xc3\xa9x", {0x2D78}},          // Alt with a non-ASCII character
  });
}

TEST(KeyDecoder, UnknownSequencesLeaveNoTrace) {
  // These two strings must outlive the table below, which only holds views of them. They press on
  // the parameter parser: 200 digits fit no integer type, and the other has 10000 separators.
  const std::string long_csi = "\033[" + std::string(200, '1') + "~";
  const std::string endless_csi = "\033[" + std::string(10000, ';') + "A";
  const std::string_view swallowed[] = {
      "\033[I", "\033[O",                        // focus
      "\033[?62;22c", "\033[>0;95;0c",           // device attributes
      "\033[?1;2$y", "\033[?1u", "\033[2 q",     // mode, keyboard flags, intermediate byte
      "\033[1;2;3;4;5;6;7z", "\033[E", "\033[G", "\033OZ", "\033O<P", "\033[[Z", "\033[0;10;5M",
      "\033]11;rgb:0000/0000/0000\a", "\033]10;rgb:ffff/ffff/ffff\033\\",
      "\033P1$r0m\033\\", "\033P>|xterm(380)\033\\", "\033_1;x\033\\",
      "\033]0;title\x18",                        // CAN cancels a string
      long_csi, endless_csi,
  };
  for (std::string_view sequence : swallowed) {
    // The x shows that the decoder is reading keys again: a sequence that ended too late would
    // swallow it, and one that ended too early would add keys before it.
    EXPECT_EQ(decode_keys(std::string(sequence) + "x"), Keys{0x2D78})
        << "input " << visible(sequence);
  }
  expect_keys({
      {"\033[200~hi\033[201~", {0x2368, 0x1769}},  // pasted text reads as typed
      // a sequence broken off: the byte that broke it is read on its own
      {"\033[1;5\x03", {0x2E03}},
      {"\033[1;5\033[B", {0x5000}},
      {"\033[[\r", {0x1C0D}},
      {"\033]0;title\033[A", {0x4800}},
      {"\033O\033[A", {0x1800, 0x4800}},
  });
}

// On timeout a held ESC becomes the Esc key, while a begun sequence is discarded without giving
// keys. ESC [ M ! is a mouse report still lacking two of its three bytes.
TEST(KeyDecoder, IncompleteSequencesWaitForTimeout) {
  struct {
    std::string_view held;
    Keys at_timeout;
  } const cases[] = {
      {"\033", {0x011B}}, {"\033\033", {0x011B, 0x011B}}, {"\033[", {}}, {"\033[1;", {}},
      {"\033[[", {}},     {"\033]0;ti", {}},               {"\033[M!", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(visible(c.held));
    KeyDecoder decoder;
    for (char byte : c.held) decoder.feed(static_cast<std::uint8_t>(byte));
    std::uint16_t code = 0;
    EXPECT_TRUE(decoder.pending());
    // Nothing may come out before the timeout, since the next byte could still change the meaning
    // of what is held.
    EXPECT_FALSE(decoder.take_key(code));
    decoder.timeout();
    EXPECT_FALSE(decoder.pending());
    Keys keys;
    while (decoder.take_key(code)) keys.push_back(code);
    EXPECT_EQ(keys, c.at_timeout);
    // A plain key after the timeout must decode normally, which shows that no part of the held
    // sequence was kept.
    decoder.feed('x');
    ASSERT_TRUE(decoder.take_key(code));
    EXPECT_EQ(code, 0x2D78);
  }
}

// The key must be ready on the final byte, with nothing pending, so a sequence that arrives in
// pieces costs no extra delay. ESC [ 15;5 ~ is Ctrl+F5.
TEST(KeyDecoder, SequenceSplitAcrossReadsNeedsNoTimeout) {
  KeyDecoder decoder;
  std::uint16_t code = 0;
  for (char byte : "\033[15;5"sv) {
    decoder.feed(static_cast<std::uint8_t>(byte));
    EXPECT_FALSE(decoder.take_key(code));
  }
  decoder.feed('~');
  EXPECT_FALSE(decoder.pending());
  ASSERT_TRUE(decoder.take_key(code));
  EXPECT_EQ(code, 0x6200);
}

std::string describe(const MouseReport& report) {
  char text[64];
  std::snprintf(text, sizeof text, "(%d,%d) buttons %d%s", report.column, report.row,
                report.buttons, report.motion ? " motion" : "");
  return text;
}

// The steps share one decoder and depend on their order, because the held buttons add up as left
// 1, right 2 and middle 4: right pressed while left is held gives 3, and releasing left then
// leaves 2. In the X10 form each byte is sent with 32 added, so '+' (43) is column 11, ',' (44) is
// row 12, and '@' (64) is 32, motion with the left button.
TEST(KeyDecoder, MouseReports) {
  struct {
    std::string_view input;
    std::string report;  // empty: none
  } const steps[] = {
      {"\033[<0;10;5M", "(10,5) buttons 1"},
      {"\033[<32;11;5M", "(11,5) buttons 1 motion"},
      {"\033[<2;11;5M", "(11,5) buttons 3"},
      {"\033[<0;11;5m", "(11,5) buttons 2"},
      {"\033[<2;11;5m", "(11,5) buttons 0"},
      {"\033[<1;3;4M", "(3,4) buttons 4"},
      {"\033[<1;3;4m", "(3,4) buttons 0"},
      {"\033[<16;2;2M", "(2,2) buttons 1"},  // Ctrl held
      {"\033[<35;20;7M", "(20,7) buttons 0 motion"},
      {"\033[<64;5;5M", ""},                 // wheel
      {"\033[<0;0;5M", ""},
      {"\033[M !!", "(1,1) buttons 1"},      // X10 encoding
      {"\033[M@+,", "(11,12) buttons 1 motion"},
      {"\033[M#!!", "(1,1) buttons 0"},
  };
  KeyDecoder decoder;
  for (const auto& step : steps) {
    SCOPED_TRACE(visible(step.input));
    for (char byte : step.input) decoder.feed(static_cast<std::uint8_t>(byte));
    MouseReport report{};
    std::uint16_t code = 0;
    EXPECT_FALSE(decoder.take_key(code));
    EXPECT_EQ(decoder.take_mouse(report) ? describe(report) : "", step.report);
    // One sequence gives at most one report, so the queue must be empty again here.
    EXPECT_FALSE(decoder.take_mouse(report));
  }
  // Mouse reports between typed characters must neither add keys nor swallow the neighbouring
  // ones.
  EXPECT_EQ(decode_keys("a\033[<0;1;1Mb\033[M !!c"), (Keys{0x1E61, 0x3062, 0x2E63}));
}

// Whatever came before, a pause brings the decoder back to reading keys, and nothing grows.
TEST(KeyDecoder, SurvivesAnyBytes) {
  // Half of the bytes come from this set of introducers, separators and terminators, since evenly
  // random bytes would seldom get deep into a sequence.
  constexpr std::string_view likely = "\033\033[[O;<0123456789P]\\\a~Mm$^\x18\xc3\xe3\x81\xff";
  std::uint32_t seed = 12345;
  // The fixed seed makes each run feed the same bytes, so a failing round can be repeated. The low
  // eight bits are dropped because they have short periods in a generator of this kind.
  auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
  KeyDecoder decoder;
  std::uint16_t code = 0;
  MouseReport report{};
  for (int round = 0; round < 500; ++round) {
    for (int i = 0; i < 400; ++i) {
      std::uint32_t r = next();
      // The lowest bit picks the source and the remaining bits pick the byte, so the two choices
      // do not share a bit.
      decoder.feed(r % 2 ? static_cast<std::uint8_t>(likely[(r >> 1) % likely.size()])
                         : static_cast<std::uint8_t>(r >> 1));
    }
    // A round can end inside a sequence or string, which would otherwise take in the arrow key fed
    // below.
    decoder.timeout();
    // The queue is emptied so that the next key taken is the arrow key and not one left from the
    // random bytes.
    while (decoder.take_key(code)) {
    }
    while (decoder.take_mouse(report)) EXPECT_GE(std::min(report.column, report.row), 1);
    for (char byte : "\033[A"sv) decoder.feed(static_cast<std::uint8_t>(byte));
    ASSERT_FALSE(decoder.pending()) << "round " << round;
    ASSERT_TRUE(decoder.take_key(code));
    ASSERT_EQ(code, 0x4800) << "round " << round;
  }
  // Feeding 100 keys more than the queue holds must leave exactly max_queued_keys; the surplus is
  // dropped.
  for (std::size_t i = 0; i < KeyDecoder::max_queued_keys + 100; ++i) decoder.feed('a');
  std::size_t queued = 0;
  while (decoder.take_key(code)) ++queued;
  EXPECT_EQ(queued, KeyDecoder::max_queued_keys);
}

}  // namespace
}  // namespace pc
