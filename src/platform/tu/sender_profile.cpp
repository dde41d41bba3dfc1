#include "platform/tu/sender_profile.h"

#include <algorithm>

namespace pc::tu {

namespace {

// How fast the measure of recent characters' phases follows them.
constexpr double coherence_rate = 0.1;
// A sender is taken to be phase-continuous once its characters' elements line up this well
// (1 is perfect, noise at the weakest signals that decode takes off a few hundredths, and a
// sender without phase continuity reaches about 0.75), and no longer below the lower figure.
constexpr double coherent_from = 0.90;
constexpr double coherent_until = 0.85;
// The element length follows the phases once they line up this well (below the figure for the
// joint decision: the phases line up less well while the length is still a little off).
constexpr double phase_rate_from = 0.8;
// How far, in the mean over recent characters, the ratio of the tones' energies within a
// character strays from the one measured over many when they fade apart: steady, flatly fading
// or unequal tones in noise stray by 0.7-2 dB, two paths 1 ms apart by about 3, 2 ms apart by
// about 4.5. And how fast that mean follows.
constexpr double fading_apart_from_db = 2.5;
constexpr double tones_apart_rate = 0.05;
// The joint decision overrules a clearly heard element on about 0.4 % of the characters at
// -10 dB from a sender on the ideal grid, 1 % with clicks of static at 0 dB, hardly ever above;
// on 17 % of them when each boundary is moved within ±1 ms, on over half within ±2 ms or with
// 2-4 ms of bias (the benchmark's cases of each). Such a character is decided by its elements;
// two close together (the measure, moved this much by each, over the figure) mark the timing
// irregular, and forty in a row that fit make it regular again.
constexpr double misfit_rate = 0.15;
constexpr double irregular_from = 0.2;
constexpr int regular_after = 40;

}  // namespace

void SenderProfile::reset() { *this = SenderProfile{}; }

void SenderProfile::heard(const Character& character, bool rate_known) {
  rate_known_ = rate_known;
  ++characters_;
  // The first characters count fully, so that a sender is known after a few of them.
  coherence_ += std::max(coherence_rate, 1.0 / characters_) * (character.coherence - coherence_);
  // Until the sender's rate is known the phases are not to be trusted: the frame of a character
  // keyed all on the space tone lines up whatever the element length.
  phase_continuous_ = rate_known && coherence_ >= (phase_continuous_ ? coherent_until : coherent_from);
  tones_apart_db_ += std::max(tones_apart_rate, 1.0 / characters_) *
                     (character.tones_apart_db - tones_apart_db_);
  // Before the element length is known the phases misfit whatever the sender.
  const bool misfit = rate_known && character.misfit;
  misfits_ += misfit_rate * ((misfit ? 1.0 : 0.0) - misfits_);
  fitted_since_misfit_ = misfit ? 0 : fitted_since_misfit_ + 1;
  if (misfits_ > irregular_from) timing_irregular_ = true;
  if (fitted_since_misfit_ >= regular_after) timing_irregular_ = false;
}

bool SenderProfile::phases_give_rate() const {
  return coherence_ >= phase_rate_from && timing_regular();
}

bool SenderProfile::tones_fading_apart() const { return tones_apart_db_ > fading_apart_from_db; }

SenderProfile::Decision SenderProfile::decision(bool tones_alike) const {
  if (tones_fading_apart()) return Decision::by_elements_fading;
  if (phase_continuous() && tones_alike) return Decision::jointly;
  return Decision::by_elements;
}

const char* SenderProfile::reason(bool tones_alike) const {
  switch (decision(tones_alike)) {
    case Decision::jointly:
      return "jointly: phase-continuous, timing regular";
    case Decision::by_elements_fading:
      return "by elements: tones fading apart";
    case Decision::by_elements:
      break;
  }
  if (!timing_regular()) return "by elements: timing off the sender's clock";
  if (!rate_known_) return "by elements: rate not yet known";
  if (!phase_continuous_) return "by elements: no phase continuity";
  return "by elements: one tone far weaker";
}

}  // namespace pc::tu
