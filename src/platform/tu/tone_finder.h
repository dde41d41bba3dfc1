// The receiver's automatic frequency correction: finds where a keyed signal's two tones are,
// within a range around the nominal ones, from the averaged spectrum of what is heard.
#pragma once

#include <complex>
#include <cstddef>
#include <vector>

#include "platform/tu/fsk.h"

namespace pc::tu {

class ToneFinder {
 public:
  ToneFinder(double sample_rate, FskTones tones, double baud, double max_offset_hz);
  // True when a block of audio has been looked at and the signal's offset from the nominal
  // tones is now known better than `current`; the new offset is in `offset`.
  bool hear(float sample, double current, double& offset);

 private:
  double band_power(double hz) const;
  double pair_power(double offset) const;
  double fine_offset(double coarse) const;

  double rate_;
  FskTones tones_;
  double baud_;
  double max_offset_;
  std::size_t size_;  // samples a block, a power of two
  std::vector<float> block_;
  std::vector<float> window_;
  std::size_t filled_ = 0;
  std::vector<double> spectrum_;  // averaged power by bin
  int blocks_ = 0;
};

}  // namespace pc::tu
