// Log capture: the lines that announce its start and stop, the shift indicator's colour, what
// reaches the file and how, the running numbers of the day, and what happens when the file
// cannot be opened, written or kept.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "rtty/rtty.h"
#include "support/keys.h"
#include "support/station.h"

namespace {

using test::keys;
using test::Station;
using namespace std::chrono_literals;

constexpr int E = 1, A = 3, B = 25, S_BELL = 5, ONE_Q = 23;
constexpr const char* first = "27010100.LOG";  // the first log of the sim's first day

void receive_codes(const std::vector<int>& codes) {
  for (int code : codes) receive(code);
}

std::string indicator(Station& s) { return s.screen().text(23, 76, 78); }
std::string indicator_colours(Station& s) { return s.screen().colours(23, 76, 78); }

// The descriptor through which the program writes a file of the station's directory.
int descriptor_of(Station& s, const char* name) {
  std::filesystem::path wanted = std::filesystem::canonical(s.directory()) / name;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    if (std::filesystem::read_symlink(entry.path(), error) == wanted && !error) {
      return std::stoi(entry.path().filename().string());
    }
  }
  return -1;
}

// From now on every write to the log fails as on a full disk.
void fill_disk_under(Station& s, const char* name) {
  int fd = descriptor_of(s, name);
  ASSERT_GE(fd, 0);
  int full = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  ASSERT_EQ(::dup2(full, fd), fd);
  ::close(full);
}

