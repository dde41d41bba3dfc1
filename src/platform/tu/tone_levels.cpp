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
// The likelihood is that of freely fading tones from half the variation of Rayleigh fading on
// (measured: on two-path fading that takes the errors from 10 % to 4 % at +6 dB, where the
// steady model is the better one for a tone faded but steady).
constexpr double fading_weight = 2;
// The measure of fading follows four times more slowly than the levels: from a few elements
// the noise makes it up (measured: at 76.92 baud and -7 dB that doubled the errors).
constexpr double fading_rate_share = 0.25;

}  // namespace

void ToneLevels::start(double mark_energy, double space_energy, double noise_energy) {
  noise_energy_ = std::max(noise_energy, 1e-12);
  mark_energy_ = mark_energy;
  space_energy_ = space_energy;
  fading_ = 0;
  learnt_elements_ = 0;
}

void ToneLevels::learn(double mark_energy, double space_energy, bool mark) {
  double on = mark ? mark_energy : space_energy;
  double off = mark ? space_energy : mark_energy;
  double& energy = mark ? mark_energy_ : space_energy_;
  // At first each element counts for much, then the measures settle.
  double rate = std::max(learning_rate, 1.0 / (8 + learnt_elements_++));
  // How far the tone's energy strays from its mean beyond what the noise makes it stray: a
  // steady tone of energy S in noise N varies by 2SN + N^2, one that fades freely by (S + N)^2.
  double signal = std::max(energy - noise(), faintest_tone * noise());
  double steady = 2 * signal * noise() + noise() * noise();
  double excess = ((on - energy) * (on - energy) - steady) / (signal * signal);
  fading_ += rate * fading_rate_share * (std::clamp(excess, -1.0, 2.0) - fading_);
  energy += rate * (on - energy);
  noise_energy_ += rate * (off - noise_energy_);
}

double ToneLevels::noise() const { return std::max(noise_energy_, 1e-12); }

double ToneLevels::amplitude(double energy) const {
  double noise_energy = noise();
  return std::sqrt(std::max(energy - noise_energy, faintest_tone * noise_energy));
}

double ToneLevels::likelihood(double mark_energy, double space_energy) const {
  const double noise_energy = noise();
  const double mark = mark_amplitude() * mark_amplitude() / noise_energy;
  const double space = space_amplitude() * space_amplitude() / noise_energy;
  double fading = mark_energy / noise_energy * mark / (mark + 1) - std::log1p(mark) -
                  space_energy / noise_energy * space / (space + 1) + std::log1p(space);
  double mark_a = std::sqrt(mark) * std::sqrt(noise_energy);
  double space_a = std::sqrt(space) * std::sqrt(noise_energy);
  double steady = log_bessel_i0(2 * mark_a * std::sqrt(mark_energy) / noise_energy) -
                  log_bessel_i0(2 * space_a * std::sqrt(space_energy) / noise_energy) - mark + space;
  double weight = std::clamp(fading_weight * fading_, 0.0, 1.0);
  return weight * fading + (1 - weight) * steady;
}

double ToneLevels::mark_over_space_db() const {
  return 20 * std::log10(mark_amplitude() / space_amplitude());
}

}  // namespace pc::tu
