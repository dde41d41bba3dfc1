#include "platform/tu/signal_finder.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "platform/tu/fft.h"

namespace pc::tu {

namespace {

// How much of each new block's spectrum goes into the average: about two seconds of audio
// make up most of it, enough to hold the noise's spread within a few tenths of a decibel.
constexpr double averaging = 0.12;
// The spectrum means something once this many blocks have gone into it.
constexpr int looks_to_settle = 6;
// The noise floor: this quantile of the bins across the band, low enough that a band full of
// stations does not lift it.
constexpr double floor_quantile = 0.3;
// Audio without noise (a recording made on a computer) has no floor to measure signals by:
// the floor is taken no lower than this part of the loudest bin, below a keyed tone's
// sidebands near it.
constexpr double least_floor = 1e-4;

}  // namespace

SignalFinder::SignalFinder(double sample_rate, double shift_hz, double baud, double lowest_hz,
                           double highest_hz)
    : rate_(sample_rate), shift_(shift_hz), baud_(baud), lowest_(lowest_hz), highest_(highest_hz) {
  // About a sixth of a second a block places a tone within a few hertz; blocks overlap by half,
  // so a signal is seen soon after it starts.
  size_ = spectrum_block_samples(rate_);
  hop_ = size_ / 2;
  const std::vector<double> window = hann_window(size_);
  window_.assign(window.begin(), window.end());
  recent_.assign(size_, 0.0f);
  windowed_.resize(size_);
  spectrum_.assign(size_ / 2, 0.0);
  below_.assign(size_ / 2 + 1, 0.0);
}

bool SignalFinder::feed(const float* samples, std::size_t count) {
  bool looked = false;
  for (std::size_t i = 0; i < count; ++i) {
    recent_[next_] = samples[i];
    next_ = next_ + 1 == size_ ? 0 : next_ + 1;
    if (++since_look_ < hop_) continue;
    since_look_ = 0;
    look();
    looked = true;
  }
  return looked;
}

bool SignalFinder::settled() const { return looks_ >= looks_to_settle; }

void SignalFinder::look() {
  for (std::size_t i = 0; i < size_; ++i) {
    windowed_[i] = double(recent_[(next_ + i) % size_] * window_[i]);
  }
  real_fft(windowed_, data_);
  const double weight = looks_ == 0 ? 1.0 : std::max(averaging, 1.0 / (looks_ + 1));
  for (std::size_t bin = 0; bin < spectrum_.size(); ++bin) {
    spectrum_[bin] += weight * (std::norm(data_[bin]) - spectrum_[bin]);
  }
  std::partial_sum(spectrum_.begin(), spectrum_.end(), below_.begin() + 1);
  ++looks_;
  floor_ = noise_floor();
  find_pairs();
}

// The power within half a baud of a frequency: where a keyed tone's energy mostly is.
// (Asked for some million times a second: the bins are rounded to by the processor's own
// rounding, not std::lround's.)
double SignalFinder::band_power(double hz) const {
  const long low = std::max(1L, std::lrint((hz - baud_ / 2) / bin_hz()));
  const long high = std::min(long(spectrum_.size()) - 1, std::lrint((hz + baud_ / 2) / bin_hz()));
  return high < low ? 0 : below_[std::size_t(high) + 1] - below_[std::size_t(low)];
}

// Where within half a baud of a frequency the energy above the noise is centred.
double SignalFinder::centre_of(double hz) const {
  const long low = std::max(1L, std::lround((hz - baud_ / 2) / bin_hz()));
  const long high = std::min(long(spectrum_.size()) - 1, std::lround((hz + baud_ / 2) / bin_hz()));
  double power = 0, moment = 0;
  for (long bin = low; bin <= high; ++bin) {
    const double above = std::max(0.0, spectrum_[bin] - floor_);
    power += above;
    moment += above * double(bin) * bin_hz();
  }
  return power > 0 ? moment / power : hz;
}

// A tone's band holds about the most energy of any band near it. A hard-keyed tone's
// sidebands stand 13 dB and more below it a baud and a half from it, 30 dB and more below it
// further out: energy near a far stronger tone is that tone's, not a tone of its own.
bool SignalFinder::a_tone(double hz) const {
  constexpr double near_peak = 0.8, sidebands_below = 0.2, far_sidebands_below = 1e-3;
  const double own = band_power(hz);
  const double reach = shift_ + 6 * baud_;
  for (double off = -reach; off <= reach; off += bin_hz()) {
    const double distance = std::abs(off);
    const double share = distance <= baud_ / 2   ? near_peak
                         : distance <= 2 * baud_ ? sidebands_below
                                                 : far_sidebands_below;
    if (own < share * band_power(hz + off)) return false;
  }
  return true;
}

// A station's two tones are about as strong as each other (a receiver's filter or fading may
// leave one some decibels weaker); a strong station's sidebands a shift from one of its tones
// are far weaker than the tone.
bool SignalFinder::balanced(double lower_hz) const {
  constexpr double weaker_at_most = 0.1;
  const double lower = band_power(lower_hz), upper = band_power(lower_hz + shift_);
  return std::min(lower, upper) >= weaker_at_most * std::max(lower, upper);
}

double SignalFinder::noise_floor() const {
  const long low = std::max(1L, std::lround(lowest_ / bin_hz()));
  const long high = std::min(long(spectrum_.size()) - 1, std::lround(highest_ / bin_hz()));
  if (high <= low) return 0;
  std::vector<double> bins(spectrum_.begin() + low, spectrum_.begin() + high + 1);
  const double loudest = *std::max_element(bins.begin(), bins.end());
  auto at = bins.begin() + long(floor_quantile * double(bins.size()));
  std::nth_element(bins.begin(), at, bins.end());
  return std::max(*at, least_floor * loudest);
}

double SignalFinder::pair_over_noise(double lower_hz) const {
  if (floor_ <= 0) return 0;
  const double bins_in_band = baud_ / bin_hz() + 1;
  return std::min(band_power(lower_hz), band_power(lower_hz + shift_)) / (floor_ * bins_in_band);
}

// Each lower tone a bin apart is tried; a pair is where the weaker band is best over a run of
// them (the bands move a whole bin at a time, so the best holds over a few: the middle of the
// run counts). Of pairs closer than a baud, the stronger one stands for both.
void SignalFinder::find_pairs() {
  pairs_.clear();
  if (!settled()) return;
  struct Candidate {
    double lower_hz, over_noise;
  };
  std::vector<Candidate> tried;
  for (double lower = lowest_; lower + shift_ <= highest_; lower += bin_hz()) {
    tried.push_back({lower, pair_over_noise(lower)});
  }
  std::vector<Candidate> peaks;
  for (std::size_t i = 0; i < tried.size(); ++i) {
    if (tried[i].over_noise < found_over_noise) continue;
    if (i > 0 && tried[i - 1].over_noise >= tried[i].over_noise) continue;
    std::size_t end = i;
    while (end + 1 < tried.size() && tried[end + 1].over_noise == tried[i].over_noise) ++end;
    if (end + 1 < tried.size() && tried[end + 1].over_noise > tried[i].over_noise) continue;
    peaks.push_back({(tried[i].lower_hz + tried[end].lower_hz) / 2, tried[i].over_noise});
  }
  std::sort(peaks.begin(), peaks.end(),
            [](const Candidate& a, const Candidate& b) { return a.over_noise > b.over_noise; });
  // Each band's energy must be centred where its tone is: a band that only catches the edge of
  // another station's tone (its sidebands, or a strong neighbour's) is not a tone.
  const double off_centre = std::max(2 * bin_hz(), baud_ / 4);
  for (const Candidate& peak : peaks) {
    const double lower_centre = centre_of(peak.lower_hz);
    const double upper_centre = centre_of(peak.lower_hz + shift_);
    if (std::abs(lower_centre - peak.lower_hz) > off_centre ||
        std::abs(upper_centre - peak.lower_hz - shift_) > off_centre ||
        !a_tone(peak.lower_hz) || !a_tone(peak.lower_hz + shift_) ||
        !balanced(peak.lower_hz)) {
      continue;
    }
    const double lower = (lower_centre + upper_centre - shift_) / 2;
    const bool near_stronger = std::any_of(pairs_.begin(), pairs_.end(), [&](double taken) {
      return std::abs(taken - lower) < baud_;
    });
    if (!near_stronger) pairs_.push_back(lower);
  }
  std::sort(pairs_.begin(), pairs_.end());
}

}  // namespace pc::tu