TEST(LogCapture, StartAndStopAreAnnouncedAndColourTheIndicator) {
  Station s;
  // 20:00 UTC on the last day of 2026 is already the new year's morning at UTC+9.
  s.edge().set_clock(1'798'761'600 - 4 * 3600, 9 * 3600);
  s.start();
  EXPECT_EQ(indicator_colours(s), "15/0*3");
  receive_codes({A, B});

  logswitch();  // the cursor stands after AB: the line starts on the next row
  ASSERT_NE(logfile, nullptr);
  EXPECT_STREQ(logfname, first);
  EXPECT_EQ(s.screen().text(2, 3, 5), "AB ");
  EXPECT_EQ(s.screen().text(3, 3, 28), " STARTED : 27010100.LOG   ");
  EXPECT_EQ(s.screen().colours(3, 3, 28), "15/2*24 15/0*2");
  EXPECT_EQ(indicator(s), "LTR");
  EXPECT_EQ(indicator_colours(s), "10/0*3");
  EXPECT_EQ(s.screen().cursor_column(), 3);
  EXPECT_EQ(s.screen().cursor_row(), 4);

  logswitch();  // in column 1 the line is written where the cursor is
  EXPECT_EQ(logfile, nullptr);
  EXPECT_EQ(s.screen().text(4, 3, 26), " STOPPED : 27010100.LOG ");
  EXPECT_EQ(s.screen().colours(4, 3, 28), "15/4*24 15/0*2");
  EXPECT_EQ(indicator_colours(s), "15/0*3");

  // The text after the line is white on black again.
  receive(E);
  EXPECT_EQ(s.screen().text(5, 3, 3), "E");
  EXPECT_EQ(s.screen().colours(5, 3, 3), "15/0*1");
  EXPECT_EQ(s.file(first), "");

  logswitch();  // again the same day: the next number
  EXPECT_STREQ(logfname, "27010101.LOG");
  EXPECT_EQ(s.screen().text(6, 3, 26), " STARTED : 27010101.LOG ");
  logswitch();
}

// While transmitting after a blank, state is 0; the indicator keeps the shift it shows.
TEST(LogCapture, IndicatorKeepsItsLettersWhileTransmitting) {
  Station s;
  s.start();
  s.type({KEY_F1});
  s.type(keys("a "));
  s.run_for(2s);
  ASSERT_EQ(state, 0);
  EXPECT_EQ(indicator(s), "LTR");
  logswitch();
  EXPECT_EQ(indicator(s), "LTR");
  EXPECT_EQ(indicator_colours(s), "10/0*3");
  logswitch();
}

TEST(LogCapture, ReceivedAndSentTextReachTheFileLineByLine) {
  Station s;
  s.start();
  logswitch();
  ASSERT_NE(logfile, nullptr);

  // A received line feed and the bell (shown as ') leave nothing; a carriage return is CR LF.
  receive_codes({LTRS, A, B, LF, FIGS, S_BELL, ONE_Q});
  EXPECT_EQ(s.screen().text(3, 3, 6), "AB'1");
  EXPECT_EQ(s.file(first), "") << "a line reaches the disk when it ends";
  receive_codes({LTRS, CR});
  EXPECT_EQ(s.file(first), "AB1\r\n");

  // The receive window's own line break past the ACR position is not the sender's.
  for (int i = 0; i < 51; ++i) receive(E);
  receive_codes({SPACE, A, CR});
  EXPECT_EQ(s.screen().text(5, 3, 4), "A ");
  std::string long_line = std::string(51, 'E') + " A\r\n";
  EXPECT_EQ(s.file(first), "AB1\r\n" + long_line);

  // Sent in COMM mode: upper case, Enter as one line end, no diddles.
  s.type({KEY_F1});
  s.type(keys("hi 5"));
  s.type({test::KEY_ENTER});
  s.run_for(3s);
  EXPECT_EQ(s.file(first), "AB1\r\n" + long_line + "HI 5\r\n");

  // Sent as tones: nothing.
  config[FUNC].condx = 1;
  s.type(keys("no"));
  s.type({test::KEY_ENTER});
  s.run_for(3s);
  s.type({KEY_F1});
  s.run_for(1s);
  config[FUNC].condx = 0;
  ASSERT_EQ(transmitting, 0);

  // Closing adds nothing; the exit sequence closes the same way.
  EXPECT_EQ(log_capture(0), 0);
  logfile = nullptr;
  EXPECT_EQ(s.file(first), "AB1\r\n" + long_line + "HI 5\r\n");
}

struct Numbering {
  const char* what;
  std::vector<std::pair<std::string, std::string>> files;
  const char* expected;
  std::vector<std::string> directories{};  // names taken by something that is no file
  std::vector<std::string> dangling_links{};
};

TEST(LogCapture, NewNumberFollowsTheDaysLogsAndNoLogIsEmptied) {
  const Numbering cases[] = {
      {"00 07 03", {{first, "zero"}, {"27010107.LOG", "seven"}, {"27010103.LOG", "three"}},
       "27010108.LOG"},
      {"99 and 01", {{"27010199.LOG", "last"}, {"27010101.log", "one"}}, "27010102.LOG"},
      {"another day's", {{"26123100.LOG", "old"}}, first},
      {"a directory at 00", {}, "27010101.LOG", {first}},
      {"a dangling link at the next number", {{first, "zero"}}, "27010102.LOG", {},
       {"27010101.LOG"}},
      {"both at 98 and 99", {{"27010197.LOG", "97"}}, "27010101.LOG", {"27010198.LOG"},
       {"27010199.LOG"}},
  };
  for (const Numbering& c : cases) {
    Station s{{.files = c.files}};
    for (const std::string& name : c.directories) {
      std::filesystem::create_directory(s.directory() + "/" + name);
    }
    for (const std::string& name : c.dangling_links) {
      std::filesystem::create_symlink("nowhere", s.directory() + "/" + name);
    }
    s.start();
    logswitch();
    ASSERT_NE(logfile, nullptr) << c.what;
    EXPECT_STREQ(logfname, c.expected) << c.what;
    receive_codes({A, CR});
    logswitch();
    EXPECT_EQ(s.file(c.expected), "A\r\n") << c.what;
    for (const auto& [name, contents] : c.files) EXPECT_EQ(s.file(name), contents) << c.what;
  }
}

TEST(LogCapture, StartThatCannotOpenIsRedAndCapturesNothing) {
  struct Case {
    const char* what;
    const char* shown;  // the name in the line
  };
  const Case cases[] = {{"all eight files in use", first},
                        {"all hundred numbers taken by directories", first},
                        {"all hundred numbers taken", "270101??.LOG"}};
  for (int i = 0; i < 3; ++i) {
    const Case& c = cases[i];
    Station s;
    s.start();
    std::vector<pc::TextFile*> held;
    if (i == 0) {
      for (int n = 0; n < 8; ++n) {
        char other[16];
        std::snprintf(other, sizeof other, "OTHER%d.TXT", n);
        held.push_back(pc::open_text(other, "w"));
      }
    } else if (i == 1) {
      for (int n = 0; n < 100; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "270101%02d.LOG", n);
        std::filesystem::create_directory(s.directory() + "/" + name);
      }
    } else {
      for (int n = 0; n < 100; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "270101%02d.LOG", n);
        held.push_back(pc::open_text(name, "w"));
        pc::close_text(held.back());
      }
      held.clear();
    }

    logswitch();
    EXPECT_EQ(logfile, nullptr) << c.what;
    EXPECT_STREQ(logfname, c.shown) << c.what;
    std::string line = std::string(" STARTED : ") + c.shown + " ";
    EXPECT_EQ(s.screen().text(2, 3, 2 + static_cast<int>(line.size())), line) << c.what;
    EXPECT_EQ(s.screen().colours(2, 3, 3 + static_cast<int>(line.size())),
              "15/4*" + std::to_string(line.size()) + " 15/0*1")
        << c.what;
    EXPECT_EQ(indicator_colours(s), "15/0*3") << c.what;

    // The terminal goes on, and nothing reaches any file.
    receive_codes({A, CR});
    EXPECT_EQ(s.screen().text(3, 3, 4), "A ") << c.what;
    if (i == 2) {
      EXPECT_EQ(s.file(first), "") << c.what;
    }
    for (pc::TextFile* file : held) pc::close_text(file);
  }
}

