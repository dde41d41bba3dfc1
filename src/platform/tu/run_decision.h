// The five data elements of a character from a sender whose changes of tone are off its clock,
// decided together by the runs of equal elements.
#pragma once

#include <array>
#include <complex>

#include "platform/tu/joint_decision.h"
#include "platform/tu/tone_levels.h"

namespace pc::tu {

// A sender keys each tone with its phase running on while the tone lasts, wherever its clock
// puts the changes: the elements of one tone in a row add up coherently however the changes
// move, while the phases of two runs are not tied (a change moved by a millisecond turns the
// phase jump by a radian or two at 170 Hz shift). So each of the 32 codes is fitted with each
// of its changes of tone at any of a few places about where the frame puts it, each place as
// likely, the runs' likelihoods multiplied with each run's phase unknown. A change enters only
// the two runs either side of it, so the likelihood over all places of all changes follows
// from a short chain, one change after another.

// A character's frame as the running sums of the correlators give it. Boundary 0 is where the
// frame begins (the element before the start), 1 the start of the start element, 2-6 those of
// the data elements, 7 that of the stop element and 8 the frame's end (one element into the
// stop); boundaries 1-7 each have `places` places, `step` samples apart, the middle one where
// the frame puts it; 0 and 8 have only that one.
struct RunFrame {
  static constexpr int most_places = 17;
  int places = 1;
  double step = 0;
  std::array<double, 9> at{};  // each boundary's sample where the frame puts it
  // Each tone's running sum to each place of each boundary.
  std::array<std::array<std::complex<double>, most_places>, 9> mark{}, space{};
  // How far each tone's phase turns a sample (space, mark), radians: a tone off the
  // correlators' tuning turns through a run, and is turned back.
  std::array<double, 2> turn{};
  int places_of(int boundary) const { return boundary == 0 || boundary == 8 ? 1 : places; }
  int middle_of(int boundary) const { return places_of(boundary) / 2; }
  double place(int boundary, int index) const {
    return at[boundary] + (index - middle_of(boundary)) * step;
  }
};

// `element_samples`: the correlators' length, to which the levels' measures belong.
// after_space: the line rested on the space tone before the start element.
Joint decide_by_runs(const RunFrame& frame, double element_samples, const ToneLevels& levels,
                     bool after_space);

}  // namespace pc::tu
