/*
 * Checks the terminal display's mappings (DOS colours, cell looks, screen placement) against
 * tables, and its live behaviour on a pseudo-terminal. In a live test a forked child opens the
 * display, draws a console and blocks in read_bytes, while the parent waits for the drawn text,
 * looks at the output or the terminal modes, and types to release the child. The parent has to
 * wait before it types, because typing moves the mark from which later output is searched. What
 * goes wrong inside the child comes back as its exit code.
 */
#include "platform/host/terminal/display.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

using pc::Console;
using pc::host::cell_look;
using pc::host::curses_colour;
using pc::host::Display;

// ANSI colour numbers, which curses uses.
enum : short { black, red, green, yellow, blue, magenta, cyan, white };

struct ColourCase {
  int dos;
  int available;
  short colour;
  bool bold;
};

// DOS and ANSI number red and blue the other way round: DOS 1 is blue, ANSI 4, and DOS 4 is red,
// ANSI 1. With 16 colours DOS 9 becomes 4 + 8 = 12 without bold; with 8 it stays 4 and bold makes
// it bright.
constexpr ColourCase colour_cases[] = {
    {0, 16, black, false},      {1, 16, blue, false},       {2, 16, green, false},
    {3, 16, cyan, false},       {4, 16, red, false},        {5, 16, magenta, false},
    {6, 16, yellow, false},     {7, 16, white, false},      {8, 16, black + 8, false},
    {9, 16, blue + 8, false},   {12, 16, red + 8, false},   {14, 16, yellow + 8, false},
    {15, 256, white + 8, false}, {1, 8, blue, false},       {9, 8, blue, true},
    {12, 8, red, true},         {14, 8, yellow, true},      {6, 8, yellow, false},
};

TEST(DisplayColours, DosColoursBecomeCursesColours) {
  for (const ColourCase& c : colour_cases) {
    const auto mapped = curses_colour(c.dos, c.available);
    EXPECT_EQ(mapped.colour, c.colour) << "DOS " << c.dos << " with " << c.available;
    EXPECT_EQ(mapped.bold, c.bold) << "DOS " << c.dos << " with " << c.available;
  }
}

// Text and background count when coloured is set; a monochrome cell is told apart by bold, reverse
// and hidden alone.
struct LookCase {
  std::uint8_t attribute;
  int available;
  bool coloured;
  short text;
  short background;
  bool bold;
  bool reverse;
  bool hidden;
};

// The attribute's high half is the background, its low half the text: 0x4E is red (4) under bright
// yellow (14, here 3 + 8 = 11). Hiding goes by the DOS halves, not by the reduced colours: on 8
// colours 0x08 comes out as black on black yet stays visible through bold, while 0xEE has equal
// halves and is hidden.
constexpr LookCase look_cases[] = {
    {0x4E, 16, true, yellow + 8, red, false, false, false},   // yellow on red
    {0x9F, 8, true, white, blue, true, false, false},         // bright background: base colour
    {0x08, 8, true, black, black, true, false, false},        // dark grey on black stays visible
    {0xE0, 0, false, 0, 0, false, true, false},               // black on yellow, monochrome
    {0x0F, 0, false, 0, 0, true, false, false},               // white on black, monochrome
    {0x00, 16, true, black, black, false, false, true},       // the banner's erasing colour
    {0xEE, 8, true, yellow, yellow, true, false, true},       // bold would show it on 8 colours
    {0x77, 0, false, 0, 0, false, true, true},
};

TEST(DisplayColours, CellLooks) {
  for (const LookCase& c : look_cases) {
    const auto look = cell_look(c.attribute, c.available);
    // Widened to int, since a uint8_t would be streamed as a character.
    SCOPED_TRACE(testing::Message() << "attribute 0x" << std::hex << int{c.attribute} << std::dec
                                    << " with " << c.available);
    EXPECT_EQ(look.coloured, c.coloured);
    if (c.coloured) {
      EXPECT_EQ(look.text, c.text);
      EXPECT_EQ(look.background, c.background);
    }
    EXPECT_EQ(look.bold, c.bold);
    EXPECT_EQ(look.reverse, c.reverse);
    EXPECT_EQ(look.hidden, c.hidden);
  }
}