// The log fails under the writer, found at a line end or by the stop: the disk fills, or the
// file is deleted while open, whose writes would then go nowhere.
TEST(LogCapture, LostLogStopsCaptureAndSaysSo) {
  struct Case {
    const char* what;
    const char* line;
  };
  const Case cases[] = {
      {"disk full at a line end", " Log 27010100.LOG could not be written: capture stopped. "},
      {"disk full at the stop", " Log 27010100.LOG could not be written: capture stopped. "},
      {"file deleted", " Log 27010100.LOG was removed: capture stopped. "},
      {"file deleted, then the stop", " Log 27010100.LOG was removed: capture stopped. "},
  };
  for (int i = 0; i < 4; ++i) {
    const Case& c = cases[i];
    Station s;
    s.start();
    logswitch();
    ASSERT_NE(logfile, nullptr) << c.what;
    receive_codes({A, CR});
    if (i >= 2) {
      std::filesystem::remove(s.directory() + "/" + first);
    } else {
      fill_disk_under(s, first);
    }
    receive(B);
    if (i == 1 || i == 3) {
      logswitch();
    } else {
      receive(CR);
    }

    EXPECT_EQ(logfile, nullptr) << c.what;
    int length = static_cast<int>(std::string(c.line).size());
    EXPECT_EQ(s.screen().text(5, 3, 2 + length), c.line) << c.what;
    EXPECT_EQ(s.screen().colours(5, 3, 3 + length), "15/4*" + std::to_string(length) + " 15/0*1")
        << c.what;
    EXPECT_EQ(s.screen().text(4, 3, 3), "B") << c.what;
    EXPECT_EQ(indicator_colours(s), "15/0*3") << c.what;
    EXPECT_EQ(s.screen().cursor_column(), 3) << c.what;
    EXPECT_EQ(s.screen().cursor_row(), 6) << c.what;

    // Capture is off: nothing more is written, and F8 starts a fresh log.
    receive_codes({E, CR});
    logswitch();
    EXPECT_NE(logfile, nullptr) << c.what;
    EXPECT_STREQ(logfname, i >= 2 ? first : "27010101.LOG") << c.what;
    logswitch();
  }
}

}  // namespace
