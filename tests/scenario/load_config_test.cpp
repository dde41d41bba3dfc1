// The settings file: its line rules, what the status row and the message row show, and the
// port opened with the settings read.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/pc/edge.h"
#include "rtty/rtty.h"
#include "support/station.h"

namespace {

using test::Station;
using test::StationOptions;
using namespace std::chrono_literals;

// The station's edge with one thing added: what the message row showed, and where the cursor
// stood, while the program waited a second; load_config erases the message after that wait.
class WatchingEdge final : public pc::Edge {
 public:
  struct Seen {
    std::string text;
    std::string colours;
    int column, row;
  };
  explicit WatchingEdge(pc::sim::SimEdge& inner) : inner_(inner) {}

  std::uint64_t now_us() override { return inner_.now_us(); }
  std::int64_t utc_seconds() override { return inner_.utc_seconds(); }
  pc::Date local_date() override { return inner_.local_date(); }
  void sleep_until(std::uint64_t time_us) override {
    if (time_us == inner_.now_us() + 1'000'000) {
      test::Screen screen;
      seen.push_back({screen.text(25, 1, 79), screen.colours(25, 1, 79), screen.cursor_column(),
                      screen.cursor_row()});
    }
    inner_.sleep_until(time_us);
  }
  bool take_key(std::uint16_t& code) override { return inner_.take_key(code); }
  void idle_until(std::uint64_t deadline_us) override { inner_.idle_until(deadline_us); }
  void wait_for_key() override { inner_.wait_for_key(); }
  void poll_tick() override { inner_.poll_tick(); }
  void show(const pc::Console& console) override { inner_.show(console); }
  void bell() override { inner_.bell(); }
  [[noreturn]] void leave(int code) override { inner_.leave(code); }

  std::vector<Seen> seen;

