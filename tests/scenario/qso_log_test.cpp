// Alt+L: the contact on the QSO row appended to MORVANTI.ADI as one ADIF record, with the
// rig's frequency when a rig tells it, and a second's word on row 25.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "rtty/rtty.h"
#include "support/keys.h"
#include "support/station.h"

namespace {

using test::keys;
using test::Station;
using test::StationOptions;
using namespace std::chrono_literals;

// 2027-01-01 00:00:00 UTC is when a station's clock starts.
const std::string header =
    "MORVANTI RTTY Terminal contact log\r\n"
    "<ADIF_VER:5>3.1.4 <PROGRAMID:8>MORVANTI <PROGRAMVERSION:5>" MORVANTI_VERSION
    " <CREATED_TIMESTAMP:15>20270101 0000";

struct Logging {
  explicit Logging(const std::string& settings = "CALL:JA1ZZZ\nNAME:Taro\nQTH:Tokyo\n",
                   std::vector<std::pair<std::string, std::string>> files = {})
      : s(options(settings, std::move(files))) {
    s.start();
    s.run_for(1s);
    // What row 25 says while the program waits out its second.
    s.edge().on_sleep = [this] {
      std::string row = s.screen().text(25);
      std::size_t from = row.find_first_not_of(' ');
      if (from == std::string::npos) return;
      std::string said = row.substr(from, row.find_last_not_of(' ') - from + 1);
      if (!said_.empty() && said_.back() == said) return;
      said_.push_back(said);
      colour_ = s.screen().fg(static_cast<int>(from) + 1, 25);
      column_ = static_cast<int>(from) + 1;
      cursor_ = {s.screen().cursor_column(), s.screen().cursor_row()};
    };
  }
  static StationOptions options(const std::string& settings,
                                std::vector<std::pair<std::string, std::string>> files) {
    StationOptions o;
    o.files = std::move(files);
    o.files.push_back({"MORVANTI.CFG", settings});
    return o;
  }

  void enter(std::uint16_t key, const std::string& value) {
    s.type({key});
    s.type(keys(value + "\n"));
    s.run_for(500ms);
  }
  void tune(std::int64_t hz, const char* mode) {
    pc::RigTuning tuning{hz, {}};
    std::snprintf(tuning.mode, sizeof tuning.mode, "%s", mode);
    s.edge().set_rig_tuning(tuning);
  }
  // Alt+L, and what row 25 said meanwhile.
  std::string log() {
    said_.clear();
    s.type({KEY_ALT_L});
    s.run_for(1500ms);
    EXPECT_EQ(s.screen().text(25), std::string(80, ' ')) << "row 25 is cleared again";
    return said_.size() == 1 ? said_[0] : "said " + std::to_string(said_.size()) + " things";
  }
  std::string adif() { return s.file("MORVANTI.ADI"); }

  Station s;
  int colour_ = -1;
  int column_ = -1;
  std::pair<int, int> cursor_;  // the cursor's cell while row 25 spoke

