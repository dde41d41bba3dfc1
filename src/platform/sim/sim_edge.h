// The simulated world the tests drive: a virtual clock that moves only when the program waits
// or polls, scripted keys, and an exit that ends the run instead of the process.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <stdexcept>

#include "platform/pc/edge.h"
#include "platform/pc/mouse_hardware.h"

namespace pc::sim {

// Thrown when the program leaves; the run that was going on ends with it.
struct ProgramExit {
  int code;
};

// A read that must have a key found none scripted: the test would hang on real hardware.
struct NoKeyScripted : std::logic_error {
  NoKeyScripted() : std::logic_error("the program waits for a key and none is scripted") {}
};

class SimEdge;

// ---- mouse -------------------------------------------------------------------------------------
// The simulation's pointing device: the test moves it and presses its buttons at given
// moments; each movement reaches the driver once its moment has come.
class SimMouse final : public MouseHardware {
 public:
  explicit SimMouse(SimEdge& edge) : edge_(edge) {}

  bool listed_in_equipment() const override { return listed_; }
  void set_reporting(MouseReporting reporting) override { reporting_ = reporting; }
  void update() override;
  void pointer_changed() override { ++pointer_changes_; }

  // The test's side. Cells are 1-based; buttons bit 0 left, bit 1 right, bit 2 middle.
  void schedule(std::uint64_t at_us, int column, int row, int buttons);
  // A mouse on a serial port: its driver works, but the BIOS lists no pointing device.
  void unlist() { listed_ = false; }
  MouseReporting reporting() const { return reporting_; }
  int pointer_changes() const { return pointer_changes_; }
  // The first movement still to come after the present moment.
  std::uint64_t next_event_us() const;

 private:
  struct Movement {
    std::uint64_t at_us;
    int x, y, buttons;
  };
  SimEdge& edge_;
  std::deque<Movement> movements_;
  MouseReporting reporting_ = MouseReporting::presses;
  bool listed_ = true;
  int pointer_changes_ = 0;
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
  bool rig_tuning(RigTuning& tuning) override {
    if (!rig_known_) return false;
    tuning = rig_;
    return true;
  }
  void unit_shift(unsigned hz) override { unit_shift_hz_ = hz; }
  void show(const Console&) override { ++shows_; }
  void bell() override { ++bells_; }
  [[noreturn]] void leave(int code) override { throw ProgramExit{code}; }

  // The test's side.
  // Called whenever the program blocks for a key, before the next scripted key arrives: a
  // test looks at a modal screen here.
  std::function<void()> on_key_wait;
  // Called whenever a polling program finds nothing to do and waits for input: a test looks
  // at a line input here, which polls the keyboard instead of blocking on it.
  std::function<void()> on_idle;
  // Called whenever the program sleeps (a delay): a test looks at a message that stands for a
  // while here.
  std::function<void()> on_sleep;
  void schedule_key(std::uint64_t at_us, std::uint16_t code);
  // Waits of an idle program go no further than this moment.
  void set_horizon(std::uint64_t time_us) { horizon_us_ = time_us; }
  // The UTC time (seconds since 1970) at virtual time 0; local time is UTC plus the offset.
  void set_clock(std::int64_t utc_at_start, int local_offset_seconds = 0);
  // The rig on the station's CAT port tells this frequency and mode from now on.
  void set_rig_tuning(const RigTuning& tuning) {
    rig_ = tuning;
    rig_known_ = true;
  }
  int bells() const { return bells_; }
  unsigned unit_shift_hz() const { return unit_shift_hz_; }  // 0 until the program tells one
  int shows() const { return shows_; }
  bool keys_left() const { return !keys_.empty(); }
  SimMouse& mouse() { return mouse_; }
  // An idle program polled this many times in a row at its horizon, with no input to come,
  // waits for an operator the test did not script.
  static constexpr int stall_limit = 100'000;

 private:
  struct ScriptedKey {
    std::uint64_t at_us;
    std::uint16_t code;
  };
  std::uint64_t next_key_time() const;
  std::uint64_t next_line_event_us() const;

  std::uint64_t now_us_ = 0;
  std::uint64_t horizon_us_ = 0;
  std::int64_t utc_at_start_ = 1'798'761'600;  // 2027-01-01 00:00:00 UTC
  int local_offset_ = 0;
  std::deque<ScriptedKey> keys_;
  int bells_ = 0;
  int shows_ = 0;
  SimMouse mouse_{*this};
  int stalls_ = 0;
  RigTuning rig_{};
  bool rig_known_ = false;
  unsigned unit_shift_hz_ = 0;
};

}  // namespace pc::sim
