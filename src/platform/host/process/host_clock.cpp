/*
 * Reads and sleeps on the same CLOCK_MONOTONIC, so a deadline can be a reading plus nanoseconds.
 */
#include "platform/host/process/host_clock.h"

#include <errno.h>
#include <time.h>

namespace pc::host {

std::uint64_t monotonic_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::uint64_t(now.tv_sec) * 1'000'000'000u + std::uint64_t(now.tv_nsec);
}

bool sleep_until_ns(std::uint64_t deadline) {
  const timespec at{static_cast<time_t>(deadline / 1'000'000'000u),
                    static_cast<long>(deadline % 1'000'000'000u)};
  // clock_nanosleep returns the error number itself, not -1 with errno.
  int error;
  // The deadline is absolute, so sleeping again after a signal does not lengthen the wait.
  while ((error = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr)) == EINTR) {
  }
  return error == 0;
}

}  // namespace pc::host
