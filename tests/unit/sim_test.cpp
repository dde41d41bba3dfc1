// The test harness itself: a read that needs a key fails the test instead of hanging, and
// the virtual clock moves only as the program waits or polls.
#include <gtest/gtest.h>

#include "platform/pc.h"
#include "platform/sim/sim_edge.h"
#include "support/station.h"

namespace {

using test::Station;
using namespace std::chrono_literals;

TEST(SimHarness, ABlockingReadWithNoKeyScriptedFails) {
  Station s;
  EXPECT_THROW(pc::read_key(), pc::sim::NoKeyScripted);
  s.at(2s, 0x1E61);
  EXPECT_EQ(pc::read_key(), 0x1E61);
  EXPECT_EQ(s.now(), test::Duration(2s));
}

TEST(SimHarness, ReadCharGivesKeysWithoutACharacterInTwoParts) {
  Station s;
  s.type({0x3B00, 0x1E61});
  EXPECT_EQ(pc::read_char(), 0);
  EXPECT_EQ(pc::read_char(), 0x3B);
  EXPECT_EQ(pc::read_char(), 'a');
}

TEST(SimHarness, ClockMovesByDelaysAndPolls) {
  Station s;
  pc::delay_ms(250);
  EXPECT_EQ(s.now(), test::Duration(250ms));
  for (int i = 0; i < 100; ++i) pc::key_waiting();
  EXPECT_EQ(s.now(), test::Duration(250ms) + 100 * test::Duration(pc::sim::SimEdge::poll_step_us));
}

TEST(SimHarness, LocalDateAndUtcFollowTheSetClock) {
  Station s;
  s.edge().set_clock(1'798'761'599, 9 * 3600);  // 2026-12-31 23:59:59 UTC, 08:59:59 in Japan
  pc::Date date = pc::local_date();
  EXPECT_EQ(date.year, 2027);
  EXPECT_EQ(date.month, 1);
  EXPECT_EQ(date.day, 1);
  pc::delay_ms(1000);
  EXPECT_EQ(pc::seconds_since_1970(), 1'798'761'600);
}

}  // namespace
