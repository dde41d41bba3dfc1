// The settings screen: every entry with its choices over the receive window, the arrows, and
// what leaving puts in force: the status row, the derived values and the reopened port.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/machine/uart_registers.h"
#include "rtty/rtty.h"
#include "support/keys.h"
#include "support/station.h"

namespace {

using test::key;
using test::Station;
using namespace std::chrono_literals;

constexpr std::uint16_t KEY_LEFT = 0x4B00, KEY_RIGHT = 0x4D00;

// The keys reach the screen 100 ms apart; before each one, and once more before a last key
// that is never read, the rows of the screen are looked at.
std::vector<std::string> run_screen(Station& s, const std::vector<std::uint16_t>& keys,
                                    const std::vector<int>& rows) {
  std::vector<std::string> seen;
  s.edge().on_key_wait = [&] {
    std::string look;
    for (int row : rows) look += s.screen().colours(row, 3, 78) + " | ";
    seen.push_back(look);
  };
  for (std::size_t i = 0; i < keys.size(); ++i) s.at((i + 1) * 100ms, keys[i]);
  s.run_operation(set_config);
  s.edge().on_key_wait = nullptr;
  return seen;
}

TEST(SettingsScreen, OpensWithEveryEntryAndItsChoices) {
  Station s;
  s.start();
  bool seen = false;
  s.edge().on_key_wait = [&] {
    if (seen) return;
    seen = true;
    EXPECT_EQ(s.screen().text(2, 3, 48), "              Transmittion Mode :  COMM   AFSK");
    EXPECT_EQ(s.screen().text(3, 3, 54), "Shift Width (Avairable on AFSK) :  170    425    850");
    EXPECT_EQ(s.screen().text(4, 38, 61), "45     50     56     75 ");
    EXPECT_EQ(s.screen().text(11, 3, 67),
              "                   ACR Position :  45     50     55     60     65");
    EXPECT_EQ(s.screen().text(12, 3, 78),
              "            RS-232C Port Number :  1      2      3      4      5      6     ");
    for (int row = 13; row <= 19; ++row) {
      EXPECT_EQ(s.screen().text(row, 3, 78), std::string(76, ' '));
    }
    // The first row's choice on light red, every other row's on light blue.
    EXPECT_EQ(s.screen().colours(2, 3, 78), "15/0*35 15/12*4 15/0*37");
    EXPECT_EQ(s.screen().colours(4, 3, 78), "15/0*35 15/9*3 15/0*38");
    EXPECT_EQ(s.screen().colours(8, 3, 78), "15/0*49 15/9*2 15/0*25");   // ADP 15
    EXPECT_EQ(s.screen().colours(11, 3, 78), "15/0*42 15/9*2 15/0*32");  // ACP 50
    EXPECT_EQ(s.screen().colours(12, 3, 78), "15/0*35 15/9*1 15/0*40");
    EXPECT_EQ(s.screen().text(20, 1, 3), "├──");
    EXPECT_FALSE(s.screen().cursor_shown());
  };
  s.at(100ms, test::KEY_ENTER);
  s.run_operation(set_config);
  EXPECT_TRUE(seen);
  EXPECT_TRUE(s.screen().cursor_shown());
}

TEST(SettingsScreen, TheSelectionAndTheChoicesMove) {
  Station s;
  s.start();
  const std::vector<std::uint16_t> keys = {
      KEY_DOWN,  // to SHIFT
      KEY_RIGHT, // 425
      key('P'),  // to SPEED, as Down
      KEY_LEFT,  // 45 is the first: nothing
      KEY_UP,    // back to SHIFT
      key('K'),  // 170, as Left
      key('p'),  // not a key of this screen
      KEY_ESC,
  };
  std::vector<std::string> seen = run_screen(s, keys, {2, 3, 4});
  const std::string func = "15/0*35 15/12*4 15/0*37 | ", func_left = "15/0*35 15/9*4 15/0*37 | ";
  const std::string shift_170 = "15/0*35 15/9*3 15/0*38 | ";
  const std::string shift_170_selected = "15/0*35 15/12*3 15/0*38 | ";
  const std::string shift_425_selected = "15/0*42 15/12*3 15/0*31 | ";
  const std::string shift_425 = "15/0*42 15/9*3 15/0*31 | ";
  const std::string speed = "15/0*35 15/9*3 15/0*38 | ";
  const std::string speed_selected = "15/0*35 15/12*3 15/0*38 | ";
  const std::vector<std::string> expected = {
      func + shift_170 + speed,                          // opened
      func_left + shift_170_selected + speed,            // Down
      func_left + shift_425_selected + speed,            // Right
      func_left + shift_425 + speed_selected,            // P
      func_left + shift_425 + speed_selected,            // Left on the first choice
      func_left + shift_425_selected + speed,            // Up
      func_left + shift_170_selected + speed,            // K
      func_left + shift_170_selected + speed,            // p
  };
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(config[SHIFT].condx, 0);
  EXPECT_EQ(config[SPEED].condx, 0);
}

TEST(SettingsScreen, LeavingPutsTheChangesInForce) {
  Station s;
  s.start();
  for (int code : {14, 23, 8, 2, 27, 7, 1}) receive(code);  // CQ, a new line, 73
  std::string before = s.screen().window_cells();
  int column = s.screen().cursor_column(), row = s.screen().cursor_row();
  s.type({key('x')});
  scankey();
  ASSERT_EQ(ptr, 1);
  const std::vector<std::uint16_t> keys = {
      KEY_DOWN,  KEY_RIGHT,                      // SHIFT 425
      KEY_DOWN,  KEY_RIGHT,                      // SPEED 50
      KEY_DOWN,  KEY_LEFT,                       // UOS OFF
      KEY_DOWN,  KEY_DOWN, KEY_DOWN, KEY_RIGHT,  // ADP 20
      KEY_DOWN,  KEY_DOWN, KEY_DOWN, KEY_RIGHT,  // ACP 55
      KEY_DOWN,  KEY_RIGHT, KEY_RIGHT,           // PORT 3
      KEY_DOWN,                                  // the last row: nothing
      KEY_ESC,
  };
  run_screen(s, keys, {});

  EXPECT_EQ(mark, 2550);
  EXPECT_EQ(s.edge().unit_shift_hz(), 425u);  // and a built-in unit the screen's
  EXPECT_EQ(period, 20);
  EXPECT_EQ(crlfpos, 55);
  EXPECT_EQ(weight, 20);
  EXPECT_EQ(config[PORT].condx, 2);
  // The third port is opened at the new speed; the first one is released.
  ASSERT_FALSE(s.line(2).configurations().empty());
  const auto& settings = s.line(2).configurations().back();
  EXPECT_EQ(settings.divisor, 115200u / 50);
  EXPECT_EQ(settings.data_bits, 5u);
  EXPECT_EQ(settings.stop_bits, 1.5);
  EXPECT_EQ(COM[2].base_is_set, 1);
  EXPECT_EQ(COM[0].base_is_set, 0);
  EXPECT_EQ(ComBase, 0x3E8);

  EXPECT_EQ(s.screen().text(23, 14, 33), "BAUD:50    UOS:OFF  ");
  EXPECT_EQ(s.screen().colours(23, 19, 21), "10/0*3");
  EXPECT_EQ(s.screen().colours(23, 29, 31), "12/0*3");
  EXPECT_EQ(s.screen().text(23, 35, 72), "DDL:ON    ADC:OFF    ACR:ON    KOS:OFF");
  EXPECT_EQ(s.screen().window_cells(), before);
  EXPECT_EQ(s.screen().cursor_column(), column);
  EXPECT_EQ(s.screen().cursor_row(), row);
  EXPECT_TRUE(s.screen().cursor_shown());
  EXPECT_EQ(ptr, 1);  // the queue is the main loop's to clear

  // What comes next is received on the new port and written in white.
  s.receive_on(2, {LTRS, 3});
  s.run_for(1s);
  EXPECT_EQ(s.screen().code(column, row), 'A');
  EXPECT_EQ(s.screen().fg(column, row), 15);
  EXPECT_EQ(s.screen().bg(column, row), 0);
}

TEST(SettingsScreen, ComingBackToCommSilencesTheTone) {
  Station s{{.files = {{"MORVANTI.CFG", "FUNC:AFSK\n"}}}};
  s.start();
  s.type({KEY_F1});
  s.run_for(100ms);
  ASSERT_NE(s.speaker().sounding(), 0u);
  run_screen(s, {KEY_LEFT, test::KEY_ENTER}, {});
  EXPECT_EQ(config[FUNC].condx, 0);
  EXPECT_EQ(s.speaker().sounding(), 0u);
}

// Reopening a port releases PTT; a transmission goes on keyed, on the port now chosen.
void stays_keyed(const std::vector<std::uint16_t>& keys, int port) {
  Station s;
  s.start();
  s.type({KEY_F1});
  s.run_for(600ms);
  ASSERT_EQ(transmitting, 1);
  run_screen(s, keys, {});
  EXPECT_EQ(config[PORT].condx, port);
  EXPECT_EQ(pc::port_in(ComBase + uart::UART_MCR), 9);
  EXPECT_TRUE(s.line(port).dtr());
  EXPECT_EQ(transmitting, 1);
  if (port != 0) {
    EXPECT_EQ(COM[0].base_is_set, 0);
    EXPECT_FALSE(s.line(0).dtr());
  }
}

TEST(SettingsScreen, TransmitterStaysKeyedWhileTransmitting) {
  stays_keyed({KEY_UP, test::KEY_ENTER}, 0);  // Up on the first row does nothing
}

TEST(SettingsScreen, TransmitterStaysKeyedOnAnotherPort) {
  std::vector<std::uint16_t> keys(10, KEY_DOWN);
  keys.insert(keys.end(), {KEY_RIGHT, test::KEY_ENTER});
  stays_keyed(keys, 1);
}

}  // namespace
