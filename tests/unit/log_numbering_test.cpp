// The running number of a new log, from the day's log names in the order the directory gives.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "rtty/rtty.h"

namespace {

// The two-digit field keeps 0 to 99 at eight characters before the point, so 7 becomes
// 27010107.LOG.
std::string name(int n) {
  char text[16];
  std::snprintf(text, sizeof text, "270101%02d.LOG", n);
  return text;
}

// Both ends are included; numbers(0, 99) is a full day of a hundred logs.
std::vector<std::string> numbers(int from, int to) {
  std::vector<std::string> names;
  for (int n = from; n <= to; ++n) names.push_back(name(n));
  return names;
}

// Each call starts a fresh day at -1 and counts the entries in the order given, so nothing carries
// over between cases.
int next(const std::vector<std::string>& directory) {
  logday day{-1, {}};
  for (const std::string& entry : directory) countlog(day, entry.c_str());
  return nextlog(day);
}

struct Numbering {
  const char* what;
  std::vector<std::string> directory;
  int expected;
};

TEST(LogNumbering, NextNumberFromTheDirectory) {
  std::vector<std::string> all = numbers(0, 99);
  std::vector<std::string> gap = numbers(0, 99);
  gap.erase(gap.begin() + 42);
  std::vector<std::string> nozero = numbers(1, 99);
  // The highest number counts, not the last one listed: 0, 7, 3 gives 8. A 99 does not count as
  // the highest, so 0, 1, 99, 2 gives 3. Once 99 is reached a gap is used, and a full hundred
  // gives -1.
  const Numbering cases[] = {
      {"none", {}, 0},
      {"00 and 01", {name(0), name(1)}, 2},
      {"00, 07, 03 in that order", {name(0), name(7), name(3)}, 8},
      {"07 first", {name(7), name(0), name(3)}, 8},
      {"only 99", {name(99)}, 1},
      {"99 and the first ones", {name(0), name(1), name(99), name(2)}, 3},
      {"98 is the highest", numbers(0, 98), 99},
      {"letters after the date", {"270101AB.LOG"}, 1},
      {"lower case", {"27010105.log"}, 6},
      {"six characters before the point", {"270101.LOG"}, 1},
      {"one digit", {"2701017.LOG"}, 8},
      {"a digit then a letter", {"2701014X.LOG"}, 5},
      {"all hundred but 42", gap, 42},
      {"all hundred but 00", nozero, 0},
      {"all hundred", all, -1},
  };
  for (const Numbering& c : cases) EXPECT_EQ(next(c.directory), c.expected) << c.what;
}

// A name that reads as a number without being its file does not hold that number.
TEST(LogNumbering, ShortNamesDoNotTakeTheirNumber) {
  std::vector<std::string> directory = numbers(2, 99);
  // This name reads as 1 but is not 27010101.LOG, so 1 is still free.
  directory.push_back("2701011.LOG");
  EXPECT_EQ(next(directory), 1);
  directory.push_back(name(1));
  directory.push_back("270101.LOG");
  EXPECT_EQ(next(directory), 0);
}

}  // namespace
