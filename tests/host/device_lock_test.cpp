// A device owned for the run: a second owner is refused and told who has it, until the first
// lets it go, by its end or by the end of its process.
#include "platform/host/serial/device_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace {

using pc::host::DeviceLock;

std::string key_of_this_test(const char* name) {
  return std::string("test:") + name + ":" + std::to_string(getpid());
}

TEST(DeviceLock, IsRefusedToASecondOwnerWhoIsToldTheFirstOnesPid) {
  std::string key = key_of_this_test("one/device:1,0");
  long holder = -1;
  auto first = DeviceLock::take(key, holder);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(holder, 0);
  EXPECT_EQ(DeviceLock::take(key, holder), nullptr);
  EXPECT_EQ(holder, getpid());
  EXPECT_EQ(pc::host::in_use_by(holder),
            "in use by another program (PID " + std::to_string(getpid()) + ")");
  // Another device is another lock.
  EXPECT_NE(DeviceLock::take(key + "0", holder), nullptr);
  const std::string file = pc::host::lock_directory() + "/morvanti-test%3Aone%2Fdevice%3A1,0%3A" +
                           std::to_string(getpid()) + ".lock";
  EXPECT_EQ(access(file.c_str(), F_OK), 0);
  first.reset();
  EXPECT_NE(access(file.c_str(), F_OK), 0) << "a lock let go leaves its file behind";
  EXPECT_NE(DeviceLock::take(key, holder), nullptr);
}

TEST(DeviceLock, GoesWithAProcessKilledOutright) {
  std::string key = key_of_this_test("killed");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    long holder = 0;
    auto lock = DeviceLock::take(key, holder);
    (void)!write(ready[1], "x", 1);
    pause();
    std::_Exit(0);
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  long holder = 0;
  EXPECT_EQ(DeviceLock::take(key, holder), nullptr);
  EXPECT_EQ(holder, child);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_NE(DeviceLock::take(key, holder), nullptr);
  close(ready[0]);
  close(ready[1]);
}

}  // namespace
