#include "platform/tu/sender_profile.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pc::tu {

void SenderProfile::reset() { *this = SenderProfile(tuning_); }

void SenderProfile::heard(const Character& character, bool rate_known) {
  rate_known_ = rate_known;
  ++characters_;
  // The first characters count fully, so that a sender is known after a few of them.
  coherence_ += std::max(tuning_.sender_coherence_rate_per_character, 1.0 / characters_) * (character.coherence - coherence_);
  // Until the sender's rate is known the phases are not to be trusted: the frame of a character
  // keyed all on the space tone lines up whatever the element length.
  phase_continuous_ = rate_known && coherence_ >= (phase_continuous_ ? tuning_.sender_coherent_until : tuning_.sender_coherent_from);
  if (character.runs_coherence >= -1) {
    ++runs_measured_;
    runs_coherence_ += std::max(tuning_.sender_coherence_rate_per_character, 1.0 / runs_measured_) *
                       (character.runs_coherence - runs_coherence_);
  }
  tones_apart_db_ += std::max(tuning_.sender_tones_apart_rate_per_character, 1.0 / characters_) *
                     (character.tones_apart_db - tones_apart_db_);
  // Before the element length is known the phases misfit whatever the sender.
  const bool misfit = rate_known && character.misfit;
  misfits_ += tuning_.sender_misfit_rate_per_character * ((misfit ? 1.0 : 0.0) - misfits_);
  fitted_since_misfit_ = misfit ? 0 : fitted_since_misfit_ + 1;
  if (misfits_ > tuning_.sender_irregular_from_misfits) timing_irregular_ = true;
  if (fitted_since_misfit_ >= tuning_.sender_regular_after_characters) timing_irregular_ = false;
}

// Each character counts alike, however loud: a click or a burst makes one turn at random.
// The product of the two kinds' turns is twice the sender's turn whatever the error of the
// frame's place; it tells the turn but for half a turn, which their sum tells where the frame
// is placed well enough on the whole.
void SenderProfile::heard_turns(const ChangeTurns& turns) {
  const std::complex<double> twice = turns.to_mark * turns.to_space;
  if (std::abs(twice) == 0) return;
  ++characters_turned_;
  const double rate = std::max(tuning_.sender_turn_rate_per_character, 1.0 / characters_turned_);
  twice_turns_ += rate * (twice / std::abs(twice) - twice_turns_);
  turns_ += rate * ((turns.to_mark + turns.to_space) /
                        (std::abs(turns.to_mark) + std::abs(turns.to_space)) - turns_);
  turn_ = std::arg(twice_turns_) / 2;
  if (std::real(turns_ * std::polar(1.0, -turn_)) < 0) {
    turn_ += turn_ > 0 ? -std::numbers::pi : std::numbers::pi;
  }
  // Until the measure holds as many characters as it follows, it is the first few's noise.
  const bool steady = characters_turned_ * tuning_.sender_turn_rate_per_character >= 1 &&
                      std::abs(twice_turns_) >= tuning_.sender_steady_turns_from;
  const double bar = biased_ ? tuning_.sender_biased_until_turn : tuning_.sender_biased_from_turn;
  biased_ = steady && std::abs(turn_) >= bar;
  // The characters that misfitted until the turn was first known did so by the turn, not by
  // the sender's timing. (A sender whose timing is irregular shows a turn now and then by
  // chance: its misfits are its own.)
  if (biased_ && !turn_found_) misfits_ = 0, timing_irregular_ = false;
  turn_found_ = turn_found_ || biased_;
}

bool SenderProfile::phases_give_rate() const {
  return coherence_ >= tuning_.sender_phases_give_rate_from && timing_regular();
}

bool SenderProfile::tones_fading_apart() const { return tones_apart_db_ > tuning_.sender_fading_apart_from_db; }

SenderProfile::Decision SenderProfile::decision(bool tones_alike, bool tones_steady) const {
  if (tones_fading_apart()) return Decision::by_elements_fading;
  if (phase_continuous() && tones_alike) return Decision::jointly;
  if (!timing_regular() && phase_runs_on() && tones_steady) return Decision::by_runs;
  return Decision::by_elements;
}

const char* SenderProfile::reason(bool tones_alike, bool tones_steady) const {
  switch (decision(tones_alike, tones_steady)) {
    case Decision::jointly:
      return biased_ ? "jointly: phase-continuous, timing regular but biased"
                     : "jointly: phase-continuous, timing regular";
    case Decision::by_elements_fading:
      return "by elements: tones fading apart";
    case Decision::by_runs:
      return "by runs of elements: timing off the sender's clock";
    case Decision::by_elements:
      break;
  }
  if (!timing_regular() && !phase_runs_on()) return "by elements: timing off the sender's clock, phase jumping";
  if (!timing_regular()) return "by elements: timing off the sender's clock, tones fading";
  if (!rate_known_) return "by elements: rate not yet known";
  if (!phase_continuous_) return "by elements: no phase continuity";
  return "by elements: one tone far weaker";
}

}  // namespace pc::tu
