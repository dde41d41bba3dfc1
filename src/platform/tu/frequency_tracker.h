// Where the receiver hears each of the sender's tones. The spectrum finds a signal off the set
// tones, or a shift far off the set one; each character heard then moves the tuning the rest of
// the way, both tones by what their phases show together, and each away from the other by what
// they show apart (a sender's shift is seldom exactly the set one). Without frequency
// correction the tuning stays, and the signal's distance from it is measured for the joint
// decision to allow for.
#pragma once

#include <complex>
#include <memory>

#include "platform/tu/receiver_tuning.h"

namespace pc::tu {

class ToneFinder;

struct FskTones {
  double mark_hz;   // the stop element's tone, and the tone between characters
  double space_hz;  // the start element's tone
};

class FrequencyTracker {
 public:
  FrequencyTracker(double sample_rate, FskTones tones, const ReceiverTuning& tuning = {});
  ~FrequencyTracker();
  // The sender's nominal keying rate: the width of a keyed tone, and how far the spectrum may
  // move the tuning before what was heard counts as heard off the tones.
  void set_baud(double baud);
  // Lets the tuning follow the signal up to this far from the set tones (0 keeps them); it
  // starts again from the set tones.
  void set_reach(double max_offset_hz);
  // Forgets the characters followed: the next ones move the tuning as the first ones do.
  void reset();

  enum class Moved { no, near, far };
  // Hears a sample for the spectrum: whether the tuning moved, and whether far enough that what
  // the correlators heard before was heard off the tones.
  Moved hear(float sample);
  // What one character showed: each tone's turn of phase from element to element, summed where
  // two elements in a row carry it, its elements `element` samples long. True when the tuning
  // moved.
  bool follow(std::complex<double> space_turning, std::complex<double> mark_turning,
              double element);

  // Whether the spectrum has heard a keyed pair where the tuning has the tones since the last
  // forget_pair_in_place() (never without frequency correction).
  bool pair_in_place() const;
  void forget_pair_in_place();

  // Each tone where the tuning has put it.
  double mark_hz() const;
  double space_hz() const;
  double reach_hz() const { return max_offset_hz_; }
  double offset_hz() const { return offset_hz_; }  // both tones' (the mean of their offsets)
  // The shift heard: the set one, or the sender's as the tuning has found it.
  double shift_heard() const { return std::abs(space_hz() - mark_hz()); }
  // How far the signal is off the tuning, when the tuning stays.
  double residual_hz() const { return residual_hz_; }
  const FskTones& tones() const { return tones_; }  // as set

 private:
  void start_tone_finder();
  double hertz(std::complex<double> turn, double element) const;
  void follow_widening(std::complex<double> space_turning, std::complex<double> mark_turning,
                       double element);
  double widest_widening() const;

  ReceiverTuning tuning_;
  double rate_;
  FskTones tones_;
  double baud_ = 45.45;
  double max_offset_hz_ = 0;
  double offset_hz_ = 0;
  // How much farther apart than set the sender's tones are, as followed (negative: closer).
  double widened_hz_ = 0;
  // How much farther apart the tones are than tuned, in recent characters: the mean of each one's
  // turn of the space tone's phase against the mark's from element to element.
  std::complex<double> apart_turn_{0, 0};
  double residual_hz_ = 0;
  int followed_ = 0;  // characters that have moved the tuning
  std::unique_ptr<ToneFinder> finder_;
};

}  // namespace pc::tu
