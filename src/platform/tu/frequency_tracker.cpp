#include "platform/tu/frequency_tracker.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/tu/tone_finder.h"

namespace pc::tu {

FrequencyTracker::FrequencyTracker(double sample_rate, FskTones tones, const ReceiverTuning& tuning)
    : tuning_(tuning), rate_(sample_rate), tones_(tones) {}

FrequencyTracker::~FrequencyTracker() = default;

void FrequencyTracker::set_baud(double baud) {
  baud_ = baud;
  start_tone_finder();
}

void FrequencyTracker::set_reach(double max_offset_hz) {
  max_offset_hz_ = max_offset_hz;
  offset_hz_ = 0;
  widened_hz_ = 0;
  apart_turn_ = {0, 0};
  start_tone_finder();
}

void FrequencyTracker::reset() {
  residual_hz_ = 0;
  followed_ = 0;
}

void FrequencyTracker::start_tone_finder() {
  finder_.reset();
  if (max_offset_hz_ > 0) {
    finder_ = std::make_unique<ToneFinder>(rate_, tones_, baud_, max_offset_hz_, tuning_);
  }
}

bool FrequencyTracker::pair_in_place() const { return finder_ && finder_->pair_in_place(); }

void FrequencyTracker::forget_pair_in_place() {
  if (finder_) finder_->forget();
}

// Each tone where the tuning has put it: both moved by the offset, and each away from the other
// by half as much as the sender's shift is wider than the set one.
double FrequencyTracker::mark_hz() const {
  const double away = tones_.space_hz > tones_.mark_hz ? -0.5 : 0.5;
  return tones_.mark_hz + offset_hz_ + away * widened_hz_;
}

double FrequencyTracker::space_hz() const {
  const double away = tones_.space_hz > tones_.mark_hz ? 0.5 : -0.5;
  return tones_.space_hz + offset_hz_ + away * widened_hz_;
}

FrequencyTracker::Moved FrequencyTracker::hear(float sample) {
  ToneFinder::Placed placed;
  if (!finder_ || !finder_->hear(sample, {offset_hz_, widened_hz_}, placed)) return Moved::no;
  const bool far = std::abs(placed.offset - offset_hz_) > tuning_.finder_far_move_of_baud * baud_;
  offset_hz_ = placed.offset;
  widened_hz_ = std::clamp(placed.widened, -widest_widening(), widest_widening());
  return far ? Moved::far : Moved::near;
}

double FrequencyTracker::hertz(std::complex<double> turn, double element) const {
  return std::arg(turn) * rate_ / (2 * std::numbers::pi * element);
}

bool FrequencyTracker::follow(std::complex<double> space_turning, std::complex<double> mark_turning,
                              double element) {
  const std::complex<double> both = space_turning + mark_turning;
  if (std::abs(both) == 0) return false;
  const double off_hz = hertz(both, element);
  if (max_offset_hz_ <= 0) {
    residual_hz_ += tuning_.frequency_gain * (off_hz - residual_hz_);
    return false;
  }
  // A few characters bring the tuning onto the signal; after that each one's measure, noisy
  // on a weak signal, moves it less and less.
  double gain = std::max(tuning_.settled_frequency_gain,
                         tuning_.frequency_gain /
                             (1 + followed_++ / tuning_.frequency_settling_characters));
  offset_hz_ = std::clamp(offset_hz_ + gain * off_hz, -max_offset_hz_, max_offset_hz_);
  if (followed_ > tuning_.apart_after_characters && std::abs(space_turning) > 0 &&
      std::abs(mark_turning) > 0) {
    follow_widening(space_turning, mark_turning, element);
  }
  return true;
}

// Noise on one character's measure is not a wider shift, nor is a sender whose phases jump at
// every element: the tones move apart only where the mean over many lines up and is clearly
// off.
void FrequencyTracker::follow_widening(std::complex<double> space_turning,
                                       std::complex<double> mark_turning, double element) {
  const std::complex<double> turn = space_turning * std::conj(mark_turning);
  apart_turn_ += tuning_.apart_rate * (turn / std::abs(turn) - apart_turn_);
  if (std::abs(apart_turn_) < tuning_.apart_lined_up) return;
  const double away = tones_.space_hz > tones_.mark_hz ? 1 : -1;
  const double apart_hz = away * hertz(apart_turn_, element);
  // Once moved apart that far, the sender's shift is off the set one: followed more closely.
  const double from_hz = tuning_.apart_from_of_baud * baud_;
  const bool shift_off = std::abs(widened_hz_) >= from_hz;
  if (std::abs(apart_hz) < (shift_off ? tuning_.apart_settled_from_of_baud * baud_ : from_hz)) {
    return;
  }
  const double moved = std::clamp(widened_hz_ + tuning_.widening_gain * apart_hz,
                                  -widest_widening(), widest_widening()) -
                       widened_hz_;
  widened_hz_ += moved;
  apart_turn_ *= std::polar(1.0, -away * moved * 2 * std::numbers::pi * element / rate_);
}

double FrequencyTracker::widest_widening() const {
  return tuning_.widest_shift_error_of_shift * std::abs(tones_.space_hz - tones_.mark_hz);
}

}  // namespace pc::tu