 private:
  pc::sim::SimEdge& inner_;
};

StationOptions withowncall(StationOptions options) {
  options.files.push_back({"MORVANTI.CFG", "CALL:JA1ZZZ\n"});
  return options;
}

// A started station whose one-second waits are watched. Its own call comes from the usual
// settings file, so start-up asks for nothing and leaves row 25 erased in black.
struct WatchedStation {
  Station s;
  WatchingEdge watch{s.edge()};
  explicit WatchedStation(StationOptions options = {}) : s(withowncall(std::move(options))) {
    pc::power_on(watch);
    s.start();
  }
  // What the message row showed during load_config(path).
  WatchingEdge::Seen load(const char* path) {
    watch.seen.clear();
    load_config(path);
    EXPECT_EQ(watch.seen.size(), 1u) << path;
    return watch.seen.empty() ? WatchingEdge::Seen{} : watch.seen.back();
  }
};

void writefile(const std::string& name, const std::string& contents) {
  std::filesystem::path path(name);
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << contents;
}

// Every settings choice by its text and the three own records, by their file keys.
using Settings = std::map<std::string, std::string>;
Settings settings() {
  Settings now;
  for (const configentry& entry : config) now[entry.key] = entry.item[entry.condx];
  for (int r : {MYCALL, MYQTH, MYNAME}) now[info[r].key] = info[r].buff;
  return now;
}

// Row 25 as the operator sees a message standing at a column in a colour, black elsewhere.
std::string messagerow(int column, const std::string& message) {
  std::string row = std::string(column - 1, ' ') + message;
  return row + std::string(79 - row.size(), ' ');
}
std::string messagecolours(int column, const std::string& message, int colour) {
  std::string runs = column > 1 ? "0/0*" + std::to_string(column - 1) + " " : "";
  runs += std::to_string(colour) + "/0*" + std::to_string(message.size());
  int after = 79 - (column - 1) - static_cast<int>(message.size());
  return after > 0 ? runs + " 0/0*" + std::to_string(after) : runs;
}

TEST(LoadConfigRules, EachLineAloneInAFile) {
  const std::string name26(26, 'n');
  struct Case {
    std::string line;
    const char* key;  // what the line changes, or nullptr for nothing
    std::string after;
  } cases[] = {
      {"SPEED:45", nullptr, ""},  // the choice is "45 " with its blank
      {"SPEED:45 ", "SPEED", "45 "},
      {"SPEED: 75 baud", "SPEED", "75 "},
      {"ADP:15", "ADP", "15"},  // "5" occurs too, and the later choice wins
      {"ADP:5", "ADP", "5"},
      {"UOS:OFF", "UOS", "OFF"},
      {"PORT:7", nullptr, ""},
      {"uos:on", nullptr, ""},
      {"UOS:ON DIDDLE:OFF", "UOS", "ON"},
      {"UOS ON", nullptr, ""},
      {"FUNC = AFSK", nullptr, ""},
      {"Mode FUNC:AFSK", "FUNC", "AFSK"},
      {"::SPEED:56 ", "SPEED", "56 "},
      {"CALL: JA1ZZZ", "CALL", " JA1ZZZ"},
      {"CALL::JA1ZZZ", "CALL", ":JA1ZZZ"},
      {"QTH:Tokyo:Japan", "QTH", "Tokyo:Japan"},
      {"NAME:", "NAME", ""},
      {"NAME:" + name26, "NAME", name26},
      {"NAME:" + name26 + "n", nullptr, ""},
      // The first key of the line takes its value, even when it stands in the value.
      {"NAME:KOSUKE", nullptr, ""},
      {"NAME:KOSONO", "KOS", "ON"},
      {"QTH:CALLAO", "CALL", "CALLAO"},
      {"NAME:QTH-san", "QTH", "QTH-san"},
      // At most 254 characters are read at a time; the rest is a line of its own.
      {std::string(254, 'x') + "SPEED:75 ", "SPEED", "75 "},
      {std::string(253, 'x') + "SPEED:75 ", nullptr, ""},
  };

  Station s;
  s.start();
  // Every case runs from the first and from the last choices, so that "nothing" is seen to
  // leave each setting alone whatever it was.
  for (bool last : {false, true}) {
    for (const Case& c : cases) {
      for (configentry& entry : config) {
        entry.condx = static_cast<std::int16_t>(last ? entry.num - 1 : 0);
      }
      for (int r : {MYCALL, MYQTH, MYNAME}) std::strcpy(info[r].buff, "old");
      Settings expected = settings();
      if (c.key != nullptr) expected[c.key] = c.after;

      writefile("RULES.CFG", c.line + "\n");
      load_config("RULES.CFG");
      EXPECT_EQ(settings(), expected) << c.line << (last ? " (from the last choices)" : "");
    }
  }
}

TEST(LoadConfig, ReadsAWholeFileWithAnyLineEnds) {
  Station s{{.files = {{"STATION.CFG",
                        "FUNC:AFSK\r\nSHIFT:850\r\nSPEED:56 \r\nUOS:OFF\r\nDIDDLE:OFF\r\n"
                        "ADC:ON\r\nADP:20\r\nKOS:ON\r\nACR:OFF\r\nACP:60\r\nPORT:2\r\n"
                        "; own station\nCALL:JA1\rZZZ\r\nQTH:Tokyo\nNAME:Taro Yamada"}}}};
  s.start();
  load_config("STATION.CFG");
  EXPECT_EQ(settings(), (Settings{{"FUNC", "AFSK"},
                                  {"SHIFT", "850"},
                                  {"SPEED", "56 "},
                                  {"UOS", "OFF"},
                                  {"DIDDLE", "OFF"},
                                  {"ADC", "ON"},
                                  {"ADP", "20"},
                                  {"KOS", "ON"},
                                  {"ACR", "OFF"},
                                  {"ACP", "60"},
                                  {"PORT", "2"},
                                  {"CALL", "JA1ZZZ"},
                                  {"QTH", "Tokyo"},
                                  {"NAME", "Taro Yamada"}}));
  // The second port is opened at 56 baud.
  ASSERT_FALSE(s.line(1).configurations().empty());
  EXPECT_EQ(s.line(1).configurations().back().divisor, 115200u / 56);
}

TEST(LoadConfig, FoundFileRedrawsTheStatusRow) {
  Station s{{.files = {{"STATION.CFG",
                        "SPEED:75 \nUOS:OFF\nDIDDLE:OFF\nADC:ON\nACR:OFF\nKOS:ON\n"}}}};
  s.start();
  load_config("STATION.CFG");
  EXPECT_EQ(s.screen().text(23),
            "│ CNDX:RX    BAUD:75    UOS:OFF   DDL:OFF   ADC:ON     ACR:OFF   KOS:ON  │ LTR │");
  EXPECT_EQ(s.screen().colours(23),
            "15/0*7 10/0*2 15/0*9 10/0*3 15/0*7 12/0*3 15/0*7 12/0*3 15/0*7 10/0*3 15/0*8 "
            "12/0*3 15/0*7 10/0*3 15/0*8");
}

// The receive window's rows as one text, each row without its trailing blanks.
std::string window_text(Station& s) {
  std::string text;
  for (int row = 2; row <= 19; ++row) {
    std::string line = s.screen().text(row, 3, 78);
    line.erase(line.find_last_not_of(' ') + 1);
    if (!line.empty()) text += line + "|";
  }
  return text;
}

// A value that is none of its setting's choices keeps the choice in force, and start-up says
// so once in the receive window; a later line of the setting that is taken says nothing.
TEST(LoadConfig, ValuesThatAreNoneOfTheirChoicesAreToldOnceAtStart) {
  Station s{{.files = {{"MORVANTI.CFG",
                        "CALL:JA1ZZZ\nSPEED:75\nUOS:YES\nADP:12\nACP:62\nSHIFT:500\n"
                        "SHIFT:425\nKOS:OFF\nADC:maybe\nADC:ON\nPORT:\n"}}}};
  s.start();
  EXPECT_EQ(window_text(s),
            "SPEED: 75 is none of 45, 50, 56, 75 (write a blank after the number); 45|"
            "taken.|"
            "UOS: YES is none of OFF, ON; ON taken.|"
            "ADP: 12 is none of 5, 10, 15, 20; 15 taken.|"
            "ACP: 62 is none of 45, 50, 55, 60, 65; 50 taken.|");
  EXPECT_EQ(s.screen().fg(3, 2), 12);
  EXPECT_EQ(std::string(choicetext(SPEED)), "45 ");
  EXPECT_EQ(std::string(choicetext(SHIFT)), "425");
  EXPECT_EQ(std::string(choicetext(ADC)), "ON");
  // Received text goes on below.
  EXPECT_EQ(s.screen().cursor_row(), 2 + 5);
  EXPECT_EQ(s.screen().cursor_column(), 3);
}

TEST(LoadConfig, WithoutAFileKeepsEverythingAndOpensThePortAgain) {
  Station s;
  s.start();
  Settings before = settings();
  std::string status = s.screen().colours(23);
  std::size_t openings = s.line(0).configurations().size();

  load_config("NOPE*.CFG");
  EXPECT_EQ(settings(), before);
  EXPECT_EQ(s.screen().colours(23), status);  // not redrawn: "45" stays two cells wide
  ASSERT_EQ(s.line(0).configurations().size(), openings + 1);
  EXPECT_EQ(s.line(0).configurations().back().divisor, 115200u / 45);
}

TEST(LoadConfig, FileThatCannotBeOpened) {
  WatchedStation w{{.files = {{"STATION.CFG", "SPEED:75 \nNAME:Taro\n"}}}};
  // Every file of the pool open: the file is found but cannot be opened.
  std::vector<pc::TextFile*> held;
  for (int i = 0; i < 16; ++i) {
    pc::TextFile* f = pc::open_text(("HOLD" + std::to_string(i)).c_str(), "w");
    if (f == nullptr) break;
    held.push_back(f);
  }
  config[UOS].condx = 0;

  WatchingEdge::Seen seen = w.load("STATION.CFG");
  for (pc::TextFile* f : held) pc::close_text(f);

  const std::string message = "Configuration 'STATION.CFG' could not be read.";
  EXPECT_EQ(seen.text, messagerow(17, message));
  EXPECT_EQ(seen.colours, messagecolours(17, message, 12));
  EXPECT_EQ(std::string(choicetext(SPEED)), "45 ");
  EXPECT_EQ(std::string(info[MYNAME].buff), "");
  // The status row is redrawn all the same.
  EXPECT_EQ(w.s.screen().text(23, 14, 31), "BAUD:45    UOS:OFF");
}

TEST(LoadConfigMessage, WhatRow25ShowsForASecond) {
  // The cases share the program's tables, so each starts from their load-time values.
  const auto builtinconfig = std::to_array(config);
  const auto builtininfo = std::to_array(info);
  const std::string name26 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  struct Case {
    std::vector<std::pair<std::string, std::string>> files;
    std::string path;
    std::string message;
    int colour;
  } cases[] = {
      {{{"STATION.CFG", "NAME:Taro\n"}},
       "STATION.CFG",
       "Hi Taro, Configuration 'STATION.CFG' was successfuly loaded.",
       7},
      {{{"STATION.CFG", "CALL:JA1ZZZ\n"}},
       "station.cfg",
       "Hi , Configuration 'station.cfg' was successfuly loaded.",
       7},
      // A pattern reads the first match, and the message names the pattern.
      {{{"RULES.CFG", "NAME:Taro\n"}},
       "R?LES.*",
       "Hi Taro, Configuration 'R?LES.*' was successfuly loaded.",
       7},
      // The file is opened in the directory that the path names, whatever its case.
      {{{"conf/station.cfg", "NAME:Taro\n"}},
       "CONF/STATION.CFG",
       "Hi Taro, Configuration 'CONF/STATION.CFG' was successfuly loaded.",
       7},
      {{}, "NOPE*.CFG", "Configuration 'NOPE*.CFG' was not found.", 12},
      // 79 characters fit; 80 or more keep the path's start and end around "...".
      {{}, std::string(44, 'a') + ".CFG",
       "Configuration '" + std::string(44, 'a') + ".CFG' was not found.", 12},
      {{}, std::string(45, 'a') + ".CFG",
       "Configuration '" + std::string(23, 'a') + "..." + std::string(18, 'a') +
           ".CFG' was not found.",
       12},
      {{},
       "/home/operator/radio/settings/for/the/contest/station/at/the/club/MORVANTI.CFG",
       "Configuration '/home/operator/radio/se.../the/club/MORVANTI.CFG' was not found.",
       12},
      {{{"clubstation/settings/MORVANTI.CFG", "NAME:" + name26 + "\n"}},
       "clubstation/settings/MORVANTI.CFG",
       "Hi " + name26 + ", Configuration 'clu...FG' was successfuly loaded.",
       7},
  };
  for (const Case& c : cases) {
    std::copy(builtinconfig.begin(), builtinconfig.end(), config);
    std::copy(builtininfo.begin(), builtininfo.end(), info);
    WatchedStation w;
    for (const auto& [name, contents] : c.files) writefile(name, contents);
    WatchingEdge::Seen seen = w.load(c.path.c_str());
    int column = std::max(1, (80 - static_cast<int>(c.message.size())) / 2);
    ASSERT_LE(c.message.size(), 79u) << c.message;
    EXPECT_EQ(seen.text, messagerow(column, c.message)) << c.path;
    EXPECT_EQ(seen.colours, messagecolours(column, c.message, c.colour)) << c.path;
    EXPECT_EQ(seen.column, 3) << c.path;
    EXPECT_EQ(seen.row, 2) << c.path;
  }
}

TEST(LoadConfigMessage, ErasedAfterwardsAndTheReceiveWindowReady) {
  for (const char* path : {"STATION.CFG", "MISSING.CFG"}) {
    Station s{{.files = {{"STATION.CFG", "NAME:Taro\n"}}}};
    s.start();
    test::Duration before = s.now();
    load_config(path);
    EXPECT_EQ(s.now() - before, test::Duration(1s)) << path;
    EXPECT_EQ(s.screen().text(25, 1, 79), std::string(79, ' ')) << path;
    EXPECT_EQ(s.screen().colours(25, 1, 79), "0/0*79") << path;
    EXPECT_EQ(s.screen().cursor_column(), 3) << path;
    EXPECT_EQ(s.screen().cursor_row(), 2) << path;
    pc::print("X");
    EXPECT_EQ(s.screen().code(3, 2), 'X') << path;
    EXPECT_EQ(s.screen().fg(3, 2), 15) << path;
  }
}

TEST(LoadConfig, BinaryGarbageKeepsTheTablesValid) {
  std::string garbage;
  const char* const fragments[] = {"KOS:", "NAME:", "SPEED:", "::", "CALL:", "\n", "PORT:"};
  for (unsigned i = 0; i < 6000; ++i) {
    unsigned char byte = static_cast<unsigned char>(i * 131 + i / 7);
    if (byte != 0x1A) garbage += static_cast<char>(byte);
    if (i % 97 == 0) garbage += fragments[i / 97 % 7];
  }
  Station s{{.files = {{"NOISE.CFG", garbage}}}};
  s.start();
  load_config("NOISE.CFG");
  for (const configentry& entry : config) {
    EXPECT_GE(entry.condx, 0) << entry.key;
    EXPECT_LT(entry.condx, entry.num) << entry.key;
  }
  for (int r : {MYCALL, MYQTH, MYNAME}) EXPECT_LT(std::strlen(info[r].buff), 27u) << info[r].key;
  EXPECT_EQ(s.screen().colours(25, 1, 79), "0/0*79");
}

}  // namespace
