// The receive path: codes from the line decoded with the letters/figures shift and shown in
// the receive window, with the shift indicator following.
#include <gtest/gtest.h>

#include <vector>

#include "rtty/rtty.h"
#include "support/station.h"

namespace {

using test::Station;
using namespace std::chrono_literals;

// Codes of the letters E, A and the figures 1, 2.
constexpr int E = 1, A = 3, ONE_Q = 23, TWO_W = 19, S_BELL = 5;

// Hands the codes straight to the decoder, past the serial line and its ring, so the tests can
// read the screen at once without letting time run.
void receive_codes(const std::vector<int>& codes) {
  for (int code : codes) receive(code);
}

// Ten cells from the window's first text column, so an expected string has to be padded with
// blanks to ten characters.
std::string shown(Station& s) { return s.screen().text(2, 3, 12); }
std::string indicator(Station& s) { return s.screen().text(23, 76, 78); }

// Code 1 is E in letters and 3 in figures, so the character after the space tells which case the
// decoder was in.
TEST(Receive, UnshiftOnSpaceDecidesTheCaseAfterASpace) {
  struct Case {
    int uos;
    const char* text;
    const char* indicator;
  } cases[] = {{1, "12 E      ", "LTR"}, {0, "12 3      ", "FIG"}};
  for (const Case& c : cases) {
    Station s;
    s.start();
    config[UOS].condx = static_cast<std::int16_t>(c.uos);
    receive_codes({FIGS, ONE_Q, TWO_W, SPACE, E});
    EXPECT_EQ(shown(s), c.text) << "UOS " << c.uos;
    EXPECT_EQ(indicator(s), c.indicator) << "UOS " << c.uos;
  }
}

TEST(Receive, LineEndsReturnToLettersWhateverUnshiftOnSpaceSays) {
  for (int line_end : {CR, LF}) {
    Station s;
    s.start();
    config[UOS].condx = 0;
    receive_codes({FIGS, ONE_Q});
    EXPECT_EQ(indicator(s), "FIG");
    receive_codes({line_end, E});
    EXPECT_EQ(indicator(s), "LTR") << "line end " << line_end;
    EXPECT_EQ(state, LTRS);
  }
}

// The last A lands right beside the E on row 3: the line feed between them neither moves the
// cursor nor takes a cell.
TEST(Receive, CarriageReturnStartsANewLineAndLineFeedShowsNothing) {
  Station s;
  s.start();
  receive_codes({A, CR, E, LF, A});
  EXPECT_EQ(s.screen().text(2, 3, 4), "A ");
  EXPECT_EQ(s.screen().text(3, 3, 5), "EA ");
  EXPECT_EQ(s.screen().cursor_row(), 3);
}

TEST(Receive, CodesThatShowNothing) {
  Station s;
  s.start();
  receive_codes({BLANK, LTRS, LTRS, FIGS, LTRS, A});
  EXPECT_EQ(shown(s), "A         ");
  EXPECT_EQ(indicator(s), "LTR");
}

TEST(Receive, FiguresCaseBellShowsAnApostrophe) {
  Station s;
  s.start();
  receive_codes({FIGS, S_BELL, LTRS, S_BELL});
  EXPECT_EQ(shown(s), "'S        ");
  EXPECT_EQ(s.edge().bells(), 0);
}

TEST(Receive, UpperThreeBitsOfTheByteAreIgnored) {
  Station s;
  s.start();
  // 0xE0 | 3 is 0xE3, whose low five bits are 3 again; the shift code carries a stray bit too, as
  // it must be recognised after masking.
  receive_codes({0xE0 | A, 0x20 | FIGS, 0x40 | ONE_Q});
  EXPECT_EQ(shown(s), "A1        ");
}

TEST(Receive, BytesWhileTransmittingAreDropped) {
  Station s;
  s.start();
  receive_codes({FIGS});
  transmitting = 1;
  // Had LTRS been taken, code 23 would later show Q instead of 1; had A or CR been taken, the 1
  // would not stand in the first cell.
  receive_codes({LTRS, A, CR});
  transmitting = 0;
  EXPECT_EQ(indicator(s), "FIG");
  receive_codes({ONE_Q});
  EXPECT_EQ(shown(s), "1         ");
}

// After a transmission that ended on a figure, state says figures though the decoder is in
// letters: a space with unshift on space then redraws the indicator.
TEST(Receive, SpaceRedrawsTheIndicatorWhenTheSenderLeftFigures) {
  Station s;
  s.start();
  state = FIGS;
  receive_codes({SPACE});
  EXPECT_EQ(state, LTRS);
  EXPECT_EQ(indicator(s), "LTR");
}

TEST(Receive, TextWrapsAndScrollsInsideTheWindow) {
  Station s;
  s.start();
  config[ACR].condx = 0;
  // 76 columns by 18 rows (2 to 19) hold 1368 characters; the one beyond scrolls the text and
  // stands alone on row 19, above the untouched border.
  for (int i = 0; i < 76 * 18 + 1; ++i) receive(A);
  EXPECT_EQ(s.screen().text(19, 3, 4), "A ");
  EXPECT_EQ(s.screen().text(20, 1, 3), "├──");
  EXPECT_EQ(s.screen().text(18, 1, 3), "│ A");
}

TEST(Receive, IndicatorKeepsTheReceiveCursor) {
  Station s;
  s.start();
  receive_codes({A, E, FIGS, ONE_Q});
  // Three of the four codes show a character, in columns 3 to 5, so the cursor belongs in column 6
  // although FIGS made the indicator be drawn on row 23.
  EXPECT_EQ(s.screen().cursor_column(), 6);
  EXPECT_EQ(s.screen().cursor_row(), 2);
  // fg() takes the column first, while text() takes the row first.
  EXPECT_EQ(s.screen().fg(5, 2), 15);
  EXPECT_EQ(s.screen().fg(76, 23), 15);
}

}  // namespace
