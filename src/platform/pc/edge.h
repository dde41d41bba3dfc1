// What stands behind pc.h: either the real host (terminal, clock, devices) or the simulation
// that tests drive. The machine's own logic (console model, idle detection, interrupts) sits
// in between and is the same for both.
#pragma once

#include <cstdint>
#include <limits>

#include "platform/pc.h"

namespace pc {

class Console;

constexpr std::uint64_t no_deadline = std::numeric_limits<std::uint64_t>::max();

class Edge {
 public:
  virtual ~Edge() = default;

  // Monotonic machine time in microseconds.
  virtual std::uint64_t now_us() = 0;
  virtual std::int64_t utc_seconds() = 0;
  virtual Date local_date() = 0;
  // Returns once now_us() has reached the time, or sooner when a character arrives on a line
  // the machine would take it from (the machine serves it, and sleeps again); keys that
  // arrive meanwhile are collected for the program's next read.
  virtual void sleep_until(std::uint64_t time_us) = 0;

  // A key that has arrived, without waiting.
  virtual bool take_key(std::uint16_t& code) = 0;
  // The program polls with nothing to do: wait until input arrives or the deadline passes.
  virtual void idle_until(std::uint64_t deadline_us) = 0;
  // A read that cannot go on without a key: returns when one arrives, or sooner when a
  // character arrives on a line the machine would take it from.
  virtual void wait_for_key() = 0;
  // One polling read happened.
  virtual void poll_tick() = 0;

  // The rig's frequency and mode when a rig is connected and has told them.
  virtual bool rig_tuning(RigTuning&) { return false; }
  // The terminal's shift, for the terminal units of the host's own.
  virtual void unit_shift(unsigned) {}

  virtual void show(const Console& console) = 0;
  virtual void bell() = 0;
  [[noreturn]] virtual void leave(int code) = 0;
};

// Connects the machine to its edge; the console starts in text mode.
void power_on(Edge& edge);
Console& console();
// A platform call that has an effect: the next empty keyboard poll is not idle.
void note_activity();
// The earliest moment a device model will change by itself (no_deadline when none will);
// characters arriving from outside are input, not device events.
std::uint64_t next_device_event_us();

}  // namespace pc
