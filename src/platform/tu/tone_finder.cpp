#include "platform/tu/tone_finder.h"

#include <algorithm>
#include <cmath>

#include "platform/tu/fft.h"

namespace pc::tu {

ToneFinder::ToneFinder(double sample_rate, FskTones tones, double baud, double max_offset_hz,
                       const ReceiverTuning& tuning)
    : tuning_(tuning),
      rate_(sample_rate), tones_(tones), baud_(baud), max_offset_(max_offset_hz) {
  size_ = spectrum_block_samples(rate_);
  block_.assign(size_, 0.0f);
  const std::vector<double> window = hann_window(size_);
  window_.assign(window.begin(), window.end());
  spectrum_.assign(size_ / 2, 0.0);
}

// The power within half a baud of a frequency: where a keyed tone's energy mostly is.
double ToneFinder::band_power(double hz) const {
  double bin_hz = rate_ / size_;
  long low = std::lround((hz - baud_ / 2) / bin_hz);
  long high = std::lround((hz + baud_ / 2) / bin_hz);
  double power = 0;
  for (long bin = std::max(low, 1L); bin <= high && bin < static_cast<long>(spectrum_.size()); ++bin) {
    power += spectrum_[bin];
  }
  return power;
}

// A keyed signal sounds on both tones; a carrier on one only, however strong: the weaker of the
// two bands is what counts.
double ToneFinder::pair_power(double offset) const {
  return 2 * std::min(band_power(tones_.mark_hz + offset), band_power(tones_.space_hz + offset));
}

// The centre of each tone's energy about where the receiver has it places it within a fraction
// of a bin: the two tones move together by the mean of their two places, and apart by their
// difference (a tone far off is placed nearer with every block).
ToneFinder::Placed ToneFinder::fine_places(double coarse, double widened) const {
  double bin_hz = rate_ / size_;
  double off[2] = {0, 0};
  const double away = tones_.space_hz > tones_.mark_hz ? 1 : -1;
  const double tones[2] = {tones_.mark_hz + coarse - away * widened / 2,
                           tones_.space_hz + coarse + away * widened / 2};
  for (int tone = 0; tone < 2; ++tone) {
    const double hz = tones[tone];
    double power = 0, moment = 0;
    long low = std::max(1L, std::lround((hz - baud_ / 2) / bin_hz));
    long high = std::min(static_cast<long>(spectrum_.size()) - 1, std::lround((hz + baud_ / 2) / bin_hz));
    for (long bin = low; bin <= high; ++bin) {
      power += spectrum_[bin];
      moment += spectrum_[bin] * bin * bin_hz;
    }
    off[tone] = power > 0 ? moment / power - hz : 0;
  }
  return {coarse + (off[0] + off[1]) / 2, widened + away * (off[1] - off[0])};
}

bool ToneFinder::hear(float sample, const Placed& current, Placed& placed) {
  block_[filled_++] = sample;
  if (filled_ < size_) return false;
  filled_ = 0;
  const bool settled = on_tones_ >= tuning_.finder_settled_after_blocks;
  if (settled && ++since_looked_ < tuning_.settled_afc_every_blocks) return false;
  since_looked_ = 0;
  bool on_tones = false;
  const bool moved = look(current, placed, on_tones);
  on_tones_ = on_tones ? on_tones_ + 1 : 0;
  return moved;
}

// The block into the spectrum, and the tones placed from it; on_tones when the receiver has
// them where they are, or as well as anywhere (also where no pair stands over the noise).
bool ToneFinder::look(const Placed& current, Placed& placed, bool& on_tones) {
  std::vector<std::complex<double>> data(size_);
  for (std::size_t i = 0; i < size_; ++i) data[i] = block_[i] * window_[i];
  fft(data);
  double weight = blocks_ == 0 ? 1.0 : tuning_.finder_averaging_per_block;
  for (std::size_t bin = 0; bin < spectrum_.size(); ++bin) {
    spectrum_[bin] += weight * (std::norm(data[bin]) - spectrum_[bin]);
  }
  if (++blocks_ < 3) return false;

  // The noise floor: the median bin across the range where the tones may be.
  double bin_hz = rate_ / size_;
  double lowest = std::min(tones_.mark_hz, tones_.space_hz) - max_offset_ - baud_;
  double highest = std::max(tones_.mark_hz, tones_.space_hz) + max_offset_ + baud_;
  std::vector<double> range;
  for (long bin = std::max(1L, std::lround(lowest / bin_hz));
       bin <= std::lround(highest / bin_hz) && bin < static_cast<long>(spectrum_.size()); ++bin) {
    range.push_back(spectrum_[bin]);
  }
  if (range.empty()) return false;
  std::nth_element(range.begin(), range.begin() + range.size() / 2, range.end());
  double floor = range[range.size() / 2];

  // The bands move a whole bin at a time, so the best power holds over a run of candidates:
  // the middle of the run is where the tones are.
  double best_power = -1, run_start = current.offset, run_end = current.offset, loudest = 0;
  for (double candidate = -max_offset_; candidate <= max_offset_; candidate += 1.0) {
    double power = pair_power(candidate);
    loudest = std::max({loudest, band_power(tones_.mark_hz + candidate),
                        band_power(tones_.space_hz + candidate)});
    if (power > best_power) best_power = power, run_start = run_end = candidate;
    else if (power == best_power && run_end == candidate - 1.0) run_end = candidate;
  }
  const Placed best = fine_places((run_start + run_end) / 2, current.widened);
  double bins_in_pair = 2 * (baud_ / bin_hz + 1);
  // A pair heard no clearer than the noise here offers no better place either.
  if (best_power < tuning_.finder_above_noise_ratio * floor * bins_in_pair) {
    on_tones = true;
    return false;
  }
  // Until both tones have been heard (a carrier before the first character) there is nothing
  // to place them by.
  if (best_power < 2 * tuning_.finder_weaker_tone_of_loudest * loudest) return false;
  // The sender's shift is taken from here where it differs from the receiver's by more than the
  // receiver can follow character by character (its measure turns round where the tones are half a baud farther apart).
  const bool shift_off = std::abs(best.widened - current.widened) >= baud_ / 4;
  const double widened = shift_off ? best.widened : current.widened;
  if (std::abs(best.offset - current.offset) < bin_hz / 2) {
    on_tones = !shift_off;
    pair_in_place_ = pair_in_place_ || on_tones;
    if (!shift_off) return false;
    placed = {current.offset, widened};
    return true;
  }
  if (best_power < tuning_.finder_better_than_now_ratio * pair_power(current.offset)) {
    on_tones = !shift_off;  // no clearly better place than the receiver's own
    pair_in_place_ = pair_in_place_ || on_tones;
    return false;
  }
  placed = {best.offset, widened};
  return true;
}

}  // namespace pc::tu
