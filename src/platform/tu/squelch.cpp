#include "platform/tu/squelch.h"

#include <algorithm>

namespace pc::tu {

namespace {

// The squelch opens when the last this many elements look like keyed tones (one tone strong,
// the other weak) rather than noise: the stronger tone's energies add up to this many times the
// weaker one's. For noise alone that ratio is about 3.4 (measured: five times ten minutes of
// noise reached 4.7 at most).
constexpr int window_elements = 100;
constexpr double opens_at = 5.8;
constexpr double closes_below = 4.8;
// How fast the measure of recent characters follows them.
constexpr double quality_rate = 0.1;

}  // namespace

void Squelch::reset(std::size_t element_samples, std::uint64_t now) {
  look_gap_ = element_samples / phases;
  next_look_ = now + element_samples;
  open_ = false;
  level_ = 3;
  strong_.assign(phases * window_elements, 0.0f);
  weak_.assign(phases * window_elements, 0.0f);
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
  open_ = open_ ? level_ >= closes_below || characters_good(now) : level_ >= opens_at;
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
  return now < locked_until_ && quality_strong_ >= closes_below * quality_weak_;
}

void Squelch::character_heard(double strong, double weak, std::uint64_t until) {
  quality_strong_ += quality_rate * (strong - quality_strong_);
  quality_weak_ += quality_rate * (weak - quality_weak_);
  locked_until_ = until;
}

}  // namespace pc::tu
