// The sample files shipped in examples/: the settings file reads as its comments say, line by
// line, and every message file goes on the air as the text it is meant to be.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "rtty/rtty.h"
#include "support/station.h"
#include "support/teleprinter.h"

namespace {

using test::Station;
using test::printed;
using namespace std::chrono_literals;
using Codes = std::vector<std::uint8_t>;

// The examples folder of the source tree, found from this file's own place in it.
const std::filesystem::path examples =
    std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "examples";

std::string example(const std::string& name) {
  std::ifstream in(examples / name, std::ios::binary);
  EXPECT_TRUE(in) << "missing example " << (examples / name);
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Every settings choice by its text and the three own records, by their file keys.
using Settings = std::map<std::string, std::string>;
Settings settings() {
  Settings now;
  for (const configentry& entry : config) now[entry.key] = entry.item[entry.condx];
  for (int r : {MYCALL, MYQTH, MYNAME}) now[info[r].key] = info[r].buff;
  return now;
}

// What examples/MORVANTI.CFG says, in the terms of the settings screen.
const Settings expected_settings = {
    {"FUNC", "COMM"}, {"SHIFT", "170"}, {"SPEED", "45 "}, {"UOS", "ON"},     {"DIDDLE", "ON"},
    {"ADC", "ON"},    {"ADP", "10"},    {"KOS", "OFF"},   {"ACR", "ON"},     {"ACP", "60"},
    {"PORT", "1"},    {"CALL", ""},       {"QTH", "Tokyo"}, {"NAME", "Taro"},
};

TEST(Examples, SettingsFileLoadsWithEveryKeyword) {
  // The example holds no call of anyone's, so start-up asks for the operator's own.
  Station s{{.files = {{"MORVANTI.CFG", example("MORVANTI.CFG")}}, .own_call = "7j1aaa"}};
  s.start();
  Settings expected = expected_settings;
  expected["CALL"] = "7J1AAA";
  EXPECT_EQ(settings(), expected);
  EXPECT_EQ(s.screen().text(25, 1, 79), std::string(79, ' '));
  // Every value is one of its choices: start-up has nothing to tell.
  for (int row = 2; row <= 19; ++row) EXPECT_EQ(s.screen().text(row, 3, 78), std::string(76, ' '));
  EXPECT_EQ(s.screen().text(23, 2, 72),
            " CNDX:RX    BAUD:45    UOS:ON    DDL:ON    ADC:ON     ACR:ON    KOS:OFF");
  EXPECT_EQ(mark, 2295);
  EXPECT_EQ(period, 10);
  EXPECT_EQ(crlfpos, 60);
  EXPECT_EQ(weight, 22);
}

// A line of the form KEYWORD:value is meant as a setting, anything else as a comment. Each
// line alone, read over settings that all differ from the example's, changes exactly what it
// is meant to change: a comment that holds a keyword, or a setting line taken by the wrong
// keyword or with a value that selects nothing, shows up here.
TEST(Examples, EachSettingsLineAloneDoesWhatItSays) {
  Station s{{.files = {{"MORVANTI.CFG", example("MORVANTI.CFG")}}}};
  s.start();
  const std::vector<std::string> keys = [] {
    std::vector<std::string> all;
    for (const auto& [key, value] : expected_settings) all.push_back(key);
    return all;
  }();
  std::multiset<std::string> set_lines;
  for (const std::string& line : lines_of(example("MORVANTI.CFG"))) {
    // Every setting moved off the example's value.
    for (configentry& entry : config) {
      while (entry.item[entry.condx] == expected_settings.at(entry.key)) {
        entry.condx = static_cast<std::int16_t>((entry.condx + 1) % entry.num);
      }
    }
    for (int r : {MYCALL, MYQTH, MYNAME}) std::snprintf(info[r].buff, sizeof info[r].buff, "x");
    const Settings before = settings();

    std::ofstream("LINE.CFG", std::ios::binary | std::ios::trunc) << line << "\n";
    load_config("LINE.CFG");
    Settings changed;
    for (const auto& [key, value] : settings()) {
      if (before.at(key) != value) changed[key] = value;
    }

    std::size_t colon = line.find(':');
    std::string meant = colon == std::string::npos ? "" : line.substr(0, colon);
    if (expected_settings.count(meant) == 0) {
      for (const std::string& key : keys) {
        EXPECT_EQ(line.find(key), std::string::npos) << "comment holds " << key << ": " << line;
      }
      EXPECT_TRUE(changed.empty()) << "comment changes settings: " << line;
      continue;
    }
    set_lines.insert(meant);
    EXPECT_EQ(changed, (Settings{{meant, expected_settings.at(meant)}})) << line;
  }
  // Every keyword has its line, and only one.
  for (const std::string& key : keys) EXPECT_EQ(set_lines.count(key), 1u) << key;
}

// ---- message files ------------------------------------------------------------------------

// The text equals the pattern, where a '*' (a character no message can send) stands for any
// one character: the seconds and the last digit of the minute of a time stamp.
bool matches(const std::string& text, const std::string& pattern) {
  if (text.size() != pattern.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (pattern[i] != '*' && pattern[i] != text[i]) return false;
  }
  return true;
}

struct MessageCase {
  int number;
  const char* on_air;  // with the QSO data below, sent at 14:30:00 UTC on 16 March 2024
};

const MessageCase message_cases[] = {
    {0,
     "\r\nK1ABC DE JA1ZZZ\r\nTNX FER THE NICE QSO BOB.\r\n"
     "QSO LOGGED SAT MAR 16 14:3*:** 2024 (UTC)\r\nQSL VIA THE BUREAU. 73 ES CU AGN.\r\n"
     "K1ABC DE JA1ZZZ SK\r\n"},
    {1,
     "\r\nCQ TEST CQ TEST DE JA1ZZZ JA1ZZZ JA1ZZZ\r\nCQ TEST DE JA1ZZZ JA1ZZZ K\r\n"},
    {2, "\r\nK1ABC 579 579 001 001 K1ABC\r\n"},
    {3,
     "\r\nK1ABC DE JA1ZZZ\r\nGOOD DAY BOB, TNX FER THE CALL.\r\nUR RST 579 579 579\r\n"
     "MY NAME IS TARO TARO\r\nQTH IS TOKYO, TOKYO\r\nTIME HERE 143*Z\r\n"
     "SO HW? K1ABC DE JA1ZZZ KN\r\n"},
    {4,
     "\r\nK1ABC DE JA1ZZZ\r\nRIG HERE IS 100 WATTS TO A DIPOLE AT 12 METRES.\r\n"
     "WX IS FINE, TEMP 18 C.\r\nHOW IS THE WEATHER IN BOSTON?\r\nBTU BOB, K1ABC DE JA1ZZZ KN\r\n"},
};

std::string file_name(int number) { return "RTTY" + std::to_string(number) + ".TXT"; }

void PrintTo(const MessageCase& c, std::ostream* out) { *out << file_name(c.number); }

TEST(Examples, EveryMessageFileHasItsCase) {
  std::set<std::string> shipped, covered;
  for (const auto& entry : std::filesystem::directory_iterator(examples)) {
    std::string name = entry.path().filename().string();
    if (name.rfind("RTTY", 0) == 0) shipped.insert(name);
  }
  for (const MessageCase& c : message_cases) covered.insert(file_name(c.number));
  EXPECT_EQ(shipped, covered);
  EXPECT_GE(shipped.size(), 4u);
}

class ExampleMessageFile : public testing::TestWithParam<MessageCase> {};

// Sent with its Alt key while receiving, with the example settings (COMM mode): the codes on
// the line print the expected text, the transmitter is keyed around it and released at its
// end.
TEST_P(ExampleMessageFile, GoesOnTheAirWithTheQsoData) {
  const MessageCase& c = GetParam();
  Station s{{.files = {{"MORVANTI.CFG", example("MORVANTI.CFG")},
                       {file_name(c.number), example(file_name(c.number))}}}};
  s.start();
  const char* his[] = {"K1ABC", "579", "BOB", "BOSTON"};
  for (int r : {HISCALL, RST, HISNAME, HISQTH}) {
    std::snprintf(info[r].buff, sizeof info[r].buff, "%s", his[r]);
  }
  s.edge().set_clock(1710599400 - static_cast<std::int64_t>(s.now().count() / 1'000'000));

  // Alt+1 ... Alt+9 have consecutive scan codes; Alt+0 follows Alt+9.
  s.type({static_cast<std::uint16_t>(c.number == 0 ? KEY_ALT_0
                                                   : KEY_ALT_1 + 0x100 * (c.number - 1))});
  s.run_for(120s);

  std::string on_air = printed(s.line(0).sent_characters());
  EXPECT_TRUE(matches(on_air, c.on_air)) << "sent:     " << testing::PrintToString(on_air)
                                         << "\nexpected: " << testing::PrintToString(c.on_air);
  EXPECT_EQ(s.edge().bells(), 0);  // the file was found
  EXPECT_EQ(transmitting, 0);
  EXPECT_FALSE(s.line(0).dtr());
  bool keyed = false;
  for (const auto& change : s.line(0).modem_changes()) keyed = keyed || change.dtr;
  EXPECT_TRUE(keyed);
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleMessageFile, testing::ValuesIn(message_cases),
                         [](const testing::TestParamInfo<MessageCase>& param) {
                           return "RTTY" + std::to_string(param.param.number);
                         });

}  // namespace
