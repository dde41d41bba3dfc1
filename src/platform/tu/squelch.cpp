#include "platform/tu/squelch.h"

#include <algorithm>

namespace pc::tu {

void Squelch::reset(std::size_t element_samples, std::uint64_t now) {
  look_gap_ = element_samples / phases;
  next_look_ = now + element_samples;
  open_ = false;
  level_ = 3;
  strong_.assign(phases * tuning_.squelch_window_elements, 0.0f);
  weak_.assign(phases * tuning_.squelch_window_elements, 0.0f);
  strong_sums_.fill(0);
  weak_sums_.fill(0);
  next_ = 0;
  filled_ = 0;
}

Squelch::Change Squelch::look(std::uint64_t now, float mark_energy, float space_energy) {
  next_look_ = now + look_gap_;
  float strong = std::max(mark_energy, space_energy);
  float weak = std::min(mark_energy, space_energy);
  std::size_t phase = next_ % phases;
  strong_sums_[phase] += strong - strong_[next_];
  weak_sums_[phase] += weak - weak_[next_];
  strong_[next_] = strong;
  weak_[next_] = weak;
  next_ = (next_ + 1) % strong_.size();
  // A few moments of noise can look like anything: the window must hold enough of what was
  // heard since it was emptied before it is believed.
  if (filled_ < strong_.size()) ++filled_;
  if (filled_ < phases * elements_to_judge) return Change::none;
  measure_level();
  bool was_open = open_;
  // While characters keep coming, their own quality holds the squelch: it is measured where
  // the elements are, so it tells a weak signal from noise better than the blind measure.
  open_ = open_ ? level_ >= tuning_.squelch_closes_below_ratio || characters_good(now) : level_ >= tuning_.squelch_opens_at_ratio;
  if (open_ == was_open) return Change::none;
  // A transmission's first characters are judged by the audio that opened the squelch.
  if (open_ && now >= locked_until_) {
    quality_strong_ = level_;
    quality_weak_ = 1;
  }
  return open_ ? Change::opened : Change::closed;
}

void Squelch::measure_level() {
  level_ = 0;
  for (std::size_t i = 0; i < phases; ++i) {
    if (weak_sums_[i] > 0) level_ = std::max(level_, strong_sums_[i] / weak_sums_[i]);
  }
}

bool Squelch::characters_good(std::uint64_t now) const {
  return now < locked_until_ && quality_strong_ >= tuning_.squelch_closes_below_ratio * quality_weak_;
}

void Squelch::character_heard(double strong, double weak, std::uint64_t until) {
  quality_strong_ += tuning_.squelch_quality_rate_per_character * (strong - quality_strong_);
  quality_weak_ += tuning_.squelch_quality_rate_per_character * (weak - quality_weak_);
  locked_until_ = until;
}

}  // namespace pc::tu
