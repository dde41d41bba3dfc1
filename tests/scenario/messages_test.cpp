// Canned messages, message files, the message file browser and time stamps: what goes on the
// air, what the screen shows, and how the transmitter is switched around them.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/wav/wav_file.h"
#include "rtty/rtty.h"
#include "support/keys.h"
#include "support/station.h"
#include "support/teleprinter.h"

namespace {

using test::key;
using test::Station;
using test::printed;
using namespace std::chrono_literals;
using Codes = std::vector<std::uint8_t>;

// Key codes hold the scan code in the high byte and the character in the low byte; the arrows have
// no character, so their low byte is 0.
constexpr std::uint16_t KEY_LEFT = 0x4B00;
constexpr std::uint16_t KEY_RIGHT = 0x4D00;

const char* const comm = "CALL:JA1ZZZ\nDIDDLE:OFF\n";
const char* const afsk = "CALL:JA1ZZZ\nDIDDLE:OFF\nFUNC:AFSK\n";

std::string printed(Station& s) { return printed(s.line(0).sent_characters()); }

// The codes of the tone frames played: after the lead-in tone of the switch to transmit,
// every tone change is one element, the lower tone for a 1; silence is no element.
Codes played(Station& s) {
  Codes codes;
  const auto& changes = s.speaker().changes();
  int bit = 0, frame = 0;
  // Index 0 is the lead-in tone, which belongs to no frame. The count relies on each element being
  // recorded as a change of its own even when its tone repeats.
  for (std::size_t i = 1; i < changes.size(); ++i) {
    if (changes[i].hz == 0) continue;
    if (changes[i].hz == static_cast<unsigned>(space)) frame |= 1 << bit;
    if (++bit == 8) {
      // Of the eight elements, bit 0 is the start and bits 6 and 7 are the stop, so the shift and
      // the mask keep the five data bits. E, code 1, sets bit 1 and both stop bits: 0xC2 >> 1 is
      // 0x61, and & 0x1F leaves 1.
      codes.push_back(static_cast<std::uint8_t>((frame >> 1) & 0x1F));
      bit = frame = 0;
    }
  }
  return codes;
}

std::string repeat(const char* text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

void write_file(const std::string& name, const std::string& contents) {
  // Binary mode keeps the line ends as given. The temporary stream closes at the end of the
  // statement, so the next send reads the whole contents.
  std::ofstream(name, std::ios::binary | std::ios::trunc) << contents;
}

// The terminal's state as the program loads it: a table case that builds a new station in
// the same process starts from there, as a test of its own would.
void fresh_terminal() {
  // These globals outlive a Station. Without the reset, a case that ends transmitting would leave
  // the flag at 1, and the "#" of the next case would not switch the transmitter on.
  transmitting = 0;
  last_state = 99;
  casef = LTRS;
  state = LTRS;
  counter = 0;
  // ptr counts the keys waiting in keybuff, so 0 empties the queue.
  ptr = 0;
}

// Sets the UTC clock so that it reads `utc` now.
void set_utc(Station& s, std::int64_t utc) {
  // set_clock() takes the UTC of simulated time zero, so the whole seconds already run are
  // subtracted. At 3.4 s into the run it gets utc - 3, and the clock reads utc.
  s.edge().set_clock(utc - static_cast<std::int64_t>(s.now().count() / 1'000'000));
}

// ---- the macro language ---------------------------------------------------------------------

struct MacroCase {
  const char* name;
  const char* text;
  const char* mycall;
  const char* on_air;
  // 0 when the text reaches an "@" or has no "#" to switch the transmitter on, otherwise 1.
  int transmitting_after;
};

// "#" switches to transmit, "@" back to receive, and "%" makes the next character choose a macro.
// In "#%%M" the second "%" starts the macro anew, so the call still follows. A substituted value
// is not interpreted again: the call "%T#@" comes out as "T#", with no time stamp and no return to
// receive.
TEST(Macros, InterpretedCharacterByCharacter) {
  const MacroCase cases[] = {
      {"record macro", "#DE %M K", "JA1ZZZ", "DE JA1ZZZ K", 1},
      {"empty record", "#DE %M K", "", "DE  K", 1},
      {"lower-case letter", "#%m", "JA1ZZZ", "M", 1},
      {"two percent signs", "#%%M", "JA1ZZZ", "JA1ZZZ", 1},
      {"no macro letter", "#%D", "JA1ZZZ", "D", 1},
      {"percent at the end", "#AB%", "JA1ZZZ", "AB", 1},
      {"line feed as carriage return", "#A\nB", "JA1ZZZ", "A\r\nB", 1},
      {"value with macro characters", "#%M.", "%T#@", "T#.", 1},
      {"only between # and @", "X#Y@Z", "JA1ZZZ", "Y", 0},
      {"no # while receiving", "%M CQ %T %P", "JA1ZZZ", "", 0},
      {"letters of idle macros", "%MA%P#", "JA1ZZZ", "", 1},
      {"# while transmitting", "#A#B@", "JA1ZZZ", "AB", 0},
  };
  for (const MacroCase& c : cases) {
    fresh_terminal();
    Station s{{.files = {{"MORVANTI.CFG", comm}}}};
    s.start();
    // start() takes the call from the settings file, so the case's own must be written after it
    // and before the send.
    std::snprintf(info[MYCALL].buff, sizeof info[MYCALL].buff, "%s", c.mycall);
    sendtext2(c.text);
    EXPECT_EQ(printed(s), c.on_air) << c.name;
    EXPECT_EQ(transmitting, c.transmitting_after) << c.name;
    EXPECT_EQ(s.line(0).dtr(), c.transmitting_after == 1) << c.name;
  }
}

TEST(Macros, HisRecordsAndTheirLetters) {
  Station s{{.files = {{"MORVANTI.CFG", comm}}}};
  s.start();
  // One value per info record, in record order. The loop below reads up to inforecords - 1, so a
  // new record needs a new entry here.
  const char* values[] = {"W1AW", "579", "HIRAM", "NEWINGTON", "JA1ZZZ", "TOKYO", "TARO"};
  for (int r = 0; r < inforecords; ++r) {
    std::snprintf(info[r].buff, sizeof info[r].buff, "%s", values[r]);
  }
  // The letters are given in record order too, so a letter tied to the wrong record shows up as a
  // swapped value.
  sendtext2("#%C/%R/%N/%Q/%M/%L/%H");
  EXPECT_EQ(printed(s), "W1AW/579/HIRAM/NEWINGTON/JA1ZZZ/TOKYO/TARO");
}

TEST(Macros, TransmitPauseOnlyWhenSwitchingOn) {
  Station s{{.files = {{"MORVANTI.CFG", comm}}}};
  s.start();
  auto before = s.now();
  sendtext2("#E");
  ASSERT_EQ(s.line(0).sent().size(), 2u);  // LTRS and E
  // The last modem change so far is the one that switched the transmitter on, as the text has no
  // "@" to switch it off.
  auto ptt_on = s.line(0).modem_changes().back().at_us;
  EXPECT_GE(ptt_on, static_cast<std::uint64_t>(before.count()));
  // 500 ms inside the switch and 500 ms of the message's own.
  auto first = s.line(0).sent().front().at_us;
  EXPECT_GE(first - ptt_on, 1'000'000u);
  EXPECT_LT(first - ptt_on, 1'010'000u);

  auto again = static_cast<std::uint64_t>(s.now().count());
  auto modem_writes = s.line(0).modem_changes().size();
  sendtext2("#E");
  EXPECT_EQ(s.line(0).modem_changes().size(), modem_writes);
  // The limit lies below either 500 ms pause, so a single pause on a line already transmitting
  // would fail it.
  EXPECT_LT(s.line(0).sent().back().at_us - again, 300'000u);  // one character, no pause
}

TEST(Macros, CqWhileReceivingGoesOutWithTheOwnCallAndReturnsToReceive) {
  // The leading line end moves the text off the row under way, and the last two leave an empty row
  // after it.
  const std::string expected =
      "\r\nCQ CQ CQ DE JA1ZZZ JA1ZZZ JA1ZZZ\r\nCQ CQ CQ DE JA1ZZZ JA1ZZZ JA1ZZZ\r\n"
      "PLEASE K K K\r\n\r\n";
  for (const char* settings : {comm, afsk}) {
    fresh_terminal();
    Station s{{.files = {{"MORVANTI.CFG", settings}}}};
    s.start();
    sendtext2(cq1);
    // Compares pointers, not text; this works because the loop runs over these same two pointers.
    const bool tones = settings == afsk;
    EXPECT_EQ(tones ? printed(played(s)) : printed(s), expected) << settings;
    EXPECT_EQ(transmitting, 0);
    EXPECT_FALSE(s.line(0).dtr());
    EXPECT_EQ(s.screen().text(23, 8, 9), "RX");
    if (tones) {
      EXPECT_TRUE(s.line(0).sent().empty());
      EXPECT_EQ(s.speaker().sounding(), 0u);
    }
    // The receive window shows what was sent, line by line.
    EXPECT_EQ(s.screen().text(3, 3, 34), "CQ CQ CQ DE JA1ZZZ JA1ZZZ JA1ZZZ");
    EXPECT_EQ(s.screen().text(4, 3, 34), "CQ CQ CQ DE JA1ZZZ JA1ZZZ JA1ZZZ");
    EXPECT_EQ(s.screen().text(5, 3, 15), "PLEASE K K K ");
    // From row 2 the leading line end goes to row 3, the two CQ lines end on rows 4 and 5, and the
    // two line ends after PLEASE reach row 7.
    EXPECT_EQ(s.screen().cursor_row(), 7);
  }
}

TEST(Macros, BuiltInMessages) {
  struct Case {
    const char* name;
    const char* const* text;
    // qbf, ry1 and ry2 each come to 64 characters before the line end with this six-character
    // call; for ry2 that is 27 * 2 + 10.
    std::string on_air;
    int transmitting_after;
  } cases[] = {
      {"qbf", &qbf, "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 1234567890 DE JA1ZZZ\r\n", 1},
      {"ry1", &ry1, repeat("RY", 32) + "\r\n", 1},
      {"ry2", &ry2, repeat("RY", 27) + " DE JA1ZZZ\r\n", 1},
      {"de1", &de1, "DE JA1ZZZ JA1ZZZ JA1ZZZ KKK\r\n", 0},
      {"rpt", &rpt, "QSL UR 599-599-599 DE JA1ZZZ TU BK\r\n", 0},
  };
  for (auto& c : cases) {
    fresh_terminal();
    Station s{{.files = {{"MORVANTI.CFG", comm}}}};
    s.start();
    // A report other than 599 shows that rpt sends its 599 as fixed text and not from the RST
    // record.
    std::snprintf(info[RST].buff, sizeof info[RST].buff, "%s", "479");
    sendtext2(*c.text);
    std::string on_air = printed(s);
    EXPECT_EQ(on_air, c.on_air) << c.name;
    EXPECT_EQ(transmitting, c.transmitting_after) << c.name;
  }
}

// ---- time stamps ----------------------------------------------------------------------------

TEST(TimeStamps, ShortAndLongFormsAtFixedMoments) {
  struct Case {
    // Seconds since 1970: 905043832 is 10475 whole days plus 3832 s, which is 01:03:52.
    std::int64_t utc;
    const char* short_stamp;
    const char* long_stamp;
  } cases[] = {
      {905043832, "0103Z", "SUN SEP 06 01:03:52 1998 (UTC)"},
      {1804323907, "0905Z", "SAT MAR 06 09:05:07 2027 (UTC)"},
      {1735689599, "2359Z", "TUE DEC 31 23:59:59 2024 (UTC)"},
      {951782400, "0000Z", "TUE FEB 29 00:00:00 2000 (UTC)"},
  };
  for (const Case& c : cases) {
    fresh_terminal();
    Station s{{.files = {{"MORVANTI.CFG", comm}}}};
    s.start();
    set_utc(s, c.utc);
    // Called directly while receiving, sendtime() still puts the stamp on the line in COMM mode;
    // holding it back until "#" is left to the macro interpreter. The argument picks the form, 1
    // for short and 0 for long.
    sendtime(1);
    EXPECT_EQ(printed(s), c.short_stamp);
    EXPECT_EQ(s.screen().text(2, 3, 8), std::string(c.short_stamp) + " ");
    fresh_terminal();
    Station t{{.files = {{"MORVANTI.CFG", comm}}}};
    t.start();
    set_utc(t, c.utc);
    sendtime(0);
    EXPECT_EQ(printed(t), c.long_stamp);
    EXPECT_EQ(std::string(c.long_stamp).size(), 30u);
    // Columns 3 to 33 are 31 cells, the 30 of the stamp and one that must still be blank.
    EXPECT_EQ(t.screen().text(2, 3, 33), std::string(c.long_stamp) + " ");
  }
}

TEST(TimeStamps, MacrosSendThemOnlyWhileTransmitting) {
  Station s{{.files = {{"MORVANTI.CFG", comm}}}};
  s.start();
  set_utc(s, 905043832);
  // The two macros before the "#" print nothing. The clock starts at 01:03:52, so the pause leaves
  // it within the same minute.
  sendtext2("%P%T#UTC %P");  // the pause moves the clock by a second
  EXPECT_EQ(printed(s), "UTC 0103Z");
}

TEST(TimeStamps, AfskSendsNothingWhileReceiving) {
  Station s{{.files = {{"MORVANTI.CFG", afsk}}}};
  s.start();
  // Unlike COMM mode, AFSK gives neither tones nor text on the screen here.
  sendtime(0);
  EXPECT_TRUE(s.speaker().changes().empty());
  EXPECT_EQ(s.screen().text(2, 3, 10), std::string(8, ' '));
}

// ---- message files ------------------------------------------------------------------------

TEST(MessageFiles, ContentsAndTheirLinesOnTheAir) {
  // "#", 252 letters and "%" make 254 characters, where the first read of the line ends. The "%"
  // is then the last character of its piece and prints nothing, and the M opens the next piece as
  // a plain letter.
  const std::string long_line = "#" + std::string(252, 'E') + "%M\n";
  struct Case {
    const char* name;
    // NUL bytes are dropped before macros are read, so "%", NUL, M still gives the call; that
    // string needs its explicit length, or it would end at the first NUL.
    std::string contents;
    // Commands are matched on the full byte and only then cut to seven bits: 0xA3 prints as "#"
    // without acting as one, and 0xC0 becomes "@" without ending the transmission.
    std::string on_air;
    int transmitting_after;
  } cases[] = {
      {"empty file", "", "", 0},
      {"example", "#\r\nCQ CQ DE %M %M\r\nUTC %P\r\nPSE K\r\n@\r\n",
       "\r\nCQ CQ DE JA1ZZZ JA1ZZZ\r\nUTC 0103Z\r\nPSE K\r\n", 0},
      {"percent before a line end", "#AB%\nC\n", "AB\r\nC\r\n", 1},
      {"macro split at the line limit", long_line, std::string(252, 'E') + "M\r\n", 1},
      {"last line without its end", "#A\nB", "A\r\nB", 1},
      {"end-of-file byte", "#A\n\x1A" "B\n", "A\r\n", 1},
      {"no # while receiving", "CQ %M\n%T\n", "", 0},
      {"NUL bytes are no text", std::string("#A\0B%\0M\n", 8), "ABJA1ZZZ\r\n", 1},
      {"high bytes as their low seven bits", "#\xC1\xA3\xC0\n", "A#\r\n", 1},
  };
  for (const auto& c : cases) {
    fresh_terminal();
    Station s{{.files = {{"MORVANTI.CFG", comm}, {"rtty4.txt", c.contents}}}};
    s.start();
    set_utc(s, 905043832 - 51);  // 01:03:01, so the minute holds while the lines go out
    // The file is stored under a lower-case name, so finding it also shows that the case of the
    // name does not matter. An empty file is no failure and returns 0.
    EXPECT_EQ(sendtextfile(4), 0) << c.name;
    EXPECT_EQ(printed(s), c.on_air) << c.name;
    EXPECT_EQ(transmitting, c.transmitting_after) << c.name;
    EXPECT_EQ(s.edge().bells(), 0) << c.name;
    EXPECT_EQ(s.file("rtty4.txt"), c.contents) << c.name;  // never written
  }
}

TEST(MessageFiles, OneBeepWhenTheFileCannotBeOpened) {
  Station s{{.files = {{"MORVANTI.CFG", comm}}}};
  s.start();
  // A directory needs a case of its own because on Linux fopen() can open one for reading, and
  // only the read fails.
  ASSERT_EQ(mkdir("RTTY3.TXT", 0755), 0);
  write_file("RTTY5.TXT", "#CQ\n");
  chmod("RTTY5.TXT", 0);
  std::string window = s.screen().window_cells();
  EXPECT_EQ(sendtextfile(2), 1);  // missing
  EXPECT_EQ(s.edge().bells(), 1);
  EXPECT_EQ(sendtextfile(3), 1);  // a directory
  EXPECT_EQ(s.edge().bells(), 2);
  if (access("RTTY5.TXT", R_OK) != 0) {  // unreadable, unless the tests run as root
    EXPECT_EQ(sendtextfile(5), 1);
    EXPECT_EQ(s.edge().bells(), 3);
  }
  EXPECT_TRUE(s.line(0).sent().empty());
  EXPECT_EQ(s.screen().window_cells(), window);
  EXPECT_EQ(transmitting, 0);
}

TEST(MessageFiles, SentWhileTransmittingContinuesWithoutAPause) {
  Station s{{.files = {{"MORVANTI.CFG", comm}, {"RTTY1.TXT", "#\nDE %M\n"}}}};
  s.start();
  // Switching on beforehand takes the pauses out of the measurement, so the "#" in the file must
  // neither write to the modem lines nor wait.
  ptt(1);
  auto modem_writes = s.line(0).modem_changes().size();
  auto called = static_cast<std::uint64_t>(s.now().count());
  EXPECT_EQ(sendtextfile(1), 0);
  EXPECT_EQ(printed(s), "\r\nDE JA1ZZZ\r\n");
  EXPECT_EQ(s.line(0).modem_changes().size(), modem_writes);
  EXPECT_LT(s.line(0).sent().front().at_us - called, 1'000u);
  EXPECT_EQ(transmitting, 1);
}

TEST(MessageFiles, ReadAfreshOnEverySend) {
  Station s{{.files = {{"MORVANTI.CFG", comm}, {"RTTY7.TXT", "#RY\n@"}}}};
  s.start();
  sendtextfile(7);
  // Each version ends in "@", so the second send starts from receive again like the first.
  write_file("RTTY7.TXT", "#73\n@");
  sendtextfile(7);
  EXPECT_EQ(printed(s), "RY\r\n73\r\n");
  EXPECT_EQ(transmitting, 0);
}

TEST(MessageFiles, KeysTypedDuringTheSendStayQueuedBehindIt) {
  Station s{{.files = {{"MORVANTI.CFG", comm}, {"RTTY1.TXT", "#CQ CQ\n"}}}};
  s.start();
  s.type({KEY_ALT_1});
  scankey();
  ASSERT_EQ(ptr, 1);
  s.at(1100ms, key('a'));
  s.at(1200ms, key('b'));
  sendtextfile(1);
  // keybuff is filled from index 1: the command stays in entry 1 while it runs, and the typed keys
  // line up in 2 and 3.
  EXPECT_EQ(ptr, 3);  // the main loop removes the command's own entry
  EXPECT_EQ(keybuff[1], KEY_ALT_1);
  EXPECT_EQ(keybuff[2] & 0xFF, 'a');
  EXPECT_EQ(keybuff[3] & 0xFF, 'b');
}

TEST(MessageFiles, AnyContentAndSizeIsReadSafely) {
  // 10 MB with lines far longer than the line buffer, every byte value but the end-of-file
  // byte, no "#": interpreted to the end while receiving, nothing goes on the air.
  std::string big;
  big.reserve(10'000'000);
  for (std::size_t i = 0; big.size() < 10'000'000; ++i) {
    // 131 is odd, so i * 131 % 256 runs through all 256 byte values in every 256 steps.
    char c = static_cast<char>(i * 131 % 256);
    // A "#" would start transmitting, and the end-of-file byte would stop the reading early.
    if (c == '#' || c == '\x1A') c = 'X';
    if (i % 100'000 == 99'999) c = '\n';
    big += c;
  }
  Station s{{.files = {{"MORVANTI.CFG", comm}, {"RTTY8.TXT", big}}}};
  s.start();
  EXPECT_EQ(sendtextfile(8), 0);
  EXPECT_TRUE(s.line(0).sent().empty());
  EXPECT_EQ(s.edge().bells(), 0);
  // The browser shows it too, and leaves the window as it was.
  std::string window = s.screen().window_cells();
  // Eight steps to the right lead from RTTY0.TXT to RTTY8.TXT. The keys are scheduled beforehand
  // because dispfile() returns only after Esc or Enter.
  for (int i = 0; i < 8; ++i) s.at(std::chrono::milliseconds(100 + i), KEY_RIGHT);
  s.at(200ms, KEY_ESC);
  dispfile();
  EXPECT_EQ(s.screen().window_cells(), window);
}

// ---- the browser ----------------------------------------------------------------------------

TEST(Browser, PageLayoutAndPaging) {
  Station s{{.files = {{"MORVANTI.CFG", comm},
                       {"RTTY0.TXT", "#CQ DE %M\r\n@\r\n"},
                       {"RTTY9.TXT", "NINE"}}}};
  s.start();
  std::vector<std::string> titles;
  bool checked = false;
  // Runs each time the browser waits for a key, so titles gets one entry per wait; the layout is
  // checked on the first page only, the one that shows RTTY0.TXT.
  s.edge().on_key_wait = [&] {
    titles.push_back(s.screen().text(2, 3, 21));
    if (checked) return;
    checked = true;
    EXPECT_EQ(s.screen().text(2, 3, 78),
              " RTTY0.TXT (ALT+0)          ←  PREVIOUS    →  NEXT    ↵  SEND    ESC  CANCEL");
    // Each run reads foreground/background*cells. The counts add up to the 76 cells from column 3
    // to 78, the first 19 being the title.
    EXPECT_EQ(s.screen().colours(2, 3, 78),
              "0/14*19 15/0*8 0/14*3 15/0*1 10/0*8 15/0*3 0/14*3 15/0*1 10/0*4 15/0*3 0/14*3 "
              "15/0*1 10/0*4 15/0*3 0/14*5 15/0*1 10/0*6");
    EXPECT_EQ(s.screen().text(3, 3, 78), std::string(76, ' '));
    EXPECT_EQ(s.screen().text(4, 3, 78), std::string(76, ' '));
    // The browser shows the file as it stands: macros are not replaced, and CR LF appears as a
    // single mark in its own colour.
    EXPECT_EQ(s.screen().text(5, 3, 13), "#CQ DE %M↵ ");
    EXPECT_EQ(s.screen().colours(5, 3, 12), "15/0*9 10/0*1");
    EXPECT_EQ(s.screen().text(6, 3, 5), "@↵ ");
    EXPECT_FALSE(s.screen().cursor_shown());
  };
  const std::uint16_t presses[] = {KEY_LEFT,  KEY_RIGHT, key('x'),  KEY_RIGHT, KEY_RIGHT,
                                   KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, KEY_RIGHT,
                                   KEY_RIGHT, KEY_RIGHT, KEY_LEFT,  KEY_ESC};
  int at = 100;
  for (std::uint16_t press : presses) s.at(std::chrono::milliseconds(at += 100), press);
  dispfile();
  // The first title comes before any press and Esc adds none, so 14 presses give 14 titles. Left
  // on file 0 and right on file 9 stay where they are, and the x changes nothing but still leads
  // to another wait.
  const char* const expected[] = {"0", "0", "1", "1", "2", "3", "4", "5",
                                  "6", "7", "8", "9", "9", "8"};
  ASSERT_EQ(titles.size(), std::size(expected));
  for (std::size_t i = 0; i < titles.size(); ++i) {
    EXPECT_EQ(titles[i], std::string(" RTTY") + expected[i] + ".TXT (ALT+" + expected[i] + ") ")
        << i;
  }
  EXPECT_TRUE(s.line(0).sent().empty());
  EXPECT_EQ(transmitting, 0);
}

TEST(Browser, MissingFileShowsOnlyTheLegend) {
  Station s{{.files = {{"MORVANTI.CFG", comm}}}};
  s.start();
  s.edge().on_key_wait = [&] {
    EXPECT_EQ(s.screen().text(2, 3, 21), " RTTY0.TXT (ALT+0) ");
    // A file that is not there leaves the rows below the title empty and raises no error until it
    // is sent.
    for (int row = 3; row <= 19; ++row) EXPECT_EQ(s.screen().text(row, 3, 78), std::string(76, ' '));
  };
  s.at(100ms, test::KEY_ENTER);
  dispfile();
  EXPECT_EQ(s.edge().bells(), 1);  // Enter on it: the send finds no file
}

TEST(Browser, LongFilesScrollTheWholePage) {
  std::string fourteen, fifteen, thirty;
  for (int i = 1; i <= 30; ++i) {
    std::string line = "LINE " + std::to_string(i) + "\n";
    if (i <= 14) fourteen += line;
    if (i <= 15) fifteen += line;
    thirty += line;
  }
  struct Case {
    const char* name;
    std::string contents;
    std::string row2;   // the title row
    std::string row18;  // the screen row of window row 17
  } cases[] = {
      {"14 lines", fourteen, " RTTY0.TXT (ALT+0) ", "LINE 14↵ "},
      {"15 lines", fifteen, std::string(19, ' '), "LINE 15↵ "},
      {"30 lines", thirty, "LINE 14↵           ", "LINE 30↵ "},
  };
  for (const auto& c : cases) {
    fresh_terminal();
    Station s{{.files = {{"MORVANTI.CFG", comm}, {"RTTY0.TXT", c.contents}}}};
    s.start();
    s.edge().on_key_wait = [&] {
      EXPECT_EQ(s.screen().text(2, 3, 21), c.row2) << c.name;
      EXPECT_EQ(s.screen().text(18, 3, 11), c.row18) << c.name;
      EXPECT_EQ(s.screen().text(19, 3, 78), std::string(76, ' ')) << c.name;
    };
    s.at(100ms, KEY_ESC);
    dispfile();
  }
}

TEST(Browser, EscapeRestoresTheWindowCellForCell) {
  Station s{{.files = {{"MORVANTI.CFG", comm}, {"RTTY0.TXT", "#CQ\n@\n"}}}};
  s.start();
  // 8 and 2 are carriage return and line feed; 27 shifts to figures, 31 back to letters.
  for (int code : {14, 23, 8, 2, 27, 7, 1, 4, 31, 3}) receive(code);  // CQ, a new line, 73 A
  std::string before = s.screen().window_cells();
  int column = s.screen().cursor_column(), row = s.screen().cursor_row();
  s.at(100ms, KEY_RIGHT);
  s.at(200ms, KEY_ESC);
  dispfile();
  EXPECT_EQ(s.screen().window_cells(), before);
  EXPECT_EQ(s.screen().cursor_column(), column);
  EXPECT_EQ(s.screen().cursor_row(), row);
  EXPECT_TRUE(s.screen().cursor_shown());
  EXPECT_TRUE(s.line(0).sent().empty());
  // The next character must land on the saved cursor cell in the normal text colours, which shows
  // that the writing position came back too and not just the picture.
  receive(3);
  // code(), fg() and bg() take the column first, while text() takes the row first.
  EXPECT_EQ(s.screen().code(column, row), 'A');
  EXPECT_EQ(s.screen().fg(column, row), 15);
  EXPECT_EQ(s.screen().bg(column, row), 0);
}

TEST(Browser, EnterSendsTheFileOnViewIntoTheRestoredWindow) {
  Station s{{.files = {{"MORVANTI.CFG", comm}, {"RTTY1.TXT", "#\nCQ DE %M\n@\n"}}}};
  s.start();
  for (int code : {14, 23, 8, 2}) receive(code);  // "CQ" and a new line
  s.at(100ms, KEY_RIGHT);
  s.at(200ms, test::KEY_ENTER);
  dispfile();
  EXPECT_EQ(printed(s), "\r\nCQ DE JA1ZZZ\r\n");
  EXPECT_EQ(transmitting, 0);
  EXPECT_EQ(s.screen().text(2, 3, 5), "CQ ");
  // The received CQ ends on row 3, and the line end that opens the file moves its text to row 4.
  EXPECT_EQ(s.screen().text(4, 3, 15), "CQ DE JA1ZZZ ");
}

// ---- AFSK, decoded by an independent receiver ---------------------------------------------

// The tone changes as a 48 kHz 16-bit mono WAV: a phase-continuous sine, silence for 0 Hz,
// with half a second of silence around it.
void render_wav(const std::vector<pc::sim::ToneRecorder::Change>& changes, const char* path) {
  constexpr unsigned rate = 48'000;
  std::vector<float> samples(rate / 2, 0.0f);
  double phase = 0;
  // The last change only marks where the one before it ends, so it gets no samples of its own.
  for (std::size_t i = 0; i + 1 < changes.size(); ++i) {
    // Both ends are worked out from absolute times, so rounding does not add up over the message:
    // 22,000 us falls on sample 1056.
    auto from = changes[i].at_us * rate / 1'000'000, to = changes[i + 1].at_us * rate / 1'000'000;
    for (auto n = from; n < to; ++n) {
      if (changes[i].hz == 0) {
        samples.push_back(0.0f);
        continue;
      }
      // The phase runs on from one tone to the next; restarting it would put a jump into the wave
      // at each change.
      phase += 2 * M_PI * changes[i].hz / rate;
      samples.push_back(static_cast<float>(12'000.0 / 32'767 * std::sin(phase)));
    }
  }
  samples.insert(samples.end(), rate / 2, 0.0f);
  std::string problem;
  auto writer = pc::wav::WavWriter::create(path, rate, problem);
  // A failed ASSERT leaves only this function, not the test that called it, and can be used here
  // only because the return type is void.
  ASSERT_TRUE(writer) << problem;
  ASSERT_TRUE(writer->write(samples.data(), samples.size()));
}

// Returns what the command writes to standard output, or an empty string if the pipe cannot be
// opened; the exit status is not looked at.
std::string run(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char chunk[256];
  while (std::size_t got = std::fread(chunk, 1, sizeof chunk, pipe)) output.append(chunk, got);
  pclose(pipe);
  return output;
}

TEST(MessageFilesAfsk, DecodeBackToTheirText) {
  if (std::system("command -v minimodem >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "minimodem is not installed";
  }
  // Figures never follow a blank without their own shift here: the decoder returns to
  // letters on every blank, the sender does not.
  const std::string text =
      "CQ CQ CQ DE JA1ZZZ JA1ZZZ PSE K\n"
      "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG\n"
      "UR RST 599-599 QTH TOKYO?\n";
  // The text ends in a line end, so the closing "@" stands on a line of its own and adds no
  // character.
  Station s{{.files = {{"MORVANTI.CFG", afsk}, {"RTTY6.TXT", "#\n" + text + "@\n"}}}};
  s.start();
  sendtextfile(6);
  ASSERT_EQ(transmitting, 0);
  std::string wav = s.directory() + "/afsk.wav";
  render_wav(s.speaker().changes(), wav.c_str());
  // The lower tone is given as the mark, the 1, and two stop bits match the eight-element frame
  // that played() counts.
  std::string heard =
      run("minimodem --rx -q -f " + wav + " -M 2125 -S 2295 --stopbits 2 rtty 2>/dev/null");
  // The decoder shows a blank code as "_" (or "^" in figures): the sender plays one in place of
  // a shift before each carriage return.
  std::string lines;
  for (char c : heard) {
    // The carriage returns go as well, since the text in the file has plain line feeds.
    if (c != '\r' && c != '_' && c != '^') lines += c;
  }
  // The message starts with its own line end.
  EXPECT_EQ(lines, "\n" + text);
}

}  // namespace
