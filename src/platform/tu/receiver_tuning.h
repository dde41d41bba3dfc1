// The demodulator's tuned figures in one place: each default is the value the benchmark
// (tests/bench/tu_cer.sh) settled on, with why. `morvanti-rtty decode --tune NAME=VALUE` tries
// another on a recording; the terminal's unit always runs the defaults.
#pragma once

#include <string>
#include <vector>

namespace pc::tu {

struct ReceiverTuning {
  // A character found while hunting must be this much (in log-likelihood) more likely than the
  // stop tone going on, so that noise on an idle channel does not print.
  double start_evidence_llr = 10;

  // How far each character's measured frequency error moves the tuning: at first this much,
  // then less with every character, down to the settled figure (measured: at 76.92 baud and
  // -7 dB the tuning jittered by a few hertz at the first figure, which tripled the errors of a
  // sender without phase continuity and doubled those at 45.45 baud and -9 dB).
  double frequency_gain = 0.2;
  double settled_frequency_gain = 0.02;
  double frequency_settling_characters = 8;

  // How far the sender's shift may be from the set one, as a part of it, for each tone to be
  // followed on its own: 448 Hz for 425, 200 for 170, 900 for 850.
  double widest_shift_error_of_shift = 0.15;
  // Each tone followed on its own: the mean over recent characters of how much farther apart
  // the tones are than tuned follows them at this rate; it counts once its length (1 where
  // every character turns alike) reaches the figure, and once the common tuning has followed
  // this many characters (until it is on the signal, the tones' turns are far off and wrap
  // round); from this part of the baud rate on it moves the tones apart by this part of it
  // each time. Measured on the benchmark: at 0.1 of the baud rate 448 Hz for 425 at -7 dB made
  // 1.3 % errors (the last 3 Hz were not followed), at 0.02 the 45.45 Bd station at -9 dB went
  // from 0.26 to 0.49 % and 13 ms elements at -7 dB from 4.85 to 5.45 %.
  double apart_rate = 0.05;
  double apart_lined_up = 0.5;
  int apart_after_characters = 16;
  double apart_from_of_baud = 0.05;
  double widening_gain = 0.2;
  // Once the tones have been moved apart that far, the sender's shift is off the set one and
  // followed from this part of the baud rate on (measured on the benchmark, 448 Hz for 425 at
  // -7 dB: 0.35 % of the characters as before, 0.06 % at 0.02, 0.15 % at 0.01, 0.14 % at 0;
  // 900 Hz for 850 from 0.47 to 0.40 %; the exact shifts, which are not moved apart, as before).
  double apart_settled_from_of_baud = 0.02;

  // After the line rested on the space tone, how many of the characters that follow are looked
  // at to place the first.
  int following_looked_at_characters = 3;
  // After the learnt timing lost the sender, how much better (in log-likelihood, times the
  // start's evidence) the frames that follow another start must fit than those after the start
  // first found (measured on the benchmark: without it flat fading at 0 and -3 dB lost a tenth
  // more characters and the space tone 5 dB weaker at -7 dB twice as many; at four times the
  // start's evidence clicks at 0 dB still lost a fifth more; at ten times all are as before,
  // and stalls and lost audio are read as well).
  double clearly_followed_over_start = 10;
  // Within how many characters' time of where the lost one was expected a start is placed so,
  // and how many characters the timing must have followed for its loss to count.
  double regain_within_characters = 2;
  int kept_timing_characters = 4;
  // After the line went to the space tone, how many elements after the place the hunt found
  // the first character's start may lie. Found at the first mark element heard while the line
  // rests, that is at most five and a half, more when noise set the hunt off early. Found where
  // the line went from mark to space, a start there is a blank, and a character after the
  // blank comes seven elements later: it is not the first.
  double first_start_within_rest_elements = 7;
  double first_start_within_change_elements = 6;
  // Where some audio was lost within a character (a sound card's dropout), the next one starts
  // up to this many elements earlier than the learnt timing puts it. It is looked for there
  // only on steady tones (fading less than this: two paths fading the tones apart make early
  // frames fit by chance), with no element between quiet (below this part of the signal's
  // energy: a stall, whose character comes later) or loud, and taken where its frame fits this
  // much better (times the start's evidence) than the one near its place. Measured on the
  // benchmark, 50 ms of audio lost every 10 s: 2.75 % of the characters with no such reach,
  // 1.60 % at 2.5 elements, 1.71 % at 3, 1.99 % at 3.5; a margin of 10 as good as 1, 30 lost a
  // third of the gain; without the fading bar two paths of 2 Hz spread at 6 dB went from 3.88
  // to 4.36 %; with a quiet bar of 0.25 the lost audio only came down to 1.75 %, with none the
  // stalls went from 1.51 to 1.75 %.
  double lost_audio_reach_elements = 2.5;
  double lost_audio_fading_below = 0.3;
  double quiet_of_signal = 0.1;
  double lost_audio_fit_over_start = 10;