 private:
  std::vector<std::string> said_;
};

// The station's clock as HHMMSS, the day being its first.
std::string hhmmss(Station& s) {
  std::int64_t seconds = s.now().count() / 1'000'000;
  EXPECT_LT(seconds, 86'400);
  char time[16];
  std::snprintf(time, sizeof time, "%02d%02d%02d", static_cast<int>(seconds / 3600),
                static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
  return time;
}

// On to a tenth of a second past a whole second, so what follows falls within that second.
void align(Station& s) {
  auto past = s.now() % test::Duration(1s);
  s.run_for(past <= 100ms ? 100ms - past : 1100ms - past);
}

// The record as written: the contact from the call's entry to the press, and the rest from
// the QSO row.
std::string record_at(const std::string& on, const std::string& off, const std::string& fields) {
  return "<CALL:5>K1ABC <QSO_DATE:8>20270101 <TIME_ON:6>" + on + " <TIME_OFF:6>" + off +
         " <MODE:4>RTTY " + fields + "<EOR>\r\n";
}

// The fields of the last record in the file.
std::string last_record(const std::string& file) {
  return file.substr(file.rfind("<CALL:"));
}
std::string field(const std::string& record, const std::string& name) {
  std::size_t tag = record.find("<" + name + ":");
  if (tag == std::string::npos) return "(none)";
  std::size_t value = record.find('>', tag) + 1;
  return record.substr(value, std::stoul(record.substr(tag + name.size() + 2)));
}

TEST(QsoLog, RecordHoldsTheQsoRowTheOwnSettingsTheTimeAndTheRig) {
  Logging l;
  l.enter(KEY_ALT_C, "k1abc");
  std::string on = hhmmss(l.s);  // within the half second of the entry
  l.enter(KEY_ALT_R, "579");
  l.enter(KEY_ALT_N, "john");
  l.enter(KEY_ALT_Q, "boston ma");
  l.tune(14'085'000, "PKTUSB");
  int column = l.s.screen().cursor_column();
  int row = l.s.screen().cursor_row();
  std::string off = hhmmss(l.s);
  ASSERT_NE(on, off);

  EXPECT_EQ(l.log(), "QSO with K1ABC logged.");
  EXPECT_EQ(l.colour_, 7);
  EXPECT_EQ(l.column_, (80 - 22) / 2);
  std::string file = l.adif();
  ASSERT_EQ(file.rfind(header, 0), 0u) << file;
  std::size_t end_of_header = file.find("<EOH>\r\n");
  ASSERT_NE(end_of_header, std::string::npos) << file;
  EXPECT_EQ(file.substr(end_of_header + 7),
            record_at(on, off, "<RST_SENT:3>579 <NAME:4>JOHN <QTH:9>BOSTON MA "
                            "<STATION_CALLSIGN:6>JA1ZZZ <MY_NAME:4>Taro <MY_CITY:5>Tokyo "
                            "<FREQ:9>14.085000 <BAND:3>20m <APP_MORVANTI_RIG_MODE:6>PKTUSB "));
  // The cursor stays in the receive text, and the window goes on where it was.
  EXPECT_EQ(l.cursor_, std::make_pair(column, row));
  EXPECT_EQ(l.s.screen().cursor_column(), column);
  EXPECT_EQ(l.s.screen().cursor_row(), row);
}

TEST(QsoLog, WhatWasNeverEnteredIsLeftOut) {
  // The built-in stand-ins of the QSO row (N/A, OM) are no values; the report of 599 is what
  // the messages send, so it stands.
  Logging l("CALL:JA1ZZZ\n");
  l.enter(KEY_ALT_C, "k1abc");
  std::string said = l.log();
  EXPECT_EQ(said, "QSO with K1ABC logged.");
  std::string file = l.adif();
  std::string record = file.substr(file.find("<EOH>\r\n") + 7);
  EXPECT_EQ(record.substr(record.find("<MODE:4>RTTY ")),
            "<MODE:4>RTTY <RST_SENT:3>599 <STATION_CALLSIGN:6>JA1ZZZ <EOR>\r\n");
}

// The contact begins when the call is entered, or, for a call that stands on the row from an
// earlier contact, with the first transmission; it ends at Alt+L.
TEST(QsoLog, TimeOnIsWhenTheContactBeganTimeOffWhenItIsLogged) {
  Logging l("CALL:JA1ZZZ\nDIDDLE:OFF\n");
  auto over = [&](std::initializer_list<std::uint16_t> keys) {
    for (std::uint16_t key : keys) {
      l.s.type({key});
      l.s.run_for(5s);
    }
  };
  over({KEY_F1, KEY_F1});  // a CQ before any call is on the row begins nothing
  align(l.s);
  std::string on = hhmmss(l.s);
  l.enter(KEY_ALT_C, "k1abc");
  l.s.run_for(10s);
  over({KEY_F1, KEY_F1});  // the answer
  l.s.run_for(60s);
  align(l.s);
  std::string off = hhmmss(l.s);
  l.log();
  std::string record = last_record(l.adif());
  EXPECT_EQ(field(record, "TIME_ON"), on) << record;
  EXPECT_EQ(field(record, "TIME_OFF"), off) << record;
  EXPECT_EQ(field(record, "QSO_DATE"), "20270101") << record;
  EXPECT_EQ(field(record, "QSO_DATE_OFF"), "(none)") << record;

  // The same station worked again later, its call still on the row: from the first keying.
  l.s.run_for(120s);
  align(l.s);
  on = hhmmss(l.s);
  over({KEY_F1, KEY_F1});
  l.s.run_for(50s);
  l.log();
  record = last_record(l.adif());
  EXPECT_EQ(field(record, "TIME_ON"), on) << record;

  // A call entered after a CQ sent with the old call on the row: the entry is the start.
  l.s.run_for(120s);
  over({KEY_F1, KEY_F1});
  align(l.s);
  on = hhmmss(l.s);
  l.enter(KEY_ALT_C, "w1aw");
  l.s.run_for(30s);
  l.log();
  record = last_record(l.adif());
  EXPECT_EQ(field(record, "TIME_ON"), on) << record;
}

// An .adi file holds ASCII: letters with marks go without them, what has no ASCII form is
// left out, the counts count what is written, and the operator is told once.
TEST(QsoLog, ValuesOutsideAsciiAreWrittenInAsciiAndToldOnce) {
  Logging l("CALL:JA1ZZZ\nNAME:J\xc3\xbcrgen \xe2\x80\x99\xc3\x9f\xc5\x82\n"
            "QTH:Z\xc3\xbcrich \xe6\x9d\xb1\xe4\xba\xac\n");
  l.enter(KEY_ALT_C, "k1abc");
  EXPECT_EQ(l.log(), "QSO with K1ABC logged.");
  std::string record = last_record(l.adif());
  EXPECT_NE(record.find("<MY_NAME:11>Jurgen 'ssl <MY_CITY:6>Zurich "), std::string::npos)
      << record;
  auto window = [&] {
    std::string text;
    for (int row = 2; row <= 19; ++row) {
      std::string line = l.s.screen().text(row, 3, 78);
      text += line.substr(0, line.find_last_not_of(' ') + 1) + " ";
    }
    return text;
  };
  EXPECT_NE(window().find("MORVANTI.ADI holds ASCII only: MY_NAME is logged as \"Jurgen 'ssl\", "
                          "MY_CITY as \"Zurich\". "),
            std::string::npos)
      << window();
  EXPECT_EQ(l.s.screen().fg(3, 2), 12);
  l.s.run_for(61s);
  std::string before = window();
  EXPECT_EQ(l.log(), "QSO with K1ABC logged.");
  EXPECT_EQ(window(), before) << "told once a run";

  // Values of code page 932, the console's own, lose their double-byte characters whole.
  Logging sjis("CALL:JA1ZZZ\nQTH:\x93\x8c\x8b\x9e Tokyo \x95\x5c\n");
  sjis.enter(KEY_ALT_C, "k1abc");
  sjis.log();
  EXPECT_NE(last_record(sjis.adif()).find("<MY_CITY:5>Tokyo "), std::string::npos)
      << sjis.adif();
}

struct BandCase {
  std::int64_t hz;
  const char* mode;
  const char* rig_fields;
};

TEST(QsoLog, FrequencyInMegahertzAndItsBand) {
  const BandCase cases[] = {
      {1'838'000, "LSB", "<FREQ:8>1.838000 <BAND:4>160m <APP_MORVANTI_RIG_MODE:3>LSB "},
      {7'045'500, "RTTY", "<FREQ:8>7.045500 <BAND:3>40m <APP_MORVANTI_RIG_MODE:4>RTTY "},
      {14'000'000, "", "<FREQ:9>14.000000 <BAND:3>20m "},
      {28'080'123, "USB", "<FREQ:9>28.080123 <BAND:3>10m <APP_MORVANTI_RIG_MODE:3>USB "},
      {144'000'000, "FM", "<FREQ:10>144.000000 <BAND:2>2m <APP_MORVANTI_RIG_MODE:2>FM "},
      // Off the amateur bands there is no band to name.
      {27'185'000, "AM", "<FREQ:9>27.185000 <APP_MORVANTI_RIG_MODE:2>AM "},
  };
  Logging l("CALL:JA1ZZZ\n");
  l.enter(KEY_ALT_C, "k1abc");
  std::size_t logged = 0;
  for (const BandCase& c : cases) {
    l.tune(c.hz, c.mode);
    l.s.run_for(61s);  // not the same contact again
    ASSERT_EQ(l.log(), "QSO with K1ABC logged.") << c.hz;
    std::string file = l.adif();
    std::size_t record = file.find("<CALL:", logged);
    ASSERT_NE(record, std::string::npos) << c.hz;
    logged = record + 1;
    std::string last = file.substr(record);
    std::size_t rig = last.find("<STATION_CALLSIGN:6>JA1ZZZ ") + 27;
    EXPECT_EQ(last.substr(rig), std::string(c.rig_fields) + "<EOR>\r\n") << c.hz;
  }
}

TEST(QsoLog, TheSameCallWithinAMinuteIsWrittenOnce) {
  Logging l;
  l.enter(KEY_ALT_C, "k1abc");
  EXPECT_EQ(l.log(), "QSO with K1ABC logged.");
  std::string once = l.adif();
  l.s.run_for(50s);
  EXPECT_EQ(l.log(), "QSO with K1ABC is logged already.");
  EXPECT_EQ(l.colour_, 7);
  EXPECT_EQ(l.adif(), once);
  // Another call is another contact.
  l.enter(KEY_ALT_C, "w1aw");
  EXPECT_EQ(l.log(), "QSO with W1AW logged.");
  EXPECT_NE(l.adif().find("<CALL:4>W1AW "), std::string::npos);
  // The same call a minute later is a new contact.
  l.enter(KEY_ALT_C, "k1abc");
  l.s.run_for(60s);
  EXPECT_EQ(l.log(), "QSO with K1ABC logged.");
  std::string file = l.adif();
  EXPECT_EQ(file.find(header), 0u);
  EXPECT_EQ(file.find("MORVANTI RTTY", 1), std::string::npos) << "one header";
  std::size_t first = file.find("<CALL:5>K1ABC ");
  EXPECT_NE(file.find("<CALL:5>K1ABC ", first + 1), std::string::npos);
}

TEST(QsoLog, AnExistingLogIsAppendedToWithoutAHeader) {
  // A logging program may have written it, under any case of the name.
  const std::string earlier = "Mine\r\n<EOH>\r\n<CALL:4>W1AW <EOR>\r\n";
  Logging l("CALL:JA1ZZZ\n", {{"morvanti.adi", earlier}});
  l.enter(KEY_ALT_C, "k1abc");
  EXPECT_EQ(l.log(), "QSO with K1ABC logged.");
  std::string file = l.s.file("morvanti.adi");
  EXPECT_EQ(file.substr(0, earlier.size()), earlier);
  EXPECT_EQ(file.find("<CALL:5>K1ABC "), earlier.size());
  EXPECT_FALSE(std::filesystem::exists(l.s.directory() + "/MORVANTI.ADI"));
}

TEST(QsoLog, AWriteErrorIsRedAndTheContactIsLoggedOnceItCanBe) {
  Logging l;
  std::filesystem::create_directory(l.s.directory() + "/MORVANTI.ADI");
  l.enter(KEY_ALT_C, "k1abc");
  EXPECT_EQ(l.log(), "QSO with K1ABC not logged: MORVANTI.ADI cannot be written.");
  EXPECT_EQ(l.colour_, 12);
  std::filesystem::remove(l.s.directory() + "/MORVANTI.ADI");
  // Nothing was written, so nothing counts as logged.
  EXPECT_EQ(l.log(), "QSO with K1ABC logged.");
  EXPECT_NE(l.adif().find("<CALL:5>K1ABC "), std::string::npos);
}

TEST(QsoLog, NoCallNoRecordAndNothingWhileTransmitting) {
  Logging l;
  EXPECT_EQ(l.log(), "No call to log: enter it with Alt+C.");
  EXPECT_EQ(l.colour_, 12);
  EXPECT_FALSE(std::filesystem::exists(l.s.directory() + "/MORVANTI.ADI"));
  l.enter(KEY_ALT_C, "k1abc");
  l.s.type({KEY_F1});
  l.s.run_for(1s);
  EXPECT_EQ(l.log(), "said 0 things");
  EXPECT_FALSE(std::filesystem::exists(l.s.directory() + "/MORVANTI.ADI"));
}

}  // namespace
