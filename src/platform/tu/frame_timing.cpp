#include "platform/tu/frame_timing.h"

#include <algorithm>

namespace pc::tu {

namespace {

// How far each character's measured start moves the timing of the characters that follow it
// at once: at first all the way, then less and less down to this, so that the noise on one
// frame hardly shakes a timing learnt from many. Finer when the phase gives the timing.
constexpr double settled_timing_gain = 0.25;
constexpr double settled_phase_timing_gain = 0.05;
// How far each timing error moves the estimate of the time from one character's start to the
// next: a little for one on the learnt timing, half the way for one off it (a sender whose stop
// is not the line's, or whose clock differs).
constexpr double period_gain = 0.02;
constexpr double phase_period_gain = 0.002;
constexpr double off_period_gain = 0.5;
// The longest time from one character's start to the next that is taken as back to back (a
// stop of two and a half elements); later ones are pauses, found by the hunt.
constexpr double longest_period_elements = 8.5;

}  // namespace

void FrameTiming::reset(double period, std::uint64_t earliest_start) {
  period_ = period;
  run_ = followed_ = 0;
  earliest_start_ = earliest_start;
}

double FrameTiming::on_time(double error, bool by_phase) {
  double settled = by_phase ? settled_phase_timing_gain : settled_timing_gain;
  double gain = std::max(settled, 1.0 / (1 + run_));
  period_ += (by_phase ? phase_period_gain : period_gain) * error;
  ++run_;
  ++followed_;
  return follow_at_ + gain * error;
}

void FrameTiming::off_time(double start) {
  period_ += off_period_gain * (start - follow_at_);
  run_ = 0;
  ++followed_;
}

void FrameTiming::taken(double start, double element) {
  // The next start comes after at least one stop element, whatever the line's stop length; a
  // little earlier is allowed for the noise on this start.
  earliest_start_ = static_cast<std::uint64_t>(start + 7 * element - element / 4);
  // A sender keys at least one stop element, and characters further apart than a long stop
  // are not back to back.
  period_ = std::clamp(period_, 7 * element - element / 8, longest_period_elements * element);
  follow_at_ = start + period_;
}

}  // namespace pc::tu
