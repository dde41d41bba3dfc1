// Push-to-talk: what MORVANTI_PTT says keys the rig, a COM port's DTR keying the station's
// keyer, and the serial port that keys with one of its modem lines.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/rig/ptt.h"

namespace {

using pc::host::PttSetting;
using Kind = PttSetting::Kind;

// The defaults are expectations too: a field that a form does not use must come back empty or
// zero, so a serial setting with a model number would fail.
struct SettingCase {
  const char* text;
  Kind kind;
  const char* device = "";
  bool rts = false;
  const char* host = "";
  int port = 0;
  int model = 0;
  int baud = 0;
  int gpio = 0;
};

TEST(PttSetting, EveryFormAndItsDefaults) {
  const char* by_path = "/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0";
  const SettingCase cases[] = {
      {"", Kind::none},
      {"/dev/ttyUSB1", Kind::serial, "/dev/ttyUSB1"},
      {"/dev/ttyUSB1:dtr", Kind::serial, "/dev/ttyUSB1"},
      {"/dev/ttyUSB1:RTS", Kind::serial, "/dev/ttyUSB1", true},
      // Only a last ":dtr" or ":rts" chooses the line; other colons belong to the path.
      {by_path, Kind::serial, by_path},
      {"/dev/ttyUSB1:rts:dtr", Kind::serial, "/dev/ttyUSB1:rts"},
      {"rigctld", Kind::rigctld, "", false, "localhost", 4532},
      {"rigctld:", Kind::rigctld, "", false, "localhost", 4532},
      {"rigctld:shack.local", Kind::rigctld, "", false, "shack.local", 4532},
      {"rigctld:127.0.0.1:4600", Kind::rigctld, "", false, "127.0.0.1", 4600},
      {"hamlib:3073:/dev/ttyUSB0", Kind::hamlib, "/dev/ttyUSB0", false, "", 0, 3073},
      {"hamlib:3073:/dev/ttyUSB0:19200", Kind::hamlib, "/dev/ttyUSB0", false, "", 0, 3073, 19200},
      {"hamlib:1035:/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0:38400", Kind::hamlib,
       by_path, false, "", 0, 1035, 38400},
      // A rig on the network keeps its port: it is no speed.
      {"hamlib:2:localhost:4532", Kind::hamlib, "localhost:4532", false, "", 0, 2},
      {"cm108", Kind::cm108, "/dev/hidraw0", false, "", 0, 0, 0, 3},
      {"cm108:/dev/hidraw2", Kind::cm108, "/dev/hidraw2", false, "", 0, 0, 0, 3},
      {"cm108:/dev/hidraw2:4", Kind::cm108, "/dev/hidraw2", false, "", 0, 0, 0, 4},
  };
  for (const SettingCase& c : cases) {
    PttSetting setting;
    std::string problem;
    ASSERT_TRUE(pc::host::parse_ptt_setting(c.text, setting, problem)) << c.text << ": " << problem;
    EXPECT_EQ(problem, "") << c.text;
    EXPECT_EQ(setting.kind, c.kind) << c.text;
    EXPECT_EQ(setting.device, c.device) << c.text;
    EXPECT_EQ(setting.rts, c.rts) << c.text;
    EXPECT_EQ(setting.host, c.host) << c.text;
    EXPECT_EQ(setting.port, c.port) << c.text;
    EXPECT_EQ(setting.model, c.model) << c.text;
    EXPECT_EQ(setting.baud, c.baud) << c.text;
    EXPECT_EQ(setting.gpio, c.gpio) << c.text;
    // Its full name reads back as the same setting.
    PttSetting again;
    EXPECT_TRUE(pc::host::parse_ptt_setting(setting.text.c_str(), again, problem)) << c.text;
    EXPECT_EQ(again, setting) << c.text;
  }
  PttSetting setting;
  std::string problem;
  EXPECT_TRUE(pc::host::parse_ptt_setting(nullptr, setting, problem));
  EXPECT_EQ(setting.kind, Kind::none);
}

TEST(PttSetting, NonsenseKeysNothingAndIsNamed) {
  // Near misses of the accepted forms: an empty device or host, a missing part, a word where a
  // number belongs, or a number out of range. Port 70000 is above 65535, and zero is refused as
  // port, model, speed and pin alike.
  for (const char* text : {":rts", "rigctld::4532", "rigctld:host:0", "rigctld:host:70000",
                           "rigctld:host:port", "hamlib", "hamlib:", "hamlib:ic7300:/dev/ttyUSB0",
                           "hamlib:3073", "hamlib:3073:", "hamlib:0:/dev/ttyUSB0",
                           "hamlib:3073:/dev/ttyUSB0:0", "cm108:/dev/hidraw0:0",
                           "cm108:/dev/hidraw0:9", "cm108::3"}) {
    PttSetting setting;
    // Starts from a kind other than none, so the check below proves that a refused text resets it.
    setting.kind = Kind::serial;
    std::string problem;
    EXPECT_FALSE(pc::host::parse_ptt_setting(text, setting, problem)) << text;
    EXPECT_EQ(setting.kind, Kind::none) << text;
    EXPECT_EQ(problem, std::string("MORVANTI_PTT=") + text +
                           " is not understood; the rig is not keyed.");
  }
}

// A keyer that records what it was asked.
struct RecordingKeyer final : pc::host::Keyer {
  // Holds one entry for each time the base class really switches the rig, not for each request of
  // a port.
  std::vector<bool> keyings;
  int told = 0;
  void tell_operator() override { ++told; }

