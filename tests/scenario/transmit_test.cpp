// Going on the air from the keyboard: push-to-talk, diddles and their automatic stop, KOS,
// line breaks on screen and on the air, the speed key, and typing during a long send.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/machine/uart_registers.h"
#include "rtty/rtty.h"
#include "support/keys.h"
#include "support/station.h"

namespace {

using test::key;
using test::keys;
using test::Station;
using namespace std::chrono_literals;
using Codes = std::vector<std::uint8_t>;

int modem_control() { return pc::port_in(0x3F8 + uart::UART_MCR); }
std::string cndx(Station& s) { return s.screen().text(23, 8, 9); }

std::size_t count(const Codes& codes, std::uint8_t code) {
  return static_cast<std::size_t>(std::count(codes.begin(), codes.end(), code));
}

TEST(Transmit, F1SwitchesToTransmitAndBack) {
  Station s;
  s.start();
  s.receive_on(0, {3, 3});
  s.type({KEY_F1});
  s.run_for(10ms);
  EXPECT_EQ(transmitting, 1);
  EXPECT_EQ(modem_control(), 9);
  EXPECT_TRUE(s.line(0).dtr());
  EXPECT_EQ(cndx(s), "TX");
  EXPECT_EQ(s.screen().fg(8, 23), 12);
  s.run_for(2s);
  EXPECT_EQ(COM[0].datardy, 0);  // what arrived while transmitting was dropped unseen
  EXPECT_EQ(s.screen().text(2, 3, 4), "A ");  // only the byte that came before F1
  EXPECT_GT(count(s.line(0).sent_characters(), BLANK), 5u);  // diddles without end

  s.type({KEY_F1});
  s.run_for(1s);
  EXPECT_EQ(transmitting, 0);
  EXPECT_EQ(cndx(s), "RX");
  EXPECT_EQ(s.screen().fg(8, 23), 10);
  EXPECT_FALSE(s.line(0).dtr());
  const auto& modem = s.line(0).modem_changes();
  ASSERT_GE(modem.size(), 2u);
  // PTT stays on for 700 ms after the switch back, so the last character leaves the rig.
  auto on_air_after_rx = modem.back().at_us - s.line(0).sent().back().at_us;
  EXPECT_GE(on_air_after_rx, 700'000u);
}

// The unit's receiver hears the transmitter's tail: what it delivers in the 700 ms after the
// switch back is taken from the line meanwhile and discarded with the rest of the
// transmission; what comes after that is shown.
TEST(Transmit, WhatArrivesDuringThePttTailIsDiscarded) {
  Station s;
  s.start();
  s.type({KEY_F1});
  s.run_for(1s);
  s.type({KEY_F1});  // executed once the diddle on the air has gone, within 170 ms
  s.receive_on(0, {1, 16}, 250ms, 350ms);  // E at 250 ms, T at 600 ms
  s.receive_on(0, {3}, 1500ms);            // A
  s.run_for(2s);
  EXPECT_EQ(cndx(s), "RX");
  EXPECT_EQ(s.screen().text(2, 3, 5), "A  ");
}

TEST(Transmit, SwitchKeysThatAskForTheStateInForceDoNothing) {
  Station s;
  s.start();
  auto started = s.now();
  s.type({KEY_DOWN, KEY_AT});
  s.run_for(100ms);
  EXPECT_EQ(s.now() - started, test::Duration(100ms));  // no waits were added
  s.type({KEY_UP});
  s.run_for(600ms);
  auto modem_writes = s.line(0).modem_changes().size();
  s.type({KEY_UP});
  s.run_for(10ms);
  EXPECT_EQ(s.line(0).modem_changes().size(), modem_writes);
  s.type({KEY_AT});
  s.run_for(1s);
  EXPECT_EQ(transmitting, 0);
}

TEST(Transmit, AdcStopsTheDiddlesAfterThePeriod) {
  Station s{{.files = {{"MORVANTI.CFG", "ADC:ON\n"}}}};
  s.start();
  s.type({KEY_F1});
  s.run_for(10s);
  EXPECT_EQ(count(s.line(0).sent_characters(), BLANK), 15u);
  s.type({key('e')});
  s.run_for(10s);
  Codes sent = s.line(0).sent_characters();
  EXPECT_EQ(count(sent, BLANK), 30u);
  EXPECT_EQ(count(sent, 1), 1u);  // the E, with its LTRS

  s.type({KEY_F5});  // ADC off: diddles without end
  s.run_for(10s);
  EXPECT_GT(count(s.line(0).sent_characters(), BLANK), 60u);
  EXPECT_EQ(transmitting, 1);
}

TEST(Transmit, NoDiddleWhenSwitchedOff) {
  Station s{{.files = {{"MORVANTI.CFG", "DIDDLE:OFF\n"}}}};
  s.start();
  s.type({KEY_F1});
  s.run_for(5s);
  EXPECT_TRUE(s.line(0).sent().empty());
  EXPECT_EQ(counter, 0u);
}

TEST(Transmit, KeyboardOnSendFromATypedKeyBackToReceive) {
  Station s;
  s.start();
  s.type({KEY_F7});
  s.run_for(10ms);
  EXPECT_EQ(period, 5);
  EXPECT_EQ(s.screen().text(23, 70, 72), "ON ");
  s.type({key('r')});
  s.run_for(100ms);
  EXPECT_EQ(transmitting, 1);
  EXPECT_TRUE(s.line(0).dtr());
  EXPECT_EQ(s.screen().text(23, 39, 41), "ON ");
  EXPECT_EQ(s.screen().text(23, 49, 51), "ON ");
  s.receive_on(0, {27, 23, 4, 19}, 800ms, 20ms);  // "1 2" heard during the last diddles
  s.run_for(5s);
  Codes sent = s.line(0).sent_characters();
  EXPECT_EQ(sent, (Codes{31, 10, 0, 0, 0, 0, 0}));
  // Its diddles spent, KOS mode returns to receive by itself, as any transmission ends: the
  // 700 ms tail after the last diddle, then PTT off, and what came in meanwhile is dropped.
  EXPECT_EQ(transmitting, 0);
  EXPECT_FALSE(s.line(0).dtr());
  EXPECT_EQ(cndx(s), "RX");
  EXPECT_EQ(config[KOS].condx, 1);  // KOS mode itself stays on for the next key
  auto on_air_after_last = s.line(0).modem_changes().back().at_us - s.line(0).sent().back().at_us;
  EXPECT_GE(on_air_after_last, 700'000u);
  EXPECT_EQ(COM[0].datardy, 0);
  EXPECT_EQ(s.screen().text(2, 3, 20), "R" + std::string(17, ' '));  // the echo alone
}

TEST(Transmit, F1EndsKeyboardOnSendMode) {
  Station s;
  s.start();
  s.type({KEY_F7, KEY_F1});
  s.run_for(1s);
  EXPECT_EQ(config[KOS].condx, 0);
  EXPECT_EQ(period, 20);
  EXPECT_EQ(s.screen().text(23, 70, 72), "OFF");
}

TEST(Transmit, CharactersWhileReceivingAreNeverSent) {
  Station s;
  s.start();
  s.type(keys("CQ CQ"));
  s.run_for(1s);
  EXPECT_TRUE(s.line(0).sent().empty());
  EXPECT_EQ(ptr, 0);
}

TEST(Transmit, TypingDuringALongSendIsQueuedAndSentInOrder) {
  Station s{{.files = {{"MORVANTI.CFG", "DIDDLE:OFF\n"}}}};
  s.start();
  s.type({KEY_F1});
  s.run_for(600ms);
  s.type(keys("RYRY"));
  s.run_for(50ms);
  EXPECT_EQ(ptr, 3);  // queued while the R was on the line
  // A burst of 100 keys during the send: the queue takes what its bound allows.
  for (int i = 0; i < 100; ++i) s.at(std::chrono::milliseconds(1 + i), key('Q'));
  s.run_for(30s);
  Codes sent = s.line(0).sent_characters();
  ASSERT_GE(sent.size(), 5u);
  EXPECT_EQ(Codes(sent.begin(), sent.begin() + 5), (Codes{31, 10, 21, 10, 21}));
  // After RYRY only Q, with the automatic line breaks (CR LF) of the long line.
  EXPECT_EQ(count(sent, 23) + 2 * count(sent, CR), sent.size() - 5);
  EXPECT_GE(count(sent, 23), 74u);
  EXPECT_LE(count(sent, 23), 77u);
}

TEST(Transmit, LinesBreakOnScreenAndOnTheAir) {
  struct Case {
    const char* name;
    int acp;
    int letters_before_blank;
    int row_after;  // where the cursor ends up
  } cases[] = {
      {"blank at column 50", 1, 49, 3},
      {"blank at column 49", 1, 48, 2},
      {"blank at column 65", 4, 64, 3},
  };
  for (const Case& c : cases) {
    Station s{{.files = {{"MORVANTI.CFG", "DIDDLE:OFF\n"}}}};
    s.start();
    config[ACP].condx = static_cast<std::int16_t>(c.acp);
    crlfpos = static_cast<std::int16_t>(choicenum(ACP));
    for (int i = 0; i < c.letters_before_blank; ++i) receive(3);
    receive(4);
    EXPECT_EQ(s.screen().cursor_row(), c.row_after) << c.name;
  }
  Station s{{.files = {{"MORVANTI.CFG", "DIDDLE:OFF\n"}}}};
  s.start();
  s.type({KEY_F1});
  s.run_for(600ms);
  std::string eighty(80, 'A');
  s.type(keys(eighty));
  s.run_for(30s);
  EXPECT_EQ(s.screen().text(2, 3, 72), std::string(70, 'A'));
  EXPECT_EQ(s.screen().text(3, 3, 12), std::string(7, 'A') + "   ");
  Codes sent = s.line(0).sent_characters();
  auto cr = std::find(sent.begin(), sent.end(), CR);
  ASSERT_NE(cr, sent.end());
  EXPECT_EQ(cr - sent.begin(), 1 + 70);  // LTRS, 70 letters, then the break
  EXPECT_EQ(*(cr + 1), LF);
}

TEST(Transmit, AutomaticLineBreakOffLetsLinesRun) {
  Station s;
  s.start();
  config[ACR].condx = 0;
  for (int i = 0; i < 75; ++i) receive(3);
  EXPECT_EQ(s.screen().cursor_row(), 2);
}

TEST(Transmit, SpeedKeyCyclesAndKeepsATransmissionKeyed) {
  Station s{{.files = {{"MORVANTI.CFG", "DIDDLE:OFF\n"}}}};
  s.start();
  const unsigned divisors[] = {2304, 2057, 1536, 2560};
  const int weights[] = {20, 18, 13, 22};
  const char* texts[] = {"50 ", "56 ", "75 ", "45 "};
  for (int i = 0; i < 4; ++i) {
    s.type({KEY_F2});
    s.run_for(10ms);
    EXPECT_EQ(s.line(0).configurations().back().divisor, divisors[i]);
    EXPECT_EQ(weight, weights[i]);
    EXPECT_EQ(s.screen().text(23, 19, 21), texts[i]);
  }
  s.type({KEY_F1});
  s.run_for(600ms);
  s.type({KEY_F2});
  s.run_for(10ms);
  EXPECT_EQ(modem_control(), 9);
  EXPECT_TRUE(s.line(0).dtr());
}

TEST(Transmit, AfskLeadInAndTones) {
  Station s{{.files = {{"MORVANTI.CFG", "FUNC:AFSK\nSHIFT:850\nDIDDLE:OFF\n"}}}};
  s.start();
  s.type({KEY_F1});
  s.run_for(10ms);
  ASSERT_FALSE(s.speaker().changes().empty());
  EXPECT_EQ(s.speaker().changes().front().hz, 2125u);  // the stop tone, not the start tone
  s.type({key('e')});
  s.run_for(2s);
  const auto& changes = s.speaker().changes();
  ASSERT_EQ(changes.size(), 1u + 8u);  // lead-in, then E with no shift (casef starts at LTRS)
  EXPECT_EQ(changes[1].at_us - changes[0].at_us, 500'000u);
  EXPECT_EQ(changes[1].hz, 2975u);  // the start element on the upper tone
  s.type({KEY_F1});
  s.run_for(1s);
  EXPECT_EQ(s.speaker().sounding(), 0u);
  EXPECT_TRUE(s.line(0).sent().empty());  // AFSK sends nothing to the port
}

TEST(Transmit, PreloadedCallGoesOutAsTyped) {
  Station s{{.files = {{"MORVANTI.CFG", "DIDDLE:OFF\n"}}}};
  s.start();
  s.type({KEY_F1});
  s.run_for(600ms);
  s.type({KEY_CTRL_Z, key('x'), key('y')});
  for (int i = 0; i < 3; ++i) scankey();  // x and y wait behind Ctrl+Z
  s.run_for(5s);
  // N / A blank: the queued x and y were replaced.
  EXPECT_EQ(s.line(0).sent_characters(), (Codes{31, 12, 27, 29, 31, 3, 4}));
}

TEST(Transmit, KeysThatCannotBeEncoded) {
  Station s;
  s.start();
  s.type({KEY_F7, key('@')});
  s.run_for(400ms);
  EXPECT_EQ(transmitting, 1);  // KOS switched on the transmitter all the same
  EXPECT_TRUE(s.line(0).sent().empty() || s.line(0).sent_characters()[0] == BLANK);
  s.type({test::KEY_PAGE_UP});
  s.run_for(100ms);
  EXPECT_EQ(s.line(0).sent_characters().at(0), BLANK);  // no character: the blank code
}

}  // namespace
