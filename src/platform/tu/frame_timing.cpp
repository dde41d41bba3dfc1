#include "platform/tu/frame_timing.h"

#include <algorithm>

namespace pc::tu {

void FrameTiming::reset(double period, std::uint64_t earliest_start) {
  period_ = period;
  run_ = followed_ = 0;
  earliest_start_ = earliest_start;
}

double FrameTiming::on_time(double error, bool by_phase) {
  double settled = by_phase ? tuning_.timing_settled_phase_gain : tuning_.timing_settled_gain;
  double gain = std::max(settled, 1.0 / (1 + run_));
  period_ += (by_phase ? tuning_.timing_phase_period_gain : tuning_.timing_period_gain) * error;
  ++run_;
  ++followed_;
  return follow_at_ + gain * error;
}

void FrameTiming::off_time(double start) {
  period_ += tuning_.timing_off_period_gain * (start - follow_at_);
  run_ = 0;
  ++followed_;
}

void FrameTiming::taken(double start, double element) {
  // The next start comes after at least one stop element, whatever the line's stop length; a
  // little earlier is allowed for the noise on this start.
  earliest_start_ = static_cast<std::uint64_t>(start + 7 * element - element / 4);
  // A sender keys at least one stop element, and characters further apart than a long stop
  // are not back to back.
  period_ = std::clamp(period_, 7 * element - element / 8, tuning_.timing_longest_period_elements * element);
  follow_at_ = start + period_;
}

}  // namespace pc::tu
