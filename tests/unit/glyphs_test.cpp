#include "platform/console/glyphs.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdint>

namespace {

using pc::ascii_approximation;
using pc::cp932_glyph;
using pc::glyph;

struct GlyphCase {
  std::uint8_t code;
  char32_t shown;
};

// The codes the screen layout, the key legends and the console's control range depend on.
constexpr GlyphCase console_glyphs[] = {
    {0x01, U'┌'}, {0x02, U'┐'}, {0x03, U'└'}, {0x04, U'┘'}, {0x05, U'│'}, {0x06, U'─'},
    {0x15, U'┴'}, {0x16, U'┬'}, {0x17, U'┤'}, {0x19, U'├'}, {0x1B, U'↵'}, {0x1E, U'→'},
    {0x1F, U'←'}, {0x00, U' '}, {0x07, U'•'}, {0x08, U'◘'}, {0x0A, U'◙'}, {0x0D, U'♪'},
    {0x0E, U'♫'}, {0x18, U'↑'}, {0x1A, U'→'}, {0x1C, U'∟'}, {0x7F, U'⌂'},
    // half-width katakana, and code page 437 where code page 932 has no single-byte character
    {0xA1, U'｡'}, {0xB1, U'ｱ'}, {0xDF, U'ﾟ'}, {0x80, U'Ç'}, {0x81, U'ü'}, {0xA0, U'á'},
    {0xE0, U'α'}, {0xFC, U'ⁿ'}, {0xFD, U'²'}, {0xFE, U'■'}, {0xFF, U'\u00A0'},
};

TEST(Glyphs, ConsoleCodesShowTheirGlyphs) {
  for (const GlyphCase& c : console_glyphs) {
    EXPECT_EQ(glyph(c.code), c.shown) << "code 0x" << std::hex << int{c.code};
  }
}

TEST(Glyphs, PrintableAsciiIsItself) {
  for (int code = 0x20; code < 0x7F; ++code) EXPECT_EQ(glyph(code), char32_t(code));
}

// A terminal given a control character or a surrogate would move its cursor or show garbage.
TEST(Glyphs, EveryCodeIsAVisibleCharacter) {
  for (int code = 0; code < 256; ++code) {
    const char32_t shown = glyph(code);
    EXPECT_TRUE(shown >= 0x20 && !(shown >= 0x7F && shown < 0xA0) &&
                !(shown >= 0xD800 && shown <= 0xDFFF))
        << "code 0x" << std::hex << code;
  }
}

TEST(Glyphs, HighCodesOutsideKatakanaMatchCodePage437) {
  iconv_t cp437 = iconv_open("UTF-32LE", "IBM437");
  if (cp437 == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "no IBM437 converter here";
  for (int code = 0x80; code < 0x100; ++code) {
    if (code >= 0xA1 && code <= 0xDF) continue;
    char in[1] = {static_cast<char>(code)};
    unsigned char out[4] = {};
    char* in_at = in;
    char* out_at = reinterpret_cast<char*>(out);
    std::size_t in_left = 1;
    std::size_t out_left = 4;
    ASSERT_NE(iconv(cp437, &in_at, &in_left, &out_at, &out_left), static_cast<std::size_t>(-1));
    const char32_t expected = out[0] | out[1] << 8 | out[2] << 16;
    EXPECT_EQ(glyph(code), expected) << "code 0x" << std::hex << code;
  }
  iconv_close(cp437);
}

struct PairCase {
  std::uint8_t lead;
  std::uint8_t trail;
  char32_t shown;
};

// Failures sit between good pairs, so a conversion left in a bad state would show.
constexpr PairCase cp932_pairs[] = {
    {0x81, 0x40, U'\u3000'},  // full-width blank
    {0x85, 0x40, U'\uFFFD'},  // unassigned
    {0x88, 0x9F, U'亜'},
    {0x41, 0x42, U'\uFFFD'},  // two single-byte characters, not a pair
    {0x82, 0xA0, U'あ'},
    {0x81, 0x20, U'\uFFFD'},  // a blank is no trail byte
    {0x83, 0x41, U'ア'},
    {0xB1, 0xB2, U'\uFFFD'},  // two half-width katakana
    {0x82, 0x60, U'Ａ'},
    {0x87, 0x40, U'①'},       // the vendor rows code page 932 adds to Shift-JIS
    {0xFA, 0x40, U'ⅰ'},
    {0x81, 0x7F, U'\uFFFD'},
    {0xEA, 0xA4, U'熙'},       // last character of the standard set
};

TEST(Glyphs, Cp932PairsConvertOrGiveTheReplacementCharacter) {
  for (const PairCase& c : cp932_pairs) {
    EXPECT_EQ(cp932_glyph(c.lead, c.trail), c.shown)
        << std::hex << int{c.lead} << " " << int{c.trail};
  }
}

struct AsciiCase {
  char32_t glyph;
  char shown;
};

constexpr AsciiCase ascii_cases[] = {
    {U'┌', '+'}, {U'┴', '+'}, {U'╬', '+'},  {U'─', '-'}, {U'═', '-'},
    {U'│', '|'}, {U'║', '|'}, {U'A', 'A'},  {U'~', '~'}, {U'\u3000', ' '},
    {U'あ', '?'}, {U'↵', '?'}, {U'\uFFFD', '?'},
};

TEST(Glyphs, AsciiApproximations) {
  for (const AsciiCase& c : ascii_cases) {
    EXPECT_EQ(ascii_approximation(c.glyph), c.shown) << "U+" << std::hex << unsigned(c.glyph);
  }
}

TEST(Glyphs, FrameCodesStayLinesInAscii) {
  EXPECT_EQ(ascii_approximation(glyph(0x01)), '+');
  EXPECT_EQ(ascii_approximation(glyph(0x05)), '|');
  EXPECT_EQ(ascii_approximation(glyph(0x06)), '-');
  EXPECT_EQ(ascii_approximation(glyph(0x19)), '+');
}

}  // namespace
