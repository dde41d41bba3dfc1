// What the receiver has learnt of the sender from the characters heard: whether its phase runs
// on through each change of tone, whether its element boundaries sit on one clock, whether
// its tones fade apart. From that it chooses how the next character's data elements are
// decided, and can say why.
#pragma once

#include <complex>

#include "platform/tu/joint_decision.h"
#include "platform/tu/receiver_tuning.h"

namespace pc::tu {

class SenderProfile {
 public:
  enum class Decision {
    jointly,            // the five together, from the phases (phase-continuous, regular timing)
    by_elements,        // one by one, each from where the character's frame puts it
    by_runs,            // the five together, each run of equal elements summed, its changes free
    by_elements_fading  // one by one, each tone judged by its strength in this character
  };

  // What one character showed.
  struct Character {
    double coherence;       // how well its elements' phases lined up where the joint fit is best
    double tones_apart_db;  // how far its tones' ratio strayed from the one measured over many
    // The joint decision overruled an element that was heard clearly: the phases tie the
    // elements where the sender does not (its boundaries off the grid, or no phase continuity),
    // and the character is decided by its elements.
    bool misfit;
    // How well the phases of each tone's elements in a row lined up: 1 where they run on from
    // one to the next, as they do unless the sender's phase jumps at every element, about 0
    // where it does; below -1 when the character has too few elements of one tone in a row.
    double runs_coherence = 1;
  };

  explicit SenderProfile(const ReceiverTuning& tuning = {}) : tuning_(tuning) {}
  void reset();
  // `rate_known`: the sender's element length has been found; until then its phases do not
  // line up however it keys.
  void heard(const Character& character, bool rate_known);

  // The phases line up from element to element and the boundaries sit on the one clock: the
  // phases place the frames and decide the data elements.
  bool phase_continuous() const { return phase_continuous_ && timing_regular(); }
  // The phases line up well enough to measure the element length by, once it is known.
  bool phases_give_rate() const;
  bool timing_regular() const { return !timing_irregular_; }
  bool tones_fading_apart() const;
  // One character's changes of tone, as change_turns() measures them where its elements place
  // its frame: how much farther than the jumps the phase turned at each. Only once the
  // sender's rate is known: a length a little off turns the phases too.
  void heard_turns(const ChangeTurns& turns);
  // The sender's phase turns at each change of tone, the same way every time, farther than the
  // jumps say (bias: its changes to one tone late, to the other early).
  bool biased() const { return biased_; }
  // By how much (radians): 0 for a sender without bias, whose measure only wanders a little
  // about that.
  double change_turn() const { return biased_ ? turn_ : 0; }
  // Each tone's phase runs on through its elements in a row, wherever the changes fall.
  bool phase_runs_on() const { return runs_coherence_ >= tuning_.sender_runs_coherent_from; }
  // `tones_steady`: the tones' strengths hold from element to element (they do not fade
  // freely), so that a run of elements adds up.
  Decision decision(bool tones_alike, bool tones_steady = true) const;
  // Why the present decision, for the statistics.
  const char* reason(bool tones_alike, bool tones_steady = true) const;
  double coherence() const { return coherence_; }

 private:
  ReceiverTuning tuning_;
  double coherence_ = 0;
  double runs_coherence_ = 0;
  int runs_measured_ = 0;
  double tones_apart_db_ = 0;
  int characters_ = 0;
  bool rate_known_ = false;
  bool phase_continuous_ = false;
  // How often recent characters misfitted, and how many have fitted since the last that did not.
  double misfits_ = 0;
  int fitted_since_misfit_ = 0;

  bool timing_irregular_ = false;
  // The recent characters' turns, each as long as one: the two kinds of change's turns
  // multiplied (twice the turn, whatever the frame's error), and added (the turn, or half a
  // turn off it when the frame is far off); how many characters have been heard, and the turn.
  std::complex<double> twice_turns_{0, 0};
  std::complex<double> turns_{0, 0};
  int characters_turned_ = 0;
  double turn_ = 0;
  bool biased_ = false;
  bool turn_found_ = false;  // biased_ has been true since the last reset
};

}  // namespace pc::tu
