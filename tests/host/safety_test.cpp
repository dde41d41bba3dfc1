// The safety steps on the ways out: a termination signal runs them and then ends the program
// by itself; one that lands while the program runs them on its own way out (the terminal's
// hang-up seen on its input, and the SIGHUP that comes with it) waits for them to finish.
// Every signal that ends the program leaves a keyed rig unkeyed and a COM port as it was.
#include "platform/host/process/safety.h"

#include <asm/termbits.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/host/host.h"
#include "platform/host/rig/ptt.h"
#include "platform/host/serial/serial_line.h"
#include "platform/machine/uart.h"
#include "platform/machine/uart_registers.h"
#include "support/fake_rig.h"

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

TEST(SafetyDeathTest, AStepWithoutRoomStopsTheProgramAtStartUp) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        for (int step = 0; step < 100; ++step) pc::host::add_safety_step(release_transmitter);
      },
      "no room for another safety step");
}

// ---- every signal that ends the program, with a keyed rig and a COM port set up ---------------

namespace death {

termios2 settings_of(int fd) {
  termios2 t{};
  ioctl(fd, TCGETS2, &t);
  return t;
}

// The station as the program has it when the signal comes: the safety steps in place, a COM
// port on a pty at 45 baud with 1.5 stop elements, and the rig keyed through rigctld.
[[noreturn]] void keyed_station_receives(int signal_number, const char* port,
                                         const test::Rigctld& rig) {
  rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  pc::host::install_signal_handlers();
  pc::host::add_station_safety_steps();
  std::string problem;
  auto line = pc::host::SerialLine::open(port, problem);
  if (!line) std::_Exit(2);
  line->configure(pc::line_settings(2560, uart::UART_LCR_WLEN5 | uart::UART_LCR_STOP));
  line->set_modem_lines(true, false);
  pc::host::PttSetting setting;
  std::string address = "rigctld:127.0.0.1:" + std::to_string(rig.port());
  if (!pc::host::parse_ptt_setting(address.c_str(), setting, problem)) std::_Exit(3);
  auto keyer = pc::host::hamlib_keyer(setting);
  keyer->key(0, true);
  for (int i = 0; i < 150 && rig.ptt() != 1; ++i) usleep(20'000);
  kill(getpid(), signal_number);
  // A signal that did not end the program: that is a failure of its own.
  sleep(5);
  std::_Exit(4);
}

}  // namespace death

class EverySignalThatEndsTheProgram : public ::testing::TestWithParam<int> {};

TEST_P(EverySignalThatEndsTheProgram, LeavesTheRigUnkeyedAndThePortAsItWas) {
  // Forked where it stands: the rig and the pty are the parent's, which has no threads.
  GTEST_FLAG_SET(death_test_style, "fast");
  test::Rigctld rig;
  ASSERT_TRUE(rig.started()) << "rigctld (libhamlib-utils) must be installed";
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  std::string port = ptsname(master);
  termios2 before = death::settings_of(master);
  int signal_number = GetParam();
  EXPECT_EXIT(death::keyed_station_receives(signal_number, port.c_str(), rig),
              ::testing::KilledBySignal(signal_number), "");
  EXPECT_EQ(rig.ptt(), 0) << strsignal(signal_number);
  termios2 after = death::settings_of(master);
  EXPECT_EQ(after.c_cflag, before.c_cflag) << strsignal(signal_number);
  EXPECT_EQ(after.c_ospeed, before.c_ospeed) << strsignal(signal_number);
  EXPECT_EQ(after.c_lflag, before.c_lflag) << strsignal(signal_number);
  close(master);
}

INSTANTIATE_TEST_SUITE_P(
    Safety, EverySignalThatEndsTheProgram,
    ::testing::Values(SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGPWR, SIGXCPU,
                      SIGVTALRM, SIGPROF, SIGIO, SIGSTKFLT, SIGSYS, SIGTRAP, SIGSEGV, SIGABRT,
                      SIGBUS, SIGFPE, SIGILL, SIGRTMIN, SIGRTMIN + 5, SIGRTMAX),
    [](const auto& info) {
      int n = info.param;
      return n >= SIGRTMIN ? "SIGRTMIN_" + std::to_string(n - SIGRTMIN)
                           : "SIG" + std::string(sigabbrev_np(n));
    });

}  // namespace
