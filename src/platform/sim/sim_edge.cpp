#include "platform/sim/sim_edge.h"

#include <time.h>

#include <algorithm>

#include "platform/machine/machine.h"

namespace pc::sim {

std::int64_t SimEdge::utc_seconds() {
  return utc_at_start_ + static_cast<std::int64_t>(now_us_ / 1'000'000);
}

Date SimEdge::local_date() {
  time_t local = static_cast<time_t>(utc_seconds() + local_offset_);
  tm broken{};
  gmtime_r(&local, &broken);
  return Date{broken.tm_year + 1900, broken.tm_mon + 1, broken.tm_mday};
}

// Only a character still to come ends a sleep early: one due already that the machine did
// not take (its UART busy, or its device gone) would end every sleep at once.
std::uint64_t SimEdge::next_line_event_us() const {
  std::uint64_t line = next_line_arrival_us();
  return line > now_us_ ? line : no_deadline;
}

void SimEdge::sleep_until(std::uint64_t time_us) {
  if (on_sleep && time_us > now_us_) on_sleep();
  now_us_ = std::max(now_us_, std::min(time_us, next_line_event_us()));
}

bool SimEdge::take_key(std::uint16_t& code) {
  if (keys_.empty() || keys_.front().at_us > now_us_) return false;
  code = keys_.front().code;
  keys_.pop_front();
  return true;
}

std::uint64_t SimEdge::next_key_time() const {
  return keys_.empty() ? no_deadline : keys_.front().at_us;
}

// A wait for a device event (the holding register emptying) also ends at any input, as on
// the real machine. With nothing pending inside the machine, the program is idle: the clock
// goes to the next input, but no further than the test's horizon.
void SimEdge::idle_until(std::uint64_t deadline_us) {
  if (on_idle && deadline_us == no_deadline) on_idle();
  std::uint64_t input =
      std::min({next_key_time(), next_line_arrival_us(), mouse_.next_event_us()});
  std::uint64_t until = deadline_us != no_deadline ? std::min(deadline_us, input)
                                                    : std::min(input, horizon_us_);
  std::uint64_t before = now_us_;
  if (until > now_us_) now_us_ = until;
  // A program that polls for input (a line input) instead of blocking never reaches
  // wait_for_key; with nothing to come it would poll for ever.
  std::uint64_t line = next_line_arrival_us();
  bool input_ahead = (!keys_.empty() && keys_.back().at_us > now_us_) ||
                     (line != no_deadline && line > now_us_) ||
                     mouse_.next_event_us() != no_deadline;
  bool stalled = now_us_ == before && deadline_us == no_deadline && !input_ahead;
  stalls_ = stalled ? stalls_ + 1 : 0;
  if (stalls_ > stall_limit) throw NoKeyScripted();
}

void SimEdge::wait_for_key() {
  std::uint64_t line = next_line_event_us();
  if (line < next_key_time()) {
    now_us_ = line;
    return;
  }
  if (on_key_wait) on_key_wait();
  if (keys_.empty()) throw NoKeyScripted();
  now_us_ = std::max(now_us_, keys_.front().at_us);
}

void SimEdge::schedule_key(std::uint64_t at_us, std::uint16_t code) {
  auto later = std::upper_bound(keys_.begin(), keys_.end(), at_us,
                                [](std::uint64_t t, const ScriptedKey& k) { return t < k.at_us; });
  keys_.insert(later, ScriptedKey{at_us, code});
}

void SimEdge::set_clock(std::int64_t utc_at_start, int local_offset_seconds) {
  utc_at_start_ = utc_at_start;
  local_offset_ = local_offset_seconds;
}

// ---- mouse ---------------------------------------------------------------------------------

void SimMouse::schedule(std::uint64_t at_us, int column, int row, int buttons) {
  Movement movement{at_us, (column - 1) * 8, (row - 1) * 8, buttons};
  auto later = std::upper_bound(movements_.begin(), movements_.end(), at_us,
                                [](std::uint64_t t, const Movement& m) { return t < m.at_us; });
  movements_.insert(later, movement);
}

void SimMouse::update() {
  while (!movements_.empty() && movements_.front().at_us <= edge_.now_us()) {
    const Movement& movement = movements_.front();
    mouse_moved(movement.x, movement.y, movement.buttons);
    movements_.pop_front();
  }
}

std::uint64_t SimMouse::next_event_us() const {
  for (const Movement& movement : movements_) {
    if (movement.at_us > edge_.now_us()) return movement.at_us;
  }
  return no_deadline;
}

}  // namespace pc::sim
