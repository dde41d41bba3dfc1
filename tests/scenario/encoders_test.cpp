// The two transmit encoders: codes on the serial line with their shifts, and tone frames
// on the speaker, with their echo and the shift indicator.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "rtty/rtty.h"
#include "support/station.h"

namespace {

using test::Station;
using namespace std::chrono_literals;
using Codes = std::vector<std::uint8_t>;

// The echo from column 3 of row 2: the cells shown, and the cursor right behind them.
void expect_echo(Station& s, const std::string& echo, const char* name) {
  // UTF-8 continuation bytes (10xxxxxx) are skipped, so "↵", three bytes long, counts as one cell.
  int cells = 0;
  for (unsigned char c : echo) cells += (c & 0xC0) != 0x80;
  // At least one cell is read: with no echo, column 3 must still be blank.
  EXPECT_EQ(s.screen().text(2, 3, 3 + std::max(cells, 1) - 1), cells == 0 ? " " : echo) << name;
  if (cells > 0) {
    EXPECT_EQ(s.screen().cursor_column(), 3 + cells) << name;
  }
}

struct SerialCase {
  const char* name;
  int last;           // last_state before the characters
  std::string chars;  // sent one by one
  Codes codes;
  const char* echo;   // row 2 from column 3
  const char* indicator;
  int last_after;
};

TEST(SendBaudot, CodesEchoAndShifts) {
  // 31 is the letters shift and 27 the figures shift. A last_state of 99 matches neither, so the
  // first letter or figure is led by its shift: "AB" gives 31, 3, 25. From 31, "A1" sends 3 at
  // once and 27 only before the 23. Space (4) and nul (0) go out without a shift, whereas a bare
  // line feed comes out as letters shifts.
  const SerialCase cases[] = {
      {"first letter", 99, "AB", {31, 3, 25}, "AB", "LTR", 31},
      {"letter then figure", 31, "A1", {3, 27, 23}, "A1", "FIG", 27},
      {"space keeps figures", 99, "1 2", {27, 23, 4, 19}, "1 2", "FIG", 27},
      {"lower case", 31, "a", {3}, "A", "LTR", 31},
      {"nul", 27, std::string(1, '\0'), {0}, " ", "LTR", 27},
      {"not sendable", 31, "@%[`{", {}, "", "LTR", 31},
      {"bare line feed in figures", 27, "\n", {31, 31}, "", "LTR", 31},
      {"bare line feed in letters", 31, "\n", {31}, "", "LTR", 31},
      {"figures code in letters", 31, "\x1b", {27, 27}, "↵", "FIG", 27},
      {"figures code in figures", 27, "\x1b", {27}, "↵", "FIG", 27},
  };
  for (const SerialCase& c : cases) {
    Station s;
    s.start();
    // last_state is a global, set after start() so that start-up can't override the row's value.
    last_state = static_cast<char>(c.last);
    for (char ch : c.chars) send_baudot(ch);
    EXPECT_EQ(s.line(0).sent_characters(), c.codes) << c.name;
    expect_echo(s, c.echo, c.name);
    EXPECT_EQ(s.screen().text(23, 76, 78), c.indicator) << c.name;
    EXPECT_EQ(last_state, c.last_after) << c.name;
  }
}

TEST(SendBaudot, CarriageReturnInFiguresAddsALineFeedWithoutShift) {
  Station s;
  s.start();
  send_baudot('1');
  send_baudot('\r');
  // After the 1 (27, 23) the return goes out as 8 with a 2 added; no 31 comes between, so the line
  // stays in figures.
  EXPECT_EQ(s.line(0).sent_characters(), (Codes{27, 23, 8, 2}));
  EXPECT_EQ(last_state, FIGS);
  EXPECT_EQ(state, 0);
  EXPECT_EQ(s.screen().text(23, 76, 78), "FIG");
  EXPECT_EQ(s.screen().cursor_row(), 3);
  EXPECT_EQ(s.screen().cursor_column(), 3);
}

TEST(SendBaudot, CharacterThatCannotBeSentClearsState) {
  Station s;
  s.start();
  send_baudot('A');
  send_baudot('@');
  // The refused character clears state but leaves the shift that 'A' needed, so last_state is
  // still LTRS.
  EXPECT_EQ(state, 0);
  EXPECT_EQ(last_state, LTRS);
}

TEST(SendBaudot, EachCodeWaitsForTheLine) {
  Station s;
  s.start();
  send_baudot('1');  // FIGS then 1: the second code waits one character time
  const auto& sent = s.line(0).sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_NEAR(static_cast<double>(sent[1].at_us - sent[0].at_us), 166'667, 50);
}

// The tone elements the speaker played, read back as frames of eight bits (1 for the lower
// tone), from the first change at or after `from_us`.
std::vector<int> frames(Station& s, std::uint64_t from_us = 0) {
  std::vector<int> out;
  int bits = 0, count = 0;
  for (const auto& change : s.speaker().changes()) {
    if (change.at_us < from_us || change.hz == 0) continue;
    // Bits fill from the lowest up, in playing order. 'A' (code 3) plays 0, then 1 1 0 0 0, then 1
    // 1: a start element, five data bits and the stop, read back as 0xC6, which is 0xC0 + 2 * 3.
    bits |= (change.hz == static_cast<unsigned>(space) ? 1 : 0) << count;
    // The count relies on the speaker listing a change for each element, even when the tone
    // repeats.
    if (++count == 8) {
      out.push_back(bits);
      bits = count = 0;
    }
  }
  return out;
}

struct AfskCase {
  const char* name;
  int casef_before;
  std::string chars;
  std::vector<int> frames;
  const char* echo;
  int casef_after;
};

TEST(SendAfsk, FramesAndEcho) {
  // A frame is 0xC0 plus twice the code: '1' from letters is 27 then 23, so 0xF6, 0xEE. 0xC0 alone
  // is the blank, code 0, which also goes ahead of a shift code given directly. A casef of 0 is
  // neither shift.
  const AfskCase cases[] = {
      {"first letter", 31, "A", {0xC6}, "A", 31},
      {"first figure", 31, "1", {0xF6, 0xEE}, "1", 27},
      {"ltrs", 27, "\x1f", {0xC0, 0xFE}, "←", 0},
      {"diddle after letters", 31, std::string(2, '\0'), {0xC0, 0xC0, 0xC0}, "", 0},
      {"space in figures", 27, " ", {0xC8}, " ", 27},
      {"figures code", 31, "\x1b", {0xC0, 0xF6}, "↵", 0},
      {"lower case", 31, "b", {0xF2}, "B", 31},
      {"not sendable", 31, "@`{", {}, "", 31},
  };
  for (const AfskCase& c : cases) {
    Station s;
    s.start();
    transmitting = 1;
    casef = c.casef_before;
    for (char ch : c.chars) send_afsk(ch);
    EXPECT_EQ(frames(s), c.frames) << c.name;
    expect_echo(s, c.echo, c.name);
    EXPECT_EQ(casef, c.casef_after) << c.name;
  }
}

TEST(SendAfsk, CarriageReturnPlaysBlankReturnAndLineFeed) {
  Station s;
  s.start();
  transmitting = 1;
  send_afsk('\r');
  send_afsk('E');
  // The return gives a blank, 8 and 2; the E (code 1) is then led by a letters shift, 0xFE,
  // although no figure was sent.
  EXPECT_EQ(frames(s), (std::vector<int>{0xC0, 0xD0, 0xC4, 0xFE, 0xC2}));
  EXPECT_EQ(s.screen().text(3, 3, 3), "E");
}

TEST(SendAfsk, NothingWhileReceiving) {
  Station s;
  s.start();
  send_afsk('A');
  EXPECT_TRUE(s.speaker().changes().empty());
  EXPECT_EQ(casef, LTRS);
}

TEST(SendAfsk, ElementsLastExactlyTheBitTime) {
  for (int speed = 0; speed < 4; ++speed) {
    Station s;
    s.start();
    config[SPEED].condx = static_cast<std::int16_t>(speed);
    // Assigning the config entry changes no other variable, so weight has to be set to match it.
    weight = bitval[speed];
    transmitting = 1;
    send_afsk('R');
    send_afsk('Y');
    const auto& changes = s.speaker().changes();
    // Neither letter needs a shift after start(), so two frames of 8 elements make 16.
    ASSERT_EQ(changes.size(), 16u);
    for (std::size_t i = 1; i < changes.size(); ++i) {
      EXPECT_EQ(changes[i].at_us - changes[i - 1].at_us, std::uint64_t(bitval[speed]) * 1000)
          << "speed " << speed << " element " << i;
    }
    EXPECT_EQ(s.speaker().sounding(), static_cast<unsigned>(space));  // rests on the stop tone
  }
}

}  // namespace
