// The safety steps on the ways out: a termination signal runs them and then ends the program
// by itself; one that lands while the program runs them on its own way out (the terminal's
// hang-up seen on its input, and the SIGHUP that comes with it) waits for them to finish.
#include "platform/host/process/safety.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

namespace {

void release_transmitter() {
  static const char said[] = "transmitter released\n";
  (void)!write(STDERR_FILENO, said, sizeof said - 1);
}

void hang_up_meanwhile() { raise(SIGHUP); }

TEST(SafetyDeathTest, StepsRunToTheirEndOnEveryWayOut) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        pc::host::install_signal_handlers();
        pc::host::add_safety_step(release_transmitter);
        raise(SIGHUP);
        std::_Exit(0);
      },
      ::testing::KilledBySignal(SIGHUP), "transmitter released");
  EXPECT_EXIT(
      {
        pc::host::install_signal_handlers();
        pc::host::add_safety_step(hang_up_meanwhile);
        pc::host::add_safety_step(release_transmitter);
        pc::host::run_safety_steps();
        std::_Exit(129);
      },
      ::testing::ExitedWithCode(129), "transmitter released");
}

}  // namespace
