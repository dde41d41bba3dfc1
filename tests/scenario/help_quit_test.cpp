// The help screen over the receive window, and the quit prompt.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rtty/rtty.h"
#include "support/keys.h"
#include "support/station.h"

namespace {

using test::key;
using test::KEY_PAGE_DOWN;
using test::KEY_PAGE_UP;
using test::Station;
using namespace std::chrono_literals;

TEST(Help, CoversTheWindowAndPutsItBackExactly) {
  Station s;
  s.start();
  for (int code : {14, 23, 8, 2, 27, 7, 1}) receive(code);  // CQ, a new line, 73
  // Saved before the help covers the window, so that the cells and the cursor can be compared once
  // it has closed.
  std::string before = s.screen().window_cells();
  int column = s.screen().cursor_column(), row = s.screen().cursor_row();

  s.type({KEY_F9});
  s.at(1s, KEY_F1);  // a function key closes it too, both of its bytes consumed
  bool seen = false;
  // The help screen blocks until a key comes, so it is looked at from the key-wait hook rather
  // than the idle hook, and only the first time.
  s.edge().on_key_wait = [&] {
    if (seen) return;
    seen = true;
    EXPECT_EQ(s.screen().text(3, 5, 40), "┌─────────── CONTROL ───────────┐   ");
    EXPECT_EQ(s.screen().text(4, 5, 76),
              "│ F1   TOGGLE RX/TX       　    │      │ ALT+C    CALLSIGN             │");
    EXPECT_EQ(s.screen().text(18, 5, 32), "     [Hit Any key to Return]");
    // The help text is 72 cells wide, columns 5-76, which leaves two cells of the window's own
    // colour on each side.
    EXPECT_EQ(s.screen().colours(3, 3, 78), "15/0*2 11/0*72 15/0*2");
    EXPECT_EQ(s.screen().text(2, 3, 78), std::string(76, ' '));
    EXPECT_EQ(s.screen().text(20, 1, 3), "├──");  // the frame is untouched
    EXPECT_FALSE(s.screen().cursor_shown());
  };
  s.run_for(2s);
  EXPECT_TRUE(seen);
  EXPECT_EQ(s.screen().window_cells(), before);
  EXPECT_EQ(s.screen().cursor_column(), column);
  EXPECT_EQ(s.screen().cursor_row(), row);
  EXPECT_TRUE(s.screen().cursor_shown());
  // The 73 left the receiver in figures shift, where code 3 is not A. LTRS prints nothing, so the
  // A still lands on the saved cell.
  receive(LTRS);
  receive(3);
  EXPECT_EQ(s.screen().code(column, row), 'A');
  EXPECT_EQ(s.screen().fg(column, row), 15);
  EXPECT_EQ(ptr, 0);
}

// PgDn shows the keys beyond those of the first page, in its style, PgUp the first page again
// as it was; any other key returns from either.
TEST(Help, SecondPageHasTheOtherKeys) {
  Station s;
  s.start();
  for (int code : {14, 23, 8, 2}) receive(code);
  std::string before = s.screen().window_cells();
  s.type({KEY_F9});
  s.at(1s, KEY_PAGE_DOWN);
  s.at(2s, KEY_PAGE_UP);
  s.at(3s, KEY_PAGE_DOWN);
  s.at(4s, KEY_PAGE_DOWN);  // on the last page, a key like any other
  std::vector<std::string> pages;
  s.edge().on_key_wait = [&] { pages.push_back(s.screen().window_cells()); };
  s.run_for(5s);
  ASSERT_EQ(pages.size(), 4u);
  EXPECT_EQ(pages[2], pages[0]);  // the first page again, cell for cell
  EXPECT_EQ(pages[3], pages[1]);
  EXPECT_EQ(s.screen().window_cells(), before);
  s.type({KEY_F9});
  s.at(1s, KEY_PAGE_DOWN);
  s.at(2s, key('x'));
  int waits = 0;
  bool seen = false;
  s.edge().on_key_wait = [&] {
    if (++waits != 2) return;
    seen = true;
    EXPECT_EQ(s.screen().text(3, 5, 76),
              "┌──────── BUILT-IN UNIT ────────┐      ┌─────────── SENDING ───────────┐");
    EXPECT_EQ(s.screen().text(4, 5, 76),
              "│ F11/F12       TUNE -/+ 10 HZ  │      │ ESC      STOP MESSAGE SENDING │");
    EXPECT_EQ(s.screen().text(8, 5, 76),
              "│ ALT+F11/F12   AS CTRL+F11/F12 │      │ ALT+L    LOG QSO (ADIF)       │");
    EXPECT_EQ(s.screen().text(18, 5, 43), "     [PgUp Back, Hit Any key to Return]");
    EXPECT_EQ(s.screen().colours(3, 3, 78), "15/0*2 11/0*72 15/0*2");
    EXPECT_EQ(s.screen().text(20, 1, 3), "├──");
  };
  s.run_for(3s);
  EXPECT_TRUE(seen);
  EXPECT_EQ(s.screen().window_cells(), before);
  EXPECT_TRUE(s.screen().cursor_shown());
}

TEST(Help, KeysTypedBehindItAreKept) {
  Station s;
  s.start();
  s.type({KEY_F9, key('a'), key('b')});
  // One scan per key moves all three into the program's buffer before the help opens. The x then
  // closes the help and is used up, and F9 is removed, which leaves a and b.
  for (int i = 0; i < 3; ++i) scankey();
  s.at(1s, key('x'));
  s.run_passes(1);
  EXPECT_EQ(ptr, 2);
  EXPECT_EQ(keybuff[1] & 0xFF, 'a');
}

struct QuitCase {
  const char* name;
  std::uint16_t answer;
  bool leaves;
  const char* echo;
};

TEST(Quit, AnswersAndWhatTheyDo) {
  const QuitCase cases[] = {
      {"Y", key('Y'), true, "Y"},
      {"y", key('y'), true, "Y"},
      {"N", key('n'), false, "N"},
      {"Enter", test::KEY_ENTER, false, ""},
      {"function key", KEY_F1, false, ""},
  };
  for (const QuitCase& c : cases) {
    // A new station for each answer, since some of them end the program.
    Station s;
    s.start();
    s.type({KEY_ESC});
    s.at(100ms, c.answer);
    s.at(200ms, key('z'));  // waits for the loop
    s.run_for(300ms);
    if (!c.leaves) {
      EXPECT_FALSE(s.exited()) << c.name;
      EXPECT_EQ(s.screen().text(25, 1, 79), std::string(79, ' ')) << c.name;
      EXPECT_EQ(s.screen().cursor_column(), 3) << c.name;
      // The exit code has a meaning only once the program has left, so the staying cases stop
      // here.
      continue;
    }
    EXPECT_TRUE(s.exited()) << c.name;
    EXPECT_EQ(s.exit_code(), 0) << c.name;
  }
}

TEST(Quit, PromptShowsTheAnswerForHalfASecond) {
  Station s;
  s.start();
  auto started = s.now();
  s.type({KEY_ESC});
  s.at(100ms, key('n'));
  s.run_passes(1);
  // 100 ms until the answer arrives, then 500 ms with it on show.
  EXPECT_EQ(s.now() - started, test::Duration(100ms + 500ms));
  // The answer's echo is gone again; row 25 was erased in white on black.
  EXPECT_EQ(s.screen().text(25, 1, 79), std::string(79, ' '));
  EXPECT_EQ(s.screen().colours(25, 3, 79), "15/0*77");
}

TEST(Quit, KeyWithoutCharacterIsConsumedWhole) {
  Station s;
  s.start();
  s.type({KEY_ESC});
  s.at(100ms, 0x7900);  // Alt+2, whose scan code reads as "y"
  s.run_passes(1);
  // Had only the zero character byte been taken, the 0x79 left behind would answer this prompt as
  // "y" and end the program.
  s.type({KEY_ESC});
  s.at(200ms, key('n'));
  s.run_for(1s);
  EXPECT_FALSE(s.exited());  // the second prompt waited for its own answer
}

TEST(Quit, RefusedWhileTransmitting) {
  Station s;
  s.start();
  s.type({KEY_F1});
  // Time for F1 to take effect, so that Esc arrives with the transmitter on.
  s.run_for(600ms);
  s.type({KEY_ESC});
  s.run_for(100ms);
  EXPECT_FALSE(s.exited());
  EXPECT_EQ(transmitting, 1);
}

TEST(Quit, ExitClearsTheScreenSilencesAndReleasesThePort) {
  // The settings file is there before start(), so the station comes up in AFSK and the silence
  // check covers that mode.
  Station s{{.files = {{"MORVANTI.CFG", "FUNC:AFSK\n"}}}};
  s.start();
  s.type({KEY_ESC});
  s.at(10ms, key('y'));
  s.run_for(1s);
  // Fatal on failure, because the checks below describe the state left by an exit.
  ASSERT_TRUE(s.exited());
  EXPECT_EQ(s.screen().text(12, 1, 80), std::string(80, ' '));
  EXPECT_EQ(s.speaker().sounding(), 0u);
  EXPECT_EQ(COM[0].base_is_set, 0);
  EXPECT_FALSE(s.line(0).dtr());
}

}  // namespace
