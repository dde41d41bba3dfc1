// The line input of the message row: which keys it takes, the limit, Backspace, and how it
// ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rtty/rtty.h"
#include "support/keys.h"
#include "support/station.h"

namespace {

using test::key;
using test::keys;
using test::Station;
using namespace std::chrono_literals;

constexpr std::uint16_t BS = test::KEY_BACKSPACE;
constexpr std::uint16_t CR = test::KEY_ENTER;

// One scripted run: typed goes in as key codes, limit is passed on to inptext, and result and text
// are the expected return value and the expected content of textbuff.
struct Entry {
  const char* name;
  int limit;
  std::vector<std::uint16_t> typed;
  int result;
  const char* text;
};

// The left operand is taken by value, so the result of keys() can be extended and returned without
// touching the caller's vector.
std::vector<std::uint16_t> operator+(std::vector<std::uint16_t> a,
                                     const std::vector<std::uint16_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in Entry's namespace;
// without it a failure would print the raw bytes of the struct.
void PrintTo(const Entry& e, std::ostream* out) { *out << e.name; }

class Inptext : public testing::TestWithParam<Entry> {};

TEST_P(Inptext, KeySequences) {
  const Entry& e = GetParam();
  Station s;
  s.type(e.typed);
  int result = 0;
  s.run_operation([&] { result = inptext(2, 25, 10, 5, e.limit, "CALL : ", 15); });
  EXPECT_EQ(result, e.result);
  EXPECT_STREQ(textbuff, e.text);
  EXPECT_EQ(s.screen().text(25, 1, 80), std::string(79, ' ') + " ");  // the prompt is gone
  // Every scripted key must have been consumed, so an input that ended one key too early fails
  // here even if its text is right.
  EXPECT_FALSE(s.edge().keys_left());
}

// The result is 13 for Enter with text, and 27 for Esc or for Enter on an empty line. With limit
// 3, "abcde" becomes ABC, then ABD, then ABE. Modulo 128, 0xE1 (225) is 97, 'a', shown as A, and
// 0xB1 (177) is 49, '1'. The names become test names, so they must be unique and hold no blanks or
// punctuation.
INSTANTIATE_TEST_SUITE_P(
    Keys, Inptext,
    testing::Values(
        Entry{"UpperCased", 14, keys("ja1abc\n"), 13, "JA1ABC"},
        Entry{"OnlyCallSignCharacters", 14, keys("a-b.c?/1 2,@\n"), 13, "ABC/1 2"},
        Entry{"KeysWithoutACharacterChangeNothing", 14,
              std::vector<std::uint16_t>{KEY_F1, KEY_ALT_C, key('k'), KEY_UP, CR}, 13, "K"},
        Entry{"TheCharacterCodeIsTakenModulo128", 14,
              std::vector<std::uint16_t>{0x00E1, 0x00B1, CR}, 13, "A1"},
        Entry{"AtTheLimitACharacterReplacesTheLast", 3, keys("abcde\n"), 13, "ABE"},
        Entry{"BackspaceRemovesTheLast", 14, keys("abc") + std::vector<std::uint16_t>{BS, BS} +
                                                 keys("x\n"), 13, "AX"},
        Entry{"BackspaceAtTheLimit", 3, keys("abc") + std::vector<std::uint16_t>{BS} +
                                            keys("z\n"), 13, "ABZ"},
        Entry{"BackspaceWithNothingTyped", 14, std::vector<std::uint16_t>{BS} + keys("q\n"), 13,
              "Q"},
        Entry{"EscKeepsTheTextButSays27", 14, keys("abc") + std::vector<std::uint16_t>{KEY_ESC},
              27, "ABC"},
        Entry{"EnterWithNothingTyped", 14, std::vector<std::uint16_t>{CR}, 27, ""},
        Entry{"EnterAfterErasingEverything", 14,
              keys("ab") + std::vector<std::uint16_t>{BS, BS, CR}, 27, ""},
        Entry{"CtrlMIsEnter", 14, keys("n") + std::vector<std::uint16_t>{0x320D}, 13, "N"}),
    [](const testing::TestParamInfo<Entry>& info) { return info.param.name; });

// Row 25 each time the input waits for the next key.
std::vector<std::string> rows_seen(Station& s, const std::vector<std::uint16_t>& typed, int limit) {
  std::vector<std::string> seen;
  // Only a row that differs from the last one is stored, so repeated idle calls between two keys
  // leave a single entry.
  s.edge().on_idle = [&] {
    std::string row = s.screen().text(25, 1, 14);
    if (seen.empty() || seen.back() != row) seen.push_back(row);
  };
  // Keys arrive 10 ms apart, the first one after 10 ms, so the empty prompt and each step between
  // keys can be seen.
  for (std::size_t i = 0; i < typed.size(); ++i) s.at(10ms * static_cast<int>(i + 1), typed[i]);
  s.run_operation([&] { inptext(2, 25, 10, 5, limit, "CALL : ", 15); });
  return seen;
}

TEST(InptextScreen, TheMarkFollowsTheTextAndStopsAtTheLimit) {
  Station s;
  std::vector<std::string> seen = rows_seen(s, keys("ab") + std::vector<std::uint16_t>{
                                                                key('c'), key('d'), BS, BS, CR},
                                            3);
  // At the limit D replaces C and the mark stays away; the first Backspace brings it back. Enter
  // adds no row, because the input no longer waits afterwards.
  EXPECT_EQ(seen, (std::vector<std::string>{
                      " CALL : _     ",
                      " CALL : A_    ",
                      " CALL : AB_   ",
                      " CALL : ABC   ",  // full: no mark
                      " CALL : ABD   ",
                      " CALL : AB_   ",
                      " CALL : A_    ",
                  }));
  EXPECT_EQ(s.screen().colours(25, 1, 14), "15/0*14");
}

TEST(InptextScreen, TheCursorIsParkedWhereTheCallerSays) {
  Station s;
  bool looked = false;
  s.edge().on_idle = [&] {
    if (looked) return;
    looked = true;
    EXPECT_EQ(s.screen().cursor_column(), 10);
    EXPECT_EQ(s.screen().cursor_row(), 5);
  };
  s.at(10ms, key('a'));
  s.at(20ms, CR);
  s.run_operation([] { inptext(2, 25, 10, 5, 14, "CALL : ", 12); });
  // Without this the test would pass even if the idle callback, which holds the cursor checks, had
  // never run.
  EXPECT_TRUE(looked);
}

TEST(InptextScreen, WithNoKeyEverComingTheHarnessSaysSo) {
  Station s;
  EXPECT_THROW(inptext(2, 25, 10, 5, 14, "CALL : ", 15), pc::sim::NoKeyScripted);
}

}  // namespace
