// Esc stops a message on the air: after the character on the line, through the ordinary end
// of a transmission, with whatever was typed behind it; elsewhere Esc keeps its meaning.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "rtty/rtty.h"
#include "support/keys.h"
#include "support/station.h"
#include "support/teleprinter.h"

namespace {

using test::key;
using test::Station;
using namespace std::chrono_literals;

const char* const comm = "CALL:JA1ZZZ\nDIDDLE:OFF\n";
const char* const afsk = "CALL:JA1ZZZ\nDIDDLE:OFF\nFUNC:AFSK\n";
const std::string longtext =
    "#THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 1234567890\n"
    "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 1234567890\n"
    "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 1234567890\n@\n";

std::uint64_t us(test::Duration d) { return static_cast<std::uint64_t>(d.count()); }

// The codes the UART was given from a moment on.
std::size_t codes_since(Station& s, std::uint64_t from_us) {
  std::size_t n = 0;
  for (const auto& sent : s.line(0).sent()) n += sent.at_us >= from_us ? 1 : 0;
  return n;
}

struct Caller {
  const char* name;
  std::vector<std::uint16_t> keys;  // typed while receiving
  bool transmit_first;              // F1 before the keys, so the message goes out at once
};

// A stopped message, whoever sent it: no more than the character on the line goes out after
// Esc (a shift, its code and, for a line end, the line feed), the transmission ends as any
// does, 700 ms of tail with PTT on and "RX" shown, and the keys typed behind it are gone.
TEST(MessageStop, EscEndsEveryKindOfMessageAfterTheCharacterOnTheLine) {
  const Caller callers[] = {
      {"built-in message", {KEY_CTRL_C}, false},
      {"message file", {KEY_ALT_1}, false},
      {"file from the browser", {KEY_CTRL_F, test::KEY_ENTER}, false},
      {"long time stamp", {KEY_CTRL_T}, true},
      {"preloaded call", {KEY_CTRL_Z}, true},
  };
  for (const Caller& c : callers) {
    Station s{{.files = {
                   {"MORVANTI.CFG", comm}, {"RTTY0.TXT", longtext}, {"RTTY1.TXT", longtext}}}};
    s.start();
    std::snprintf(info[HISCALL].buff, sizeof info[HISCALL].buff, "%s", "W1AW/KH6/QRP/ABCDEFGH");
    if (c.transmit_first) {
      s.type({KEY_F1});
      s.run_for(1s);
    }
    auto sent_before = s.line(0).sent().size();
    // The message runs inside one pass of the main loop, so every key is scheduled first.
    auto at = 0ms;
    for (std::uint16_t k : c.keys) s.at(at += 50ms, k);
    s.at(1400ms, KEY_F1);  // typed behind the message: goes with it
    s.at(1450ms, key('q'));
    s.at(1500ms, KEY_ESC);
    const std::uint64_t esc_us = us(s.now()) + 1'500'000;
    s.run_for(4s);

    ASSERT_GT(s.line(0).sent().size(), sent_before) << c.name << ": nothing was sent";
    EXPECT_LE(codes_since(s, esc_us), 3u) << c.name;
    EXPECT_EQ(transmitting, 0) << c.name;
    EXPECT_FALSE(s.line(0).dtr()) << c.name;
    EXPECT_EQ(s.screen().text(23, 8, 9), "RX") << c.name;
    const auto last_code_us = s.line(0).sent().back().at_us;
    const auto ptt_off_us = s.line(0).modem_changes().back().at_us;
    EXPECT_GE(ptt_off_us - last_code_us, 700'000u) << c.name;
    EXPECT_LT(ptt_off_us - esc_us, 1'100'000u) << c.name;
    EXPECT_EQ(ptr, 0) << c.name;
    EXPECT_EQ(s.screen().text(25, 1, 10), std::string(10, ' ')) << c.name;
    EXPECT_EQ(msgstop, 0) << c.name;
    // Nothing of the stopped message, nor the F1 typed behind it, comes back.
    auto stopped = s.line(0).sent().size();
    s.run_for(3s);
    EXPECT_EQ(s.line(0).sent().size(), stopped) << c.name;
    EXPECT_EQ(transmitting, 0) << c.name;
  }
}

TEST(MessageStop, EscDuringTheLeadInSendsNothing) {
  for (const char* settings : {comm, afsk}) {
    Station s{{.files = {{"MORVANTI.CFG", settings}}}};
    s.start();
    s.type({KEY_CTRL_C});
    s.at(700ms, KEY_ESC);  // PTT has been on for 700 ms of the 1000 ms lead-in
    s.run_for(3s);
    EXPECT_TRUE(s.line(0).sent().empty()) << settings;
    EXPECT_EQ(transmitting, 0) << settings;
    EXPECT_FALSE(s.line(0).dtr()) << settings;
    EXPECT_EQ(s.speaker().sounding(), 0u) << settings;
    if (settings == afsk) {
      // Lead-in tone, then silence: no character's elements.
      ASSERT_EQ(s.speaker().changes().size(), 2u);
      EXPECT_EQ(s.speaker().changes().front().hz, 2125u);
    }
  }
}

TEST(MessageStop, AfskStopsAfterTheFrameOnTheAir) {
  Station s{{.files = {{"MORVANTI.CFG", afsk}}}};
  s.start();
  s.type({KEY_CTRL_Q});
  s.at(2s, KEY_ESC);
  const std::uint64_t esc_us = us(s.now()) + 2'000'000;
  s.run_for(5s);
  EXPECT_EQ(transmitting, 0);
  EXPECT_EQ(s.speaker().sounding(), 0u);
  // After Esc at most the rest of one character: a shift frame and the character's, 8
  // elements each, and the silence.
  std::size_t after = 0;
  for (const auto& change : s.speaker().changes()) after += change.at_us > esc_us ? 1 : 0;
  EXPECT_LE(after, 17u);
  EXPECT_GT(s.speaker().changes().size(), 30u);
}

// Esc keeps its meaning where no message is sent: nothing at all while transmitting (also
// after a message that left the transmitter on), the quit question while receiving (also
// right after a message has ended).
TEST(MessageStop, EscElsewhereKeepsItsMeaning) {
  Station s{{.files = {{"MORVANTI.CFG", comm}}}};
  s.start();
  s.type({KEY_CTRL_Q});  // ends with the transmitter on
  s.run_for(20s);
  ASSERT_EQ(transmitting, 1);
  auto sent = s.line(0).sent().size();
  s.type({KEY_ESC});
  s.run_for(1s);
  EXPECT_EQ(transmitting, 1);
  EXPECT_EQ(ptr, 0);
  s.type({key('k')});
  s.run_for(1s);
  EXPECT_EQ(s.line(0).sent().size(), sent + 1);  // K, typed after the Esc, goes out

  s.type({KEY_CTRL_D});  // ends with "@"
  s.run_for(10s);
  ASSERT_EQ(transmitting, 0);
  bool asked = false;
  s.edge().on_key_wait = [&] {
    asked = asked || s.screen().text(25, 2, 41) == "Would you like to quit program ? (Y/N) :";
  };
  s.type({KEY_ESC});
  s.at(100ms, key('n'));
  s.run_for(2s);
  EXPECT_TRUE(asked);
  EXPECT_FALSE(s.exited());
}

}  // namespace
