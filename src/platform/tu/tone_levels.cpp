#include "platform/tu/tone_levels.h"

#include <algorithm>
#include <cmath>

#include "platform/tu/log_bessel.h"

namespace pc::tu {

void ToneLevels::start(double mark_energy, double space_energy, double noise_energy) {
  noise_energy_ = std::max(noise_energy, 1e-12);
  mark_energy_ = mark_energy;
  space_energy_ = space_energy;
  fading_ = 0;
  learnt_elements_ = 0;
  prepare();
}

void ToneLevels::learn(double mark_energy, double space_energy, bool mark) {
  double on = mark ? mark_energy : space_energy;
  double off = mark ? space_energy : mark_energy;
  double& energy = mark ? mark_energy_ : space_energy_;
  // At first each element counts for much, then the measures settle.
  double rate = std::max(tuning_.levels_learning_rate_per_element, 1.0 / (8 + learnt_elements_++));
  // How far the tone's energy strays from its mean beyond what the noise makes it stray: a
  // steady tone of energy S in noise N varies by 2SN + N^2, one that fades freely by (S + N)^2.
  double signal = signal_energy(energy);
  double steady = 2 * signal * noise() + noise() * noise();
  double excess = ((on - energy) * (on - energy) - steady) / (signal * signal);
  fading_ += rate * tuning_.levels_fading_rate_of_learning * (std::clamp(excess, -1.0, 2.0) - fading_);
  energy += rate * (on - energy);
  noise_energy_ += rate * (off - noise_energy_);
  prepare();
}

ToneLevels ToneLevels::as_sent(double mark_energy, double space_energy) const {
  ToneLevels levels = *this;
  levels.mark_energy_ = mark_energy;
  levels.space_energy_ = space_energy;
  levels.prepare();
  return levels;
}

double ToneLevels::noise() const { return std::max(noise_energy_, 1e-12); }

double ToneLevels::signal_energy(double energy) const {
  return std::max(energy - noise(), tuning_.levels_faintest_tone_of_noise * noise());
}

// The log-likelihood, up to a term common to both hypotheses, of an element of a tone sent
// whose energy (over the noise's) is `heard`, the other tone not sent: a mixture of the steady
// tone and the freely fading one.
double ToneLevels::sent(double heard, const Expected& tone) const {
  const double steady =
      log_steady_share_ - heard - tone.energy + log_bessel_i0(2 * std::sqrt(heard * tone.energy));
  const double faded = tone.faded_offset - heard / (1 + tone.energy);
  const double apart = std::abs(steady - faded);
  return std::max(steady, faded) + (apart < 30 ? std::log1p(std::exp(-apart)) : 0);
}

double ToneLevels::likelihood(double mark_energy, double space_energy) const {
  const double heard_mark = mark_energy * inverse_noise_;
  const double heard_space = space_energy * inverse_noise_;
  // The tone not sent is noise alone: its energy counts against the hypothesis.
  return sent(heard_mark, mark_) - heard_space - (sent(heard_space, space_) - heard_mark);
}

// What the likelihood needs of the measures, worked out once for each change of them.
void ToneLevels::prepare() {
  const double fading_share = std::clamp(tuning_.levels_fading_weight * fading_, tuning_.levels_least_model_share, 1 - tuning_.levels_least_model_share);
  const double log_fading_share = std::log(fading_share);
  log_steady_share_ = std::log1p(-fading_share);
  inverse_noise_ = 1 / noise();
  auto expected = [&](double tone_energy) {
    double energy = signal_energy(tone_energy) * inverse_noise_;
    return Expected{energy, log_fading_share - std::log1p(energy)};
  };
  mark_ = expected(mark_energy_);
  space_ = expected(space_energy_);
}

double ToneLevels::mark_over_space_db() const {
  return 20 * std::log10(mark_amplitude() / space_amplitude());
}

}  // namespace pc::tu
