// The sender's keying rate. A UART is set to a nominal speed, but stations key at their own:
// 45.45 baud where the UART says 45, 13 ms elements where it says 75, a clock a little off.
// Within each character decided, the changes of tone are where the sender's element clock
// puts them: a line through their places against their element numbers has the element length
// for its slope. The lines of the last characters together place it finely and follow drift.
#pragma once

#include <vector>

#include "platform/tu/receiver_tuning.h"

namespace pc::tu {

struct ToneChange {
  int boundary;  // the element boundary within the frame, counted from the start's
  double at;     // where the change was heard, in samples
  bool to_mark = false;
};

class RateFinder {
 public:
  explicit RateFinder(double nominal_element, const ReceiverTuning& tuning = {});
  // The changes of tone heard in one character. Where the tones are unequal, the changes to
  // mark are heard a fixed time off those to space (the weaker tone's elements seem shorter),
  // and from a sender with bias they are keyed so: with `kinds_apart` that time is fitted too,
  // instead of tilting the line.
  void add(const std::vector<ToneChange>& changes, bool kinds_apart = false);
  // The sender's element length in samples: the nominal one until a few characters have
  // placed it.
  double element() const { return element_; }
  // Moves the length this part of the way to one measured otherwise; the changes of tone
  // heard later go on from there.
  void pull_towards(double element, double gain);
  bool decided() const;
  void reset();

 private:
  double within_range(double element) const;

  ReceiverTuning tuning_;
  double nominal_;
  // The sums of the least-squares fit, fading with every character: each character's changes
  // lie on a line of the element length for its slope, those to mark a fixed time off those to
  // space (unequal tones place the two kinds of change apart). About each character's means,
  // b the boundaries, d the kind of change (+1 to mark, -1 to space), t the places.
  double spread_ = 0;       // b b
  double kinds_ = 0;        // b d
  double kind_spread_ = 0;  // d d
  double moment_ = 0;       // b t
  double kind_moment_ = 0;  // d t
  // As fitted, how much later than the line a change to mark is heard (one to space as much
  // earlier).
  double offset_ = 0;
  double element_;
};

}  // namespace pc::tu
