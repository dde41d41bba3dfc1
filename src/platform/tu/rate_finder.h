// The sender's keying rate. A UART is set to a nominal speed, but stations key at their own:
// 45.45 baud where the UART says 45, 13 ms elements where it says 75, a clock a little off.
// Within each character decided, the changes of tone are where the sender's element clock
// puts them: a line through their places against their element numbers has the element length
// for its slope. The lines of the last characters together place it finely and follow drift.
#pragma once

#include <vector>

namespace pc::tu {

struct ToneChange {
  int boundary;  // the element boundary within the frame, counted from the start's
  double at;     // where the change was heard, in samples
};

class RateFinder {
 public:
  // The sender's element is taken to be within `range` (a fraction) of the nominal one.
  explicit RateFinder(double nominal_element, double range = 0.035);
  // The changes of tone heard in one character.
  void add(const std::vector<ToneChange>& changes);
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

  double nominal_;
  double range_;
  // The sums of the least-squares line, fading with every character.
  double spread_ = 0;  // of the boundaries about each character's mean
  double moment_ = 0;  // of the boundaries against the places
  double element_;
};

}  // namespace pc::tu
