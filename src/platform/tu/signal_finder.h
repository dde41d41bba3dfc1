// Where keyed signals are in the audio: one averaged spectrum of everything heard serves every
// signal. A keyed signal of the set shift shows in it as two bands of energy the shift apart,
// each about a baud wide and both above the noise; a carrier or a voice harmonic fills one band
// of a pair, not both (what still passes, two carriers the shift apart, is left to the
// receivers' squelch).
#pragma once

#include <complex>
#include <cstddef>
#include <vector>

namespace pc::tu {

class SignalFinder {
 public:
  // Looks for pairs whose lower tone lies from lowest_hz and whose upper one up to highest_hz.
  SignalFinder(double sample_rate, double shift_hz, double baud, double lowest_hz,
               double highest_hz);
  // Hears audio; true when the spectrum has been brought up to date in it.
  bool feed(const float* samples, std::size_t count);

  // The lower tones of the pairs standing out of the noise now, low to high; each placed
  // within a fraction of the spectrum's bins.
  const std::vector<double>& pairs() const { return pairs_; }
  // How far the weaker band of the pair on this lower tone stands over the noise (about 1 for
  // noise alone).
  double pair_over_noise(double lower_hz) const;
  // Pairs whose weaker band stands this far over the noise are taken as signals; a signal held
  // is lost when its pair falls below the second.
  static constexpr double found_over_noise = 3.0;
  static constexpr double held_over_noise = 1.8;

  double shift_hz() const { return shift_; }
  double bin_hz() const { return rate_ / double(size_); }
  // The spectrum has been looked at often enough for its noise and pairs to mean something.
  bool settled() const;

 private:
  void look();
  double band_power(double hz) const;
  double centre_of(double hz) const;
  bool a_tone(double hz) const;
  bool balanced(double lower_hz) const;
  double noise_floor() const;
  void find_pairs();

  double rate_, shift_, baud_, lowest_, highest_;
  std::size_t size_;  // of a block, a power of two
  std::size_t hop_;   // samples from one block to the next
  std::vector<float> window_;
  std::vector<float> recent_;  // the newest size_ samples, a ring
  std::size_t next_ = 0;
  std::size_t since_look_ = 0;
  std::vector<double> windowed_;
  std::vector<std::complex<double>> data_;  // the lower half of its spectrum
  std::vector<double> spectrum_;  // averaged power by bin
  std::vector<double> below_;     // the sum of spectrum_ below each bin (a band's power at once)
  int looks_ = 0;
  double floor_ = 0;  // the noise's power in one bin
  std::vector<double> pairs_;
};

}  // namespace pc::tu
