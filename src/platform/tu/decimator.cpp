#include "platform/tu/decimator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/tu/fsk.h"

namespace pc::tu {

namespace {

// Of the rate given: what is kept whole, and where what is kept is stopped. Between the two,
// what passes only folds onto itself above the kept band.
constexpr double pass_edge = 0.4;
constexpr double stop_edge = 0.6;
// Taps for each transition width of the lowered rate: a Blackman window stops 74 dB.
constexpr double blackman_width = 5.5;

double blackman(std::size_t n, std::size_t length) {
  const double x = 2 * std::numbers::pi * double(n) / double(length - 1);
  return 0.42 - 0.5 * std::cos(x) + 0.08 * std::cos(2 * x);
}

// A low-pass filter cut half way across the transition, at unity gain.
std::vector<float> low_pass(unsigned factor) {
  auto length = static_cast<std::size_t>(blackman_width * factor / (stop_edge - pass_edge));
  length |= 1;  // odd, so the filter is centred on a sample
  const double cutoff = 0.5 / factor;  // cycles a sample heard
  const double middle = double(length - 1) / 2;
  std::vector<double> taps(length);
  double sum = 0;
  for (std::size_t n = 0; n < length; ++n) {
    const double t = double(n) - middle;
    const double sinc = t == 0 ? 1 : std::sin(2 * std::numbers::pi * cutoff * t) /
                                         (2 * std::numbers::pi * cutoff * t);
    taps[n] = sinc * blackman(n, length);
    sum += taps[n];
  }
  std::vector<float> kept(length);
  for (std::size_t n = 0; n < length; ++n) kept[n] = float(taps[n] / sum);
  return kept;
}

}  // namespace

unsigned Decimator::factor_for(double rate, double highest_hz) {
  return std::max(1u, static_cast<unsigned>(pass_edge * rate / highest_hz));
}

Decimator::Decimator(unsigned factor) : factor_(std::max(1u, factor)) {
  if (factor_ == 1) return;
  taps_ = low_pass(factor_);
  length_ = taps_.size();
  // Zero taps up to a whole number of lanes; the history has room for them past its end.
  padded_ = (length_ + lane_count - 1) / lane_count * lane_count;
  taps_.resize(padded_, 0.0f);
  history_.assign(2 * length_ + lane_count, 0.0f);
}

void Decimator::feed(const float* samples, std::size_t count, std::vector<float>& out) {
  if (factor_ == 1) {
    out.insert(out.end(), samples, samples + count);
    return;
  }
  const std::size_t length = length_;
  for (std::size_t i = 0; i < count; ++i) {
    history_[next_] = history_[next_ + length] = samples[i];
    next_ = next_ + 1 == length ? 0 : next_ + 1;
    if (++phase_ < factor_) continue;
    phase_ = 0;
    // The oldest sample is at next_, the newest just before it; the filter is symmetric.
    const float* window = history_.data() + next_;
    // Sums in lanes, which the compiler can keep in one vector register.
    float lanes[lane_count] = {};
    for (std::size_t n = 0; n < padded_; n += lane_count) {
      for (std::size_t lane = 0; lane < lane_count; ++lane) {
        lanes[lane] += taps_[n + lane] * window[n + lane];
      }
    }
    float sum = 0;
    for (float lane : lanes) sum += lane;
    out.push_back(sum);
  }
}

void Decimator::reset() {
  std::fill(history_.begin(), history_.end(), 0.0f);
  next_ = 0;
  phase_ = 0;
}

// What the receiver must hear whole: the highest space tone the mark control reaches, with the
// frequency correction's widest reach and the keyed signal's sidebands. A wide shift also needs
// fine steps in time: the data elements are decided together from their phases, and one
// sample's step turns the two tones 360 degrees * shift / rate apart, kept within 7.5 degrees
// (at 15 degrees, which hears 850 Hz shift at 24 kHz, the benchmark's "13 ms elements (76.92
// Bd), SPEED 75, 850 Hz" at -7 dB lost twice the characters when this was chosen).
unsigned receiver_decimation(double rate, double shift_hz) {
  constexpr double sidebands_hz = 250;
  constexpr double samples_a_shift_cycle = 48;
  unsigned factor = Decimator::factor_for(
      rate, highest_mark_hz + shift_hz + widest_frequency_correction_hz + sidebands_hz);
  while (factor > 1 && rate / factor < samples_a_shift_cycle * shift_hz) --factor;
  return factor;
}

}  // namespace pc::tu