// Runs a display in a child process on a pseudo-terminal; the test plays the terminal emulator
// on the master side, reading what the display writes and typing keys.
class DisplayOnPty : public testing::Test {
 protected:
  void start(const std::function<int()>& child, int columns = 80, int rows = 25) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    // Text still buffered here would be copied into the child and come out on the pseudo-terminal,
    // mixed with the display's output.
    std::fflush(nullptr);
    // The child gets the slave side as its stdin, stdout, stderr and controlling terminal, with
    // the size already set when the display opens.
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      setenv("TERM", "xterm-256color", 1);
      std::setlocale(LC_ALL, "C.UTF-8");
      // Leaves without returning into the test runner, which would go on with the tests in the
      // child too. Stdio is not flushed on this way out.
      _exit(child());
    }
  }

  void TearDown() override {
    // After a failed assertion the child may still be blocked in a read. A pid of -1 must not get
    // here, as kill would then signal every process it may, nor one already reaped, whose number
    // may be in use again.
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
  }

  // Reads the display's output until `text` has appeared since the last mark.
  bool wait_for(const std::string& text, int timeout_ms = 3000) {
    // Success leaves the mark where it is, so two waits in a row search the same output in either
    // order. Each pass counts as 20 ms even if data came sooner: 3000 ms are at most 150 passes.
    for (int waited = 0; output_.find(text, mark_) == std::string::npos; waited += 20) {
      if (waited >= timeout_ms) return false;
      pollfd ready{master_, POLLIN, 0};
      if (poll(&ready, 1, 20) <= 0) continue;
      char buffer[4096];
      const ssize_t got = read(master_, buffer, sizeof buffer);
      // On Linux the master's read fails once the child has gone and closed the slave, so a dead
      // child ends the wait early.
      if (got <= 0) return false;
      output_.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
  }

  void type(const std::string& keys) {
    // Marked before the write, so that an answer to these keys can't fall before the mark.
    mark_ = output_.size();
    ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  // On Linux both sides of a pseudo-terminal answer with the slave's modes, so the parent sees
  // what the display has set.
  termios modes() const {
    termios now{};
    tcgetattr(master_, &now);
    return now;
  }

  // The child's exit code, or -1 when it is still running after five seconds.
  int exit_status() {
    int status = 0;
    for (int waited = 0; waitpid(pid_, &status, WNOHANG) == 0; waited += 10) {
      if (waited >= 5000) return -1;
      usleep(10000);
    }
    exited_ = true;
    // A death by signal becomes 128 plus its number, as in a shell (SIGSEGV gives 139), and so
    // can't be taken for one of the children's own codes from 10 to 12.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  std::string output_;

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  std::size_t mark_ = 0;
  bool exited_ = false;
};

// Blocks until the bytes have come, which also holds the child still while the parent looks. It
// reads past stdio, byte by byte, so that what follows the expected bytes stays for the next call.
bool read_bytes(const std::string& expected) {
  std::string got;
  char byte;
  while (got.size() < expected.size() && read(STDIN_FILENO, &byte, 1) == 1) got += byte;
  return got == expected;
}

// Flushed at once, since the parent waits for the text and _exit would drop it.
void say(const char* text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}

void put_at(Console& console, int column, int row, const char* text, int colour, int background) {
  console.move_cursor(column, row);
  console.text_colour(colour);
  console.background_colour(background);
  for (; *text != '\0'; ++text) console.put(static_cast<std::uint8_t>(*text));
}

// With these flags on, the terminal itself would act on keys: IXON on Ctrl+S and Ctrl+Q, ISIG on
// Ctrl+C, Ctrl+Z and Ctrl+\, while ICANON holds input back until the line ends. A new
// pseudo-terminal has them all on, so they must be back after the display.
constexpr tcflag_t raw_input_flags = IXON;
constexpr tcflag_t raw_local_flags = ISIG | ICANON | ECHO | IEXTEN;

TEST_F(DisplayOnPty, KeysReachTheProgramRawAndCloseGivesTheTerminalBack) {
  start([] {
    static Console console;
    // The console's codes 1, 6 and 2 are drawn as a box's top left corner, line and top right
    // corner.
    put_at(console, 1, 1, "\x01\x06\x02", 15, 0);
    Display display;
    std::string problem;
    if (!display.open(problem)) return 10;
    display.show(console);
    // Ctrl+S, Ctrl+Q, Ctrl+C, Ctrl+Z, Ctrl+\ and Enter as plain bytes: no flow control, no signals.
    if (!read_bytes("\x13\x11\x03\x1a\x1c\r")) return 11;
    display.close();
    say("closed\n");
    return read_bytes("x") ? 0 : 12;
  });
  // Once the box is seen the display is open, so the modes are settled and the control keys can be
  // typed without stopping the output or killing the child.
  ASSERT_TRUE(wait_for("\u250C\u2500\u2510"));
  EXPECT_EQ(modes().c_iflag & raw_input_flags, 0u);
  EXPECT_EQ(modes().c_lflag & raw_local_flags, 0u);

  type("\x13\x11\x03\x1a\x1c\r");
  ASSERT_TRUE(wait_for("closed"));
  EXPECT_EQ(modes().c_iflag & raw_input_flags, raw_input_flags);
  EXPECT_EQ(modes().c_lflag & raw_local_flags, raw_local_flags);
  // Searched from the drawn box on, so that sequences sent while opening don't count.
  const std::string after_keys = output_.substr(output_.find("\u2510"));
  EXPECT_NE(after_keys.find("\033[?1049l"), std::string::npos) << "alternate screen left";
  EXPECT_NE(after_keys.find("\033[?25h"), std::string::npos) << "cursor visible";
  type("x\n");  // canonical again: the byte arrives with the line
  EXPECT_EQ(exit_status(), 0);
}

TEST_F(DisplayOnPty, RestoreFromSignalGivesTheTerminalBackWithoutClose) {
  start([] {
    static Console console;
    Display display;
    std::string problem;
    if (!display.open(problem)) return 10;
    display.show(console);
    say("shown");
    if (!read_bytes("x")) return 11;
    pc::host::restore_terminal_from_signal();
    say("restored\n");
    // Keeps the child, and with it the terminal, alive while the parent reads the modes.
    read_bytes("x");
    _exit(0);  // as a fatal signal would leave: no close, no destructors
  });
  ASSERT_TRUE(wait_for("shown"));
  EXPECT_EQ(modes().c_lflag & raw_local_flags, 0u);
  type("x");
  ASSERT_TRUE(wait_for("restored"));
  EXPECT_EQ(modes().c_lflag & raw_local_flags, raw_local_flags);
  EXPECT_EQ(modes().c_iflag & raw_input_flags, raw_input_flags);
  const std::string reset = output_.substr(output_.rfind("shown"));
  EXPECT_NE(reset.find("\033[?1049l"), std::string::npos);
  EXPECT_NE(reset.find("\033[?25h"), std::string::npos);
  EXPECT_NE(reset.find("\033[?1000l"), std::string::npos) << "mouse reporting off";
  type("x\n");
  EXPECT_EQ(exit_status(), 0);
}

// ncurses blanks both halves of a wide character when one half is overwritten, so the lead byte
// left behind must be drawn again even though its own cell did not change.
TEST_F(DisplayOnPty, LeadByteLeftAloneIsRedrawnWhenItsTrailIsOverwritten) {
  start([] {
    static Console console;
    // The bytes 0x81 0x40 are one Shift JIS character, the ideographic space U+3000, with its lead
    // in column 10 and its trail in column 11.
    put_at(console, 10, 5, "\x81\x40", 15, 0);
    Display display;
    std::string problem;
    if (!display.open(problem)) return 10;
    display.show(console);
    if (!read_bytes("x")) return 11;
    // A cell is its character, then its attribute; the rectangle from 11,5 to 11,5 replaces the
    // trail alone.
    const std::uint8_t x_in_grey[2] = {'x', 0x07};
    console.restore({11, 5, 11, 5}, x_in_grey);
    display.show(console);
    read_bytes("x");
    return 0;
  });
  ASSERT_TRUE(wait_for("\u3000"));
  type("x");
  // The typed x is not echoed while the display is open, so this one was drawn.
  EXPECT_TRUE(wait_for("x"));
  EXPECT_TRUE(wait_for("\u00FC")) << "the lone lead byte 0x81 shown as its code page 437 glyph";
  type("x");
  EXPECT_EQ(exit_status(), 0);
}

TEST_F(DisplayOnPty, DrawsDosColoursAsTheTerminalNumbersThem) {
  start([] {
    static Console console;
    put_at(console, 5, 5, "Q", 12, 1);  // light red on blue
    Display display;
    std::string problem;
    if (!display.open(problem)) return 10;
    display.show(console);
    read_bytes("x");
    return 0;
  });
  ASSERT_TRUE(wait_for("Q"));
  const std::string before_q = output_.substr(0, output_.find('Q'));
  // The last bright text colour set before the Q: DOS 12 is ANSI 1 made bright, sent as 90 + 1 =
  // 91, and DOS 1 is ANSI 4, sent as the background 40 + 4 = 44.
  const std::string last_colours = before_q.substr(before_q.rfind("\033[9"));
  EXPECT_EQ(last_colours.rfind("\033[91m", 0), 0u) << "light red text";
  EXPECT_NE(last_colours.find("\033[44m"), std::string::npos) << "blue background";
  type("x");
  EXPECT_EQ(exit_status(), 0);
}

// The notice is broken at blanks to fit a narrow terminal.
class DisplayTooSmall : public DisplayOnPty,
                        public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(DisplayTooSmall, ShowsANoticeInsteadOfTheScreen) {
  auto [width, height] = GetParam();
  start(
      [] {
        static Console console;
        put_at(console, 1, 1, "RECEIVE", 15, 0);
        Display display;
        std::string problem;
        if (!display.open(problem)) return 10;
        display.show(console);
        say("shown");
        read_bytes("x");
        return 0;
      },
      width, height);
  ASSERT_TRUE(wait_for("shown"));
  // Looked for apart from the words before it: those take 38 columns, and 45 with the size, so on
  // 40 columns the size goes to the next line.
  const std::string size = std::to_string(width) + "x" + std::to_string(height) + ".";
  EXPECT_NE(output_.find("morvanti needs 80x24; this terminal is"), std::string::npos);
  EXPECT_NE(output_.find(size), std::string::npos);
  EXPECT_NE(output_.find("Keys are ignored until it fits."), std::string::npos);
  EXPECT_EQ(output_.find("RECEIVE"), std::string::npos);
  type("x");
  EXPECT_EQ(exit_status(), 0);
}

INSTANTIATE_TEST_SUITE_P(DisplayOnPty, DisplayTooSmall,
                         ::testing::Values(std::pair{72, 20}, std::pair{40, 10}));

TEST(Display, OpenFailsWithoutATerminal) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Done in a child, so that the test runner keeps its own stdin. If the reopening fails the
    // child exits with 1, as the refusal would then prove nothing.
    FILE* null_in = std::freopen("/dev/null", "r", stdin);
    Display display;
    std::string problem;
    _exit(null_in != nullptr && !display.open(problem) ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace

TEST(DisplayPlacement, TheScreenAtTheTopLeftAndAt24RowsWithoutItsTopBorder) {
  struct Case {
    int width, height;
    bool fits;
    int first_row;
  };
  // The whole screen takes 80 by 25. On 24 rows drawing starts at the screen's row 2; one column
  // or one row less no longer fits.
  const Case cases[] = {
      {80, 25, true, 1}, {80, 24, true, 2}, {132, 50, true, 1}, {100, 24, true, 2},
      {79, 25, false, 1}, {80, 23, false, 1}, {0, 0, false, 1},
  };
  for (const Case& c : cases) {
    const pc::host::Placement placement = pc::host::place_screen(c.width, c.height);
    EXPECT_EQ(placement.fits, c.fits) << c.width << "x" << c.height;
    if (c.fits) {
      EXPECT_EQ(placement.first_row, c.first_row) << c.width << "x" << c.height;
    }
  }
}
