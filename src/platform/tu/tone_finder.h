// The receiver's automatic frequency correction: finds where a keyed signal's two tones are,
// within a range around the nominal ones, from the averaged spectrum of what is heard.
#pragma once

#include <complex>
#include <cstddef>
#include <vector>

#include "platform/tu/frequency_tracker.h"
#include "platform/tu/receiver_tuning.h"

namespace pc::tu {

class ToneFinder {
 public:
  // Once settled (the tones found where the receiver has them, a few blocks in a row), it
  // looks only at every tuning.settled_afc_every_blocks block.
  ToneFinder(double sample_rate, FskTones tones, double baud, double max_offset_hz,
             const ReceiverTuning& tuning = {});
  // Where the signal's tones are: both moved by `offset` from the nominal ones, and each away
  // from the other by half of `widened` (a sender's shift wider than the nominal one).
  struct Placed {
    double offset = 0;
    double widened = 0;
  };
  // True when a block of audio has been looked at and the signal's tones are now placed better
  // than `current`; the new places are in `placed`.
  bool hear(float sample, const Placed& current, Placed& placed);
  // Whether a look since the last forget() heard a keyed pair over the noise where the
  // receiver has the tones.
  bool pair_in_place() const { return pair_in_place_; }
  void forget() { pair_in_place_ = false; }

 private:
  bool look(const Placed& current, Placed& placed, bool& on_tones);
  double band_power(double hz) const;
  double pair_power(double offset) const;
  Placed fine_places(double coarse, double widened) const;

  ReceiverTuning tuning_;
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
  int on_tones_ = 0;     // blocks in a row that found the tones where the receiver has them
  int since_looked_ = 0;  // blocks heard since the last one looked at
  bool pair_in_place_ = false;
};

}  // namespace pc::tu