  // Off the sender's clock each data element is looked for this far (a part of the element)
  // either side of where the frame puts it, in this many steps each way (measured on the
  // benchmark, each change of tone moved within ±2 ms at -7 dB: 0.05 of the element 14 errors
  // in 2000 characters, 0.1 11, 0.15 21, not looking 16; with 3 ms of bias 25, 22, 27 and 32).
  double sliding_reach_of_element = 0.1;
  int sliding_steps = 4;

  // The least part of the signal's energy, above the noise, that a character's elements hold
  // on the whole.
  double weakest_character_of_signal = 0.06;
  // An element heard this clearly (its log-likelihood ratio) is not one that the joint decision
  // should overrule.
  double clearly_heard_llr = 8;
  // The most of the other tone's energy in an element heard clearly: this part of the
  // signal's, and this many times the noise's.
  double other_tone_trace_of_signal = 0.1;
  double other_tone_noise_times = 3;

  // The element lengths the joint decision tries about the one found: this many steps of this
  // fraction either side.
  int joint_length_steps = 3;
  double joint_length_step_of_element = 0.001;
  // How many samples either side of the best start at the length found the other lengths are
  // tried at (measured: the same errors as trying every start at every length, at 60 % less
  // cost).
  int joint_length_reach_samples = 2;
  // How far apart the two tones' strengths may be for the joint decision.
  double alike_within_db = 20;
  // From how far apart the tones' strengths are the changes to mark and to space are placed
  // apart in finding the rate (with tones alike that only adds to the noise of the fit).
  double unequal_from_db = 2;
  // How far the element length moves towards the one that lines up the phases of each frame.
  double phase_rate_gain = 0.2;

  // A sample is loud from this many times the signal's amplitude, and this many times the
  // noise's deviation more (noise alone passes six deviations about once in five hundred
  // million samples).
  double loud_over_signal_times = 4;
  double loud_over_noise_deviations = 6;
  // Loud samples this close (a part of an element) are one stretch; a stretch from this long (a
  // part of an element) up to this many elements is a burst of noise (shorter: a click; longer:
  // the signal grown louder than measured, which the levels must go on learning); a character
  // with this many elements heard through a burst was heard through it: nothing is learnt from
  // it, a shift decided there is not handed on, and under a burst the character expected is
  // taken on time. Measured on the benchmark, 200 ms of noise 20 dB over the signal every 10 s:
  // 2.66 % of the characters before; 2.26 % with nothing learnt, 1.94 % taken on time, 1.82 %
  // with the shifts dropped (1.90 % from 3 elements, 1.89 % from 4); counting clicks as bursts,
  // clicks at 0 dB went from 0.46 to 0.5-1.0 %; with a stretch ended at each quieter sample
  // nothing learnt gave 2.74 % (only so many stretches are remembered, and a burst's were lost).
  double loud_gap_of_element = 0.06;
  double burst_of_element = 0.5;
  double longest_burst_elements = 24;
  int burst_elements = 2;
};

// Sets the figure of this name; false, with the reason, for a name unknown or a value it
// cannot take (a count that is not whole, a figure below 0).
bool set_tuning(ReceiverTuning& tuning, const std::string& name, double value,
                std::string& problem);
// The figures' names, in the order above, and the figure of a name (0 for none).
std::vector<std::string> tuning_names();
double tuning_figure(const ReceiverTuning& tuning, const std::string& name);

}  // namespace pc::tu
