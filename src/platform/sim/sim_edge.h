// The simulated world the tests drive: a virtual clock that moves only when the program waits
// or polls, scripted keys, and an exit that ends the run instead of the process.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <stdexcept>

#include "platform/edge.h"

namespace pc::sim {

// Thrown when the program leaves; the run that was going on ends with it.
struct ProgramExit {
  int code;
};

// A read that must have a key found none scripted: the test would hang on real hardware.
struct NoKeyScripted : std::logic_error {
  NoKeyScripted() : std::logic_error("the program waits for a key and none is scripted") {}
};

class SimEdge final : public Edge {
 public:
  // Every polling read moves the clock this far, so a busy wait always ends.
  static constexpr std::uint64_t poll_step_us = 10;

  std::uint64_t now_us() override { return now_us_; }
  std::int64_t utc_seconds() override;
  Date local_date() override;
  void sleep_until(std::uint64_t time_us) override;
  bool take_key(std::uint16_t& code) override;
  void idle_until(std::uint64_t deadline_us) override;
  void wait_for_key() override;
  void poll_tick() override { now_us_ += poll_step_us; }
  void show(const Console&) override { ++shows_; }
  void bell() override { ++bells_; }
  [[noreturn]] void leave(int code) override { throw ProgramExit{code}; }

  // The test's side.
  // Called whenever the program blocks for a key, before the next scripted key arrives: a
  // test looks at a modal screen here.
  std::function<void()> on_key_wait;
  void schedule_key(std::uint64_t at_us, std::uint16_t code);
  // Waits of an idle program go no further than this moment.
  void set_horizon(std::uint64_t time_us) { horizon_us_ = time_us; }
  // The UTC time (seconds since 1970) at virtual time 0; local time is UTC plus the offset.
  void set_clock(std::int64_t utc_at_start, int local_offset_seconds = 0);
  int bells() const { return bells_; }
  int shows() const { return shows_; }
  bool keys_left() const { return !keys_.empty(); }

 private:
  struct ScriptedKey {
    std::uint64_t at_us;
    std::uint16_t code;
  };
  std::uint64_t next_key_time() const;

  std::uint64_t now_us_ = 0;
  std::uint64_t horizon_us_ = 0;
  std::int64_t utc_at_start_ = 1'798'761'600;  // 2027-01-01 00:00:00 UTC
  int local_offset_ = 0;
  std::deque<ScriptedKey> keys_;
  int bells_ = 0;
  int shows_ = 0;
};

}  // namespace pc::sim
