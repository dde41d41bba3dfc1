// The five data elements of a character from a phase-continuous sender, decided together.
#pragma once

#include <array>
#include <complex>
#include <cstdint>

#include "platform/tu/tone_levels.h"

namespace pc::tu {

// A sender whose tones are phase-continuous (as FSK and AFSK modulators keep them) ties the
// phase of every element to the one before: at a change of tone at sample b the phase jumps by
// the difference of the two tones' phases there, (w_mark - w_space) * b. So the five data
// elements can be decided together: the one of the 32 characters whose elements, turned back
// by those jumps, add up best with the mark before and the start and stop elements, the one
// common phase being unknown. That is worth about as much as coherent detection.

// A character's frame as the correlators heard it. Element 0 is the one before the start, 1 the
// start element, 2-6 data, 7 the stop.
struct FrameSums {
  std::array<std::complex<double>, 8> mark, space;  // each tone's correlator over the element
  std::array<double, 8> begins;                     // the sample at which each element begins
};

struct Joint {
  std::uint8_t code = 0;
  double fit = -1e300;  // the log-likelihood of the code, up to a term common to all
  double coherence = 0;  // how well the frame's phases lined up: 1 for a clean signal
};

// Each element's tone in a character's frame, true for mark: the mark before it (or the space
// tone the line rested on), the start element, the five data elements, the stop element.
std::array<bool, 8> frame_tones(std::uint8_t code, bool after_space);

// `gap`: the two tones' phases part by this much each sample (radians). after_space: the line
// rested on the space tone before the start element. `turn`: how much farther than the jump
// the phase turns at every change of tone (radians), as change_turns() measures it.
Joint decide_jointly(const FrameSums& frame, double gap, const ToneLevels& levels, bool after_space,
                     double turn = 0);

// A sender whose changes of tone all fall off its element clock the same way (bias distortion:
// each change to space late by some time, each change to mark early by as much, or the other
// way) is still phase-continuous, but its phase turns at every change by the tones' difference
// times that time more than the jump at the boundary says: a turn of its own, the same at every
// change. A frame placed some time off turns the phase at each change to mark by as much one
// way and at each change to space the other. So each kind of change is summed on its own: each
// element's sum against the one before with the jump taken out, its angle the turn, as long as
// the two elements are strong and their phases agree.
struct ChangeTurns {
  std::complex<double> to_mark{0, 0}, to_space{0, 0};
};
ChangeTurns change_turns(const FrameSums& frame, double gap, std::uint8_t code, bool after_space);

}  // namespace pc::tu
