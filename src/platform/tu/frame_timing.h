// Where the next character starts if it follows the last one at once: the time from one
// character's start to the next, learnt from the characters that came back to back, and how far
// each one's own measured start is trusted against it.
#pragma once

#include <cstdint>

#include "platform/tu/receiver_tuning.h"

namespace pc::tu {

class FrameTiming {
 public:
  explicit FrameTiming(const ReceiverTuning& tuning = {}) : tuning_(tuning) {}
  // Forgets the characters heard: the next ones come `period` samples apart, none before
  // `earliest_start`.
  void reset(double period, std::uint64_t earliest_start);
  // The character that follows the last one at once was found `error` samples from where the
  // learnt timing puts it (measured by the phases, a finer measure): where it is taken to start.
  double on_time(double error, bool by_phase);
  // It came off the learnt timing, at `start`: a sender whose stop or clock differs from ours
  // comes late or early every time.
  void off_time(double start);
  // A character found afresh, not after the one before: its timing is learnt anew.
  void found_afresh() { run_ = followed_ = 0; }
  // The element length changed by this ratio: the stop is so many elements long whatever their
  // length.
  void scale(double ratio) { period_ *= ratio; }
  // A character was taken at `start`, its elements `element` samples long: the next one may
  // follow it at once.
  void taken(double start, double element);

  double predicted() const { return follow_at_; }  // where the next start is if it follows at once
  double period() const { return period_; }  // from one character's start to the next, back to back
  std::uint64_t earliest_start() const { return earliest_start_; }
  // How many characters have followed the last one found afresh, on the timing or off it.
  int followed() const { return followed_; }

 private:
  ReceiverTuning tuning_;
  double period_ = 0;
  double follow_at_ = 0;
  std::uint64_t earliest_start_ = 0;
  int run_ = 0;  // characters that have followed each other at once
  int followed_ = 0;
};

}  // namespace pc::tu
