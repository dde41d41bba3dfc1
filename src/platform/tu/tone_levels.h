// What the receiver has measured of a signal: each tone's energy in an element when it is sent
// and the noise's, and from them the likelihood that an element was mark or space.
#pragma once

#include <cmath>

#include "platform/tu/receiver_tuning.h"

namespace pc::tu {

class ToneLevels {
 public:
  explicit ToneLevels(const ReceiverTuning& tuning = {}) : tuning_(tuning) { prepare(); }
  // Starts the measures afresh from a first look at the signal.
  void start(double mark_energy, double space_energy, double noise_energy);
  // An element decided as mark (or space) with these two correlator energies.
  void learn(double mark_energy, double space_energy, bool mark);
  // The log-likelihood ratio of mark against space for an element with these energies. For
  // steady tones each tone's envelope is Rician when it is sent and Rayleigh when it is not.
  // Where the tones fade on their own (as a path of two rays makes the two frequencies do),
  // the energy of a tone sent is exponential about its mean, so that a tone weaker than
  // measured is not taken for the other tone. Each hypothesis is a mixture of the two models,
  // the fading one's share growing as far as the sent tones' energies vary more than the noise
  // makes them.
  double likelihood(double mark_energy, double space_energy) const;
  // Each tone's amplitude above the noise, and the noise energy, as the decisions use them.
  double mark_amplitude() const { return amplitude(mark_energy_); }
  double space_amplitude() const { return amplitude(space_energy_); }
  double noise() const;
  // Each tone's mean energy in an element when it is sent, the noise's included.
  double mark_energy() const { return mark_energy_; }
  double space_energy() const { return space_energy_; }
  // How many dB the mark tone is stronger than the space tone.
  double mark_over_space_db() const;
  double fading() const { return fading_; }
  // The same measures but for each tone's energy in an element when it is sent.
  ToneLevels as_sent(double mark_energy, double space_energy) const;

 private:
  // A tone's energy (and its amplitude) above the noise, from its energy in an element.
  double signal_energy(double energy) const;
  double amplitude(double energy) const { return std::sqrt(signal_energy(energy)); }
  // A tone's energy when sent, over the noise's, and the fading model's constant for it.
  struct Expected {
    double energy = 1;
    double faded_offset = 0;
  };
  double sent(double heard, const Expected& tone) const;
  void prepare();

  ReceiverTuning tuning_;
  double mark_energy_ = 1, space_energy_ = 1, noise_energy_ = 1;
  double fading_ = 0;  // 0 for steady tones, 1 for tones that fade freely
  int learnt_elements_ = 0;
  // Worked out from the measures above whenever they change.
  double log_steady_share_ = 0;  // the steady model's share in the mixture, from fading_
  double inverse_noise_ = 1;
  Expected mark_, space_;
};

}  // namespace pc::tu
