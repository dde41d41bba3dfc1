// The host's monotonic clock, which the machine's time and every audio timeline follow.
#pragma once

#include <cstdint>

namespace pc::host {

std::uint64_t monotonic_ns();
inline std::uint64_t monotonic_us() { return monotonic_ns() / 1000; }
inline double monotonic_s() { return double(monotonic_ns()) / 1e9; }
// Sleeps until the clock reaches the moment; a signal does not cut the sleep short. False
// when the host refuses to sleep (an invalid moment).
bool sleep_until_ns(std::uint64_t deadline);

}  // namespace pc::host
