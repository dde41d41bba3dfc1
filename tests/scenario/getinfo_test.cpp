// Entering the QSO records on the message row: typed, or picked with the mouse off the
// receive window.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/pc/mouse_hardware.h"
#include "rtty/rtty.h"
#include "support/keys.h"
#include "support/station.h"

namespace {

using test::key;
using test::keys;
using test::Station;
using test::StationOptions;
using namespace std::chrono_literals;

// Text arriving over the air, shown in the receive window as the receive path shows it.
void hear(const char* text) {
  // Zero matches no shift, so the first character that needs one always gets its shift code sent
  // first, whatever shift the receiver was left in.
  int shift = 0;
  for (; *text != '\0'; ++text) {
    const table3entry& code = table3[table3index(*text)];
    // A state of 0 marks a character that goes out under either shift. Any other state is itself
    // the code to send, and only on a change: in JA1ABC one goes before the 1 and another before
    // the A after it.
    if (code.state != 0 && code.state != shift) {
      shift = code.state;
      receive(shift);
    }
    receive(code.baudot);
  }
}

// Keys typed one by one, 10 ms apart, so that the input waits in between.
void typeslowly(Station& s, const std::vector<std::uint16_t>& typed) {
  // The first key comes 10 ms from now, not at once: the seven keys of "ja1xyz\n" arrive at 10, 20
  // and so on up to 70 ms.
  for (std::size_t i = 0; i < typed.size(); ++i) s.at(10ms * static_cast<int>(i + 1), typed[i]);
}

// The cell is thrown away; only whether there is a pointer cell at all counts.
bool pointer_visible() {
  int column = 0, row = 0;
  return pc::mouse_pointer_cell(column, row);
}

// A station up and running with "CQ DE JA1ABC K" on row 2 of the screen, JA1ABC in columns
// 9-14, and the receive-window cursor behind it.
struct Heard {
  // The cursor is read after the text is in, so column and row name the cell where the next
  // received character belongs. The text starts in column 3, which puts the J, its seventh
  // character, in column 9.
  explicit Heard(StationOptions options = {}) : s(options) {
    s.start();
    hear("CQ DE JA1ABC K");
    column = s.screen().cursor_column();
    row = s.screen().cursor_row();
  }
  Station s;
  int column, row;
};

TEST(Getinfo, StartUpAsksForTheOwnCallWhenTheSettingsGiveNone) {
  StationOptions options;
  options.own_call = "";
  Station s(options);
  std::string asked;
  // The prompt runs inside start(), so the answer has to come from this hook, set beforehand. Once
  // the row has been read, asked is no longer empty, which keeps later idle calls from typing the
  // call again.
  s.edge().on_idle = [&] {
    if (!asked.empty()) return;
    asked = s.screen().text(25, 1, 14);
    typeslowly(s, keys("7j1aaa\n"));
  };
  s.start();
  EXPECT_EQ(asked, " YOUR CALL : _");
  EXPECT_STREQ(info[MYCALL].buff, "7J1AAA");
  EXPECT_EQ(s.screen().text(25, 1, 80), std::string(80, ' '));
}

TEST(Getinfo, ATypedCallBecomesTheRecordAndItsField) {
  Heard h;
  Station& s = h.s;
  s.type({KEY_ALT_C});
  scankey();  // the command's own entry, as the main loop finds it
  typeslowly(s, keys("ja1xyz\n"));
  bool looked = false;
  s.edge().on_idle = [&] {
    if (looked) return;
    looked = true;
    EXPECT_EQ(s.screen().text(25, 1, 20), " HIS/HER CALL : _   ");
    EXPECT_EQ(s.screen().text(21, 3, 23), "CALL:               │");  // the old value is gone
    EXPECT_TRUE(pointer_visible());
    EXPECT_EQ(s.screen().cursor_column(), h.column);  // the cursor stays in the receive text
    EXPECT_EQ(s.screen().cursor_row(), h.row);
  };
  s.run_operation([] { getinfo(HISCALL); });
  EXPECT_TRUE(looked);
  EXPECT_STREQ(info[HISCALL].buff, "JA1XYZ");
  EXPECT_EQ(s.screen().text(21, 3, 23), "CALL:JA1XYZ         │");
  // Colours read as foreground/background*cells: the six characters of JA1XYZ in 10 on black, then
  // the nine cells up to column 22 in 15.
  EXPECT_EQ(s.screen().colours(21, 8, 22), "10/0*6 15/0*9");
  EXPECT_EQ(s.screen().text(25, 1, 80), std::string(80, ' '));
  EXPECT_FALSE(pointer_visible());
  EXPECT_EQ(mscnt, 0);
  EXPECT_EQ(ptr, 1);  // the main loop's removal takes the command's entry
  // Back in the receive window, where it was, in white.
  receive(3);
  EXPECT_EQ(s.screen().code(h.column, h.row), 'A');
  EXPECT_EQ(s.screen().fg(h.column, h.row), 15);
}

TEST(Getinfo, EscOrNothingTypedKeepsTheRecordAndRedrawsIt) {
  // Esc has to drop letters already typed, while Enter has to come with none; both must leave the
  // start-up value OM. Each typing gets a fresh station, so neither sees what the other left.
  const std::vector<std::uint16_t> typings[] = {{key('a'), key('b'), KEY_ESC}, keys("\n")};
  for (const auto& typed : typings) {
    Station s;
    s.start();
    s.type(typed);
    s.run_operation([] { getinfo(HISNAME); });
    EXPECT_STREQ(info[HISNAME].buff, "OM");
    EXPECT_EQ(s.screen().text(21, 35, 53), "NAME:OM           │");
    EXPECT_EQ(s.screen().colours(21, 40, 41), "10/0*2");
    EXPECT_EQ(s.screen().text(25, 1, 80), std::string(80, ' '));
  }
}

TEST(Getinfo, TheOwnCallLeavesRow21Alone) {
  Station s;
  s.start();
  // Text and colours are joined so that a repaint of the same characters in another colour would
  // show up too.
  std::string row21 = s.screen().text(21) + s.screen().colours(21);
  typeslowly(s, keys("7j1aaa\n"));
  bool looked = false;
  s.edge().on_idle = [&] {
    if (looked) return;
    looked = true;
    EXPECT_EQ(s.screen().text(25, 1, 14), " YOUR CALL : _");
    EXPECT_EQ(s.screen().text(21) + s.screen().colours(21), row21);
  };
  s.run_operation([] { getinfo(MYCALL); });
  EXPECT_STREQ(info[MYCALL].buff, "7J1AAA");
  EXPECT_EQ(s.screen().text(21) + s.screen().colours(21), row21);
  EXPECT_EQ(s.screen().text(25, 1, 80), std::string(80, ' '));
}

TEST(GetinfoMouse, AClickPicksTheWordOnceTheButtonComesUp) {
  Heard h;
  Station& s = h.s;
  s.type(keys("xyz"));              // typed first: the pick replaces it
  // Pressed at 50 ms and held for 500 ms, so the button comes up at 550 ms.
  s.click_at(9, 2, 1, 50ms, 500ms);  // on the J
  const test::Duration start = s.now();
  std::string while_held;
  s.edge().on_idle = [&] {
    // Only passes with the button down count, from 50 ms up to but not including 550 ms. Each
    // overwrites the last, so what remains is the state just before the release.
    if (s.now() - start >= 50ms && s.now() - start < 550ms) {
      while_held = s.screen().text(25, 1, 24) + info[HISCALL].buff;
    }
  };
  s.run_operation([] { getinfo(HISCALL); });
  EXPECT_STREQ(info[HISCALL].buff, "JA1ABC");
  EXPECT_EQ(while_held, " HIS/HER CALL : XYZ_    N/A");  // still the input, nothing stored
  EXPECT_GE(s.now() - start, test::Duration(550ms));  // not before the release
  EXPECT_EQ(s.screen().text(21, 3, 23), "CALL:JA1ABC         │");
  EXPECT_EQ(s.screen().colours(21, 8, 13), "10/0*6");
  EXPECT_EQ(s.screen().text(25, 1, 80), std::string(80, ' '));
  EXPECT_FALSE(pointer_visible());
}

struct Pick {
  const char* name;
  const char* heard;  // nullptr: a word in the last column and one on the bottom row
  int column, row;
  int record;
  const char* stored;
};

void PrintTo(const Pick& p, std::ostream* out) { *out << p.name; }

class WhatAPickTakes : public testing::TestWithParam<Pick> {};

TEST_P(WhatAPickTakes, FromTheClickedCellToTheFirstBlank) {
  const Pick& p = GetParam();
  Station s;
  s.start();
  if (p.heard == nullptr) {
    // These positions count from the window's corner, not the screen's: 76, 1 is screen column 78,
    // row 2, and 1, 18 is column 3, row 19, the cells the two cases click.
    pc::move_cursor(76, 1);
    pc::put_text("X");
    pc::move_cursor(1, 18);
    pc::put_text("BOTTOM LINE");
    pc::move_cursor(1, 1);
  } else {
    hear(p.heard);
  }
  s.click_at(p.column, p.row, 1, 10ms);
  s.run_operation([&] { getinfo(p.record); });
  EXPECT_STREQ(info[p.record].buff, p.stored);
  EXPECT_EQ(s.screen().text(21, info[p.record].xloc,
                            info[p.record].xloc + static_cast<int>(std::strlen(p.stored)) - 1),
            p.stored);
}

// The clicked cell is the first one taken, so column 11, the 1 of JA1ABC, gives 1ABC. A word of 20
// letters is cut to the 14 the call record takes, and the comma after TOKYO stays. A blank cell
// leaves the call at its start-up N/A.
INSTANTIATE_TEST_SUITE_P(
    GetinfoMouse, WhatAPickTakes,
    testing::Values(Pick{"TheRestOfAWord", "CQ DE JA1ABC K", 11, 2, HISCALL, "1ABC"},
                    Pick{"TheLastColumnOfTheWindow", nullptr, 78, 2, HISCALL, "X"},
                    Pick{"TheBottomRowOfTheWindow", nullptr, 3, 19, HISCALL, "BOTTOM"},
                    Pick{"NoMoreThanTheLimit", "CQ DE ABCDEFGHIJKLMNOPQRST K", 9, 2, HISCALL,
                         "ABCDEFGHIJKLMN"},
                    Pick{"AShortLimit", "UR 579 579", 6, 2, RST, "579"},
                    Pick{"AsItStandsOnTheScreen", "QTH TOKYO, JAPAN", 7, 2, HISQTH, "TOKYO,"},
                    Pick{"ABlankCellIsEsc", "CQ DE JA1ABC K", 5, 2, HISCALL, "N/A"}),
    [](const testing::TestParamInfo<Pick>& info) { return info.param.name; });

struct Click {
  const char* name;
  int column, row, buttons;
};

void PrintTo(const Click& c, std::ostream* out) { *out << c.name; }

class ClicksThatPickNothing : public testing::TestWithParam<Click> {};

TEST_P(ClicksThatPickNothing, TheKeyboardStillEnters) {
  const Click& c = GetParam();
  Heard h;
  const test::Duration start = h.s.now();
  // Had this click picked something, the entry would have ended soon after 10 ms; lasting until
  // Enter at 600 ms shows that it went on waiting.
  h.s.click_at(c.column, c.row, c.buttons, 10ms);
  h.s.at(500ms, key('k'));
  h.s.at(600ms, test::KEY_ENTER);
  h.s.run_operation([] { getinfo(HISCALL); });
  EXPECT_STREQ(info[HISCALL].buff, "K");
  EXPECT_GE(h.s.now() - start, test::Duration(600ms));
}

// The first three click the J itself, so only the button differs. The others use the left button
// just outside the window, whose text fills columns 3 to 78 of rows 2 to 19, or further down the
// screen.
INSTANTIATE_TEST_SUITE_P(GetinfoMouse, ClicksThatPickNothing,
                         testing::Values(Click{"RightButton", 9, 2, 2},
                                         Click{"BothButtons", 9, 2, 3},
                                         Click{"MiddleButton", 9, 2, 4},
                                         Click{"TheCallLabel", 3, 21, 1},
                                         Click{"TheFrame", 1, 2, 1},
                                         Click{"TheLeftMargin", 2, 2, 1},
                                         Click{"TheRightMargin", 79, 2, 1},
                                         Click{"TheDividerBelowTheWindow", 9, 20, 1},
                                         Click{"TheMessageRow", 2, 25, 1}),
                         [](const testing::TestParamInfo<Click>& info) {
                           return info.param.name;
                         });

TEST(GetinfoMouse, WithoutAMouseOnlyTheKeyboardEnters) {
  StationOptions options;
  options.mouse = false;
  Heard h(options);
  h.s.click_at(9, 2, 1, 10ms);
  h.s.at(500ms, key('k'));
  h.s.at(600ms, test::KEY_ENTER);
  h.s.run_operation([] { getinfo(HISCALL); });
  EXPECT_STREQ(info[HISCALL].buff, "K");
  EXPECT_FALSE(pointer_visible());
}

TEST(GetinfoMouse, AKeyTypedWhileTheButtonIsHeldIsLeftForTheMainLoop) {
  Heard h;
  Station& s = h.s;
  s.click_at(9, 2, 1, 10ms, 300ms);
  // This falls inside the hold, which lasts from 10 to 310 ms. The pick ends the entry without
  // reading the key, so the next scankey() finds it and stores it as entry 1.
  s.at(100ms, key('q'));
  s.run_operation([] { getinfo(HISCALL); });
  EXPECT_STREQ(info[HISCALL].buff, "JA1ABC");
  scankey();
  EXPECT_EQ(ptr, 1);
  EXPECT_EQ(keybuff[1], key('q'));
}

TEST(GetinfoMouse, ASerialMouseIsNeverShownButStillPicks) {
  Station s;
  s.edge().mouse().unlist();
  s.start();
  hear("CQ DE JA1ABC K");
  s.click_at(9, 2, 1, 10ms);
  bool looked = false;
  s.edge().on_idle = [&] {
    // Set on every pass, since the pointer must stay hidden throughout; without this flag the test
    // would also pass if the hook never ran.
    looked = true;
    EXPECT_FALSE(pointer_visible());
  };
  s.run_operation([] { getinfo(HISCALL); });
  EXPECT_TRUE(looked);
  EXPECT_STREQ(info[HISCALL].buff, "JA1ABC");
}

}  // namespace