 protected:
  void set_keyed(bool on) override { keyings.push_back(on); }
};

// A COM port's own far end.
struct PortLine final : pc::Line {
  // Each call is kept in order with both levels, so a test can tell whether the wrapper passed on
  // calls that changed nothing for the rig.
  std::vector<std::pair<bool, bool>> modem_lines;
  std::vector<std::uint8_t> sent;
  // Set to false by a test to play a device that has gone away.
  bool there = true;
  void send(std::uint8_t character) override { sent.push_back(character); }
  void configure(const pc::LineSettings&) override {}
  void set_modem_lines(bool dtr, bool rts) override { modem_lines.push_back({dtr, rts}); }
  bool receive(std::uint8_t& character) override {
    // There is a character at every call, so a port that receives nothing cannot be reading from
    // this line.
    character = 'x';
    return true;
  }
  bool present() const override { return there; }
};

TEST(KeyedLine, DtrOfAnyPortKeysTheRigUntilTheLastDropsIt) {
  // Declared before the ports, and so destroyed after them: a port still uses the keyer when it is
  // closed.
  RecordingKeyer keyer;
  auto own = std::make_unique<PortLine>();
  // Taken before ownership moves into the keyed line; it is valid only as long as com1 lives.
  PortLine* far_end = own.get();
  auto com1 = pc::host::keyed_line(0, std::move(own), keyer);
  auto com2 = pc::host::keyed_line(1, nullptr, keyer);

  // Com1 raises DTR and the rig is keyed. Com2 joins, so com1 dropping out changes nothing, and
  // com1's RTS alone does not count. Only com2's drop leaves no port holding the rig, which gives
  // one true and one false from five calls.
  com1->set_modem_lines(true, false);
  com1->send('A');
  com2->set_modem_lines(true, true);  // already keyed
  com1->set_modem_lines(false, false);
  com1->set_modem_lines(false, true);  // already unkeyed by com1
  com2->set_modem_lines(false, false);
  EXPECT_EQ(keyer.keyings, (std::vector<bool>{true, false}));
  // The port's own far end gets everything as before.
  EXPECT_EQ(far_end->modem_lines,
            (std::vector<std::pair<bool, bool>>{{true, false}, {false, false}, {false, true}}));
  EXPECT_EQ(far_end->sent, (std::vector<std::uint8_t>{'A'}));
  std::uint8_t character = 0;
  EXPECT_TRUE(com1->receive(character));
  EXPECT_EQ(character, 'x');
  // A port without a device of its own carries nothing, and is there.
  EXPECT_FALSE(com2->receive(character));
  EXPECT_TRUE(com2->present());
  EXPECT_EQ(keyer.told, 2);
  // What stands behind each port, for those that look for the built-in unit.
  EXPECT_EQ(pc::host::own_line(com1.get()), far_end);
  EXPECT_EQ(pc::host::own_line(com2.get()), nullptr);
  EXPECT_EQ(pc::host::own_line(far_end), far_end);
}

TEST(KeyedLine, APortThatGoesOrIsClosedTakesItsDtrWithIt) {
  RecordingKeyer keyer;
  auto own = std::make_unique<PortLine>();
  PortLine* far_end = own.get();
  auto com1 = pc::host::keyed_line(0, std::move(own), keyer);
  com1->set_modem_lines(true, false);
  far_end->there = false;
  // Asking whether the port is present is what finds the loss and unkeys the rig; no call to
  // set_modem_lines comes in between.
  EXPECT_FALSE(com1->present());
  EXPECT_EQ(keyer.keyings, (std::vector<bool>{true, false}));

  auto com3 = pc::host::keyed_line(2, nullptr, keyer);
  // This records a new true only because com1 has given up its hold; had it still counted, the rig
  // would be keyed already and nothing would be recorded.
  com3->set_modem_lines(true, false);
  // Destroying the line with DTR still up must release the rig as well.
  com3.reset();
  EXPECT_EQ(keyer.keyings, (std::vector<bool>{true, false, true, false}));
}

// The operator is told of the setting in full: "rigctld:" is named as the rigctld it reaches.
TEST(PttSetting, IsNamedWithItsDefaults) {
  const std::pair<const char*, const char*> names[] = {
      {"rigctld", "rigctld:localhost:4532"},
      {"rigctld:", "rigctld:localhost:4532"},
      {"rigctld:shack", "rigctld:shack:4532"},
      {"rigctld:127.0.0.1:4600", "rigctld:127.0.0.1:4600"},
      {"hamlib:1035:/dev/ttyUSB0:9600", "hamlib:1035:/dev/ttyUSB0:9600"},
      {"cm108:", "cm108:/dev/hidraw0:3"},
      {"/dev/ttyUSB0", "/dev/ttyUSB0:dtr"},
      {"/dev/ttyUSB0:RTS", "/dev/ttyUSB0:rts"},
      {"/dev/ttyUSB0:rts:dtr", "/dev/ttyUSB0:rts:dtr"},
  };
  for (const auto& [text, name] : names) {
    PttSetting setting;
    std::string problem;
    ASSERT_TRUE(pc::host::parse_ptt_setting(text, setting, problem)) << text;
    EXPECT_EQ(setting.text, name) << text;
  }
}

// The PTT port as the serial keyer opens it: only its modem lines matter.
struct PttPort final : pc::Line {
  // Shared, because the port itself moves into the keyer and the test still has to read the record
  // afterwards.
  std::shared_ptr<std::vector<std::pair<bool, bool>>> lines =
      std::make_shared<std::vector<std::pair<bool, bool>>>();
  void send(std::uint8_t) override {}
  void configure(const pc::LineSettings&) override {}
  void set_modem_lines(bool dtr, bool rts) override { lines->push_back({dtr, rts}); }
  bool receive(std::uint8_t&) override { return false; }
};

TEST(SerialKeyer, KeysWithDtrOrRts) {
  for (bool rts : {false, true}) {
    PttSetting setting;
    setting.kind = Kind::serial;
    setting.device = "/dev/ttyPTT";
    setting.rts = rts;
    auto port = std::make_unique<PttPort>();
    // Copied before the opener gives the port away; after that, port is null.
    auto lines = port->lines;
    std::string notice;
    auto keyer = pc::host::serial_keyer(setting, notice,
                                        [&port](std::string&) -> std::unique_ptr<pc::Line> {
                                          // Can hand out the port only once, so the keyer has to
                                          // keep it for both key calls.
                                          return std::move(port);
                                        });
    EXPECT_EQ(notice, "");
    keyer->key(0, true);
    keyer->key(0, false);
    using Lines = std::vector<std::pair<bool, bool>>;
    // The whole record is compared, so the line that was not chosen must stay low and opening the
    // port must add no entry of its own.
    EXPECT_EQ(*lines, rts ? (Lines{{false, true}, {false, false}})
                          : (Lines{{true, false}, {false, false}}))
        << (rts ? "rts" : "dtr");
  }
}

TEST(SerialKeyer, APortThatCannotBeHadIsNamedAndTriedAgainAtTheNextKeying) {
  PttSetting setting;
  setting.kind = Kind::serial;
  setting.device = "/dev/ttyPTT";
  // Counts the calls of the opener, each of which fails with the same reason.
  int tries = 0;
  std::string notice;
  auto keyer = pc::host::serial_keyer(setting, notice,
                                      [&tries](std::string& problem) -> std::unique_ptr<pc::Line> {
                                        ++tries;
                                        problem = "no such device";
                                        return nullptr;
                                      });
  // The first try is made while the keyer is being created, so the operator learns of the device
  // and the opener's reason before any keying.
  EXPECT_EQ(notice,
            "MORVANTI_PTT /dev/ttyPTT cannot be used (no such device); the rig is not keyed.");
  keyer->key(0, true);
  keyer->key(0, false);
  keyer->key(0, true);
  // One try at creation and one for each of the two keyings; unkeying needs no port and makes
  // none.
  EXPECT_EQ(tries, 3);
}

// A port without modem lines (a pseudo-terminal) would take the keying silently and key
// nothing: it is refused, and so named at start and at each keying as a port that cannot be
// had.
TEST(SerialKeyer, APortWithoutModemLinesIsNamedAtStartAndAtEachKeying) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  std::string device = ptsname(master);
  PttSetting setting;
  std::string problem;
  ASSERT_TRUE(pc::host::parse_ptt_setting((device + ":rts").c_str(), setting, problem));
  std::string notice;
  auto keyer = pc::host::serial_keyer(setting, notice);
  EXPECT_EQ(notice, "MORVANTI_PTT " + device +
                        " cannot be used (it has no DTR or RTS line); the rig is not keyed.");
  keyer->key(0, true);  // opened again, and refused again
  keyer->key(0, false);
  close(master);
}

}  // namespace
