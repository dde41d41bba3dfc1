// Phase-continuous FSK for the codes a UART sends: every element boundary falls on the sample
// nearest its exact place, and the sine runs on through each change of tone.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/tu/fsk.h"

namespace pc::tu {

namespace {

constexpr int ramp_samples_at_48k = 96;  // 2 ms

}  // namespace

FskModulator::FskModulator(double sample_rate, FskTones tones, double level)
    : rate_(sample_rate), tones_(tones), level_(level) {}

void FskModulator::set_timing(const FskTiming& timing) { timing_ = timing; }

void FskModulator::queue(std::uint8_t code, std::uint64_t not_before) {
  waiting_.push_back(Waiting{static_cast<std::uint8_t>(code & 0x1F), not_before});
}

bool FskModulator::next_due_by(double sample) const {
  return keyed_ && !waiting_.empty() && static_cast<double>(waiting_.front().not_before) <= sample;
}

void FskModulator::set_keyed(bool keyed) { keyed_ = keyed; }

void FskModulator::start_next_character() {
  code_ = waiting_.front().code;
  waiting_.erase(waiting_.begin());
  element_ = 0;
  character_start_ = static_cast<double>(sample_);
}

// The tone of the element that the current sample belongs to; moves on to the next element and
// the next character as their boundaries are reached.
double FskModulator::tone_now() {
  if (element_ < 0 && next_due_by(static_cast<double>(sample_))) start_next_character();
  if (element_ < 0) return tones_.mark_hz;
  double length = rate_ / timing_.baud;
  double offset = static_cast<double>(sample_) - character_start_;
  double stop_end = (6 + timing_.stop_elements) * length;
  if (offset + 0.5 >= stop_end) {
    // The stop element is over: a next character that was due by then begins on the exact
    // grid; one that comes later begins on its own sample.
    element_ = -1;
    if (next_due_by(character_start_ + stop_end)) {
      double next_start = character_start_ + stop_end;
      start_next_character();
      character_start_ = next_start;
    }
    if (element_ < 0) return tones_.mark_hz;
    offset = static_cast<double>(sample_) - character_start_;
  }
  int element = static_cast<int>(std::floor((offset + 0.5) / length));
  if (element == 0) return tones_.space_hz;
  if (element >= 6) return tones_.mark_hz;
  return (code_ >> (element - 1)) & 1 ? tones_.mark_hz : tones_.space_hz;
}

void FskModulator::render(float* out, std::size_t count) {
  const int ramp_length = std::max(1, static_cast<int>(std::lround(ramp_samples_at_48k * rate_ / 48000)));
  for (std::size_t i = 0; i < count; ++i, ++sample_) {
    if (keyed_ && ramp_ < ramp_length) ++ramp_;
    if (!keyed_ && ramp_ > 0) --ramp_;
    if (ramp_ == 0) {
      out[i] = 0;
      // Unkeyed: what is still queued waits for the next keying.
      element_ = -1;
      continue;
    }
    double hz = tone_now();
    double gain = 0.5 - 0.5 * std::cos(std::numbers::pi * ramp_ / ramp_length);
    out[i] = static_cast<float>(level_ * gain * std::sin(2 * std::numbers::pi * phase_));
    phase_ += hz / rate_;
    phase_ -= std::floor(phase_);
  }
}

}  // namespace pc::tu
