#include "platform/tu/tone_levels.h"

#include <algorithm>
#include <cmath>

#include "platform/tu/log_bessel.h"

namespace pc::tu {

namespace {

// How fast the measures follow the signal, per element, once they have settled.
constexpr double learning_rate = 0.03;
// A tone is never taken as weaker than this part of the noise: a tone faded away entirely
// still leaves the other to decide by.
constexpr double faintest_tone = 0.01;

}  // namespace

void ToneLevels::start(double mark_energy, double space_energy, double noise_energy) {
  noise_energy_ = std::max(noise_energy, 1e-12);
  mark_energy_ = mark_energy;
  space_energy_ = space_energy;
  learnt_elements_ = 0;
}

void ToneLevels::learn(double mark_energy, double space_energy, bool mark) {
  double on = mark ? mark_energy : space_energy;
  double off = mark ? space_energy : mark_energy;
  double& energy = mark ? mark_energy_ : space_energy_;
  // At first each element counts for much, then the measures settle.
  double rate = std::max(learning_rate, 1.0 / (8 + learnt_elements_++));
  energy += rate * (on - energy);
  noise_energy_ += rate * (off - noise_energy_);
}

double ToneLevels::noise() const { return std::max(noise_energy_, 1e-12); }

double ToneLevels::amplitude(double energy) const {
  double noise_energy = noise();
  return std::sqrt(std::max(energy - noise_energy, faintest_tone * noise_energy));
}

double ToneLevels::likelihood(double mark_energy, double space_energy) const {
  double noise_energy = noise();
  double mark_a = mark_amplitude();
  double space_a = space_amplitude();
  double mark = log_bessel_i0(2 * mark_a * std::sqrt(mark_energy) / noise_energy);
  double space = log_bessel_i0(2 * space_a * std::sqrt(space_energy) / noise_energy);
  return mark - space - (mark_a * mark_a - space_a * space_a) / noise_energy;
}

double ToneLevels::mark_over_space_db() const {
  return 20 * std::log10(mark_amplitude() / space_amplitude());
}

}  // namespace pc::tu
