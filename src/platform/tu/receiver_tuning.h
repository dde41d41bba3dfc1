// The receiver's tuned figures in one place, for every stage: each default is the value the
// benchmark (tests/bench/tu_cer.sh) settled on, with why. `morvanti-rtty decode --tune
// NAME=VALUE` tries another on a recording; the terminal's unit always runs the defaults.
//
// Where a comment gives what a figure is worth, the errors are those of
// `TUNE="NAME=VALUE" tests/bench/tu_cer.sh build 2000 4` (four recordings of 2000 characters)
// on the case named as the script prints it, against the defaults on the same recordings.
#pragma once

#include <string>
#include <vector>

namespace pc::tu {

struct ReceiverTuning {
  // A character found while hunting must be this much (in log-likelihood) more likely than the
  // stop tone going on, so that noise on an idle channel does not print.
  double start_evidence_llr = 10;

  // How far each character's measured frequency error moves the tuning: at first this much,
  // then less with every character, down to the settled figure. At the first figure all along
  // (settled_frequency_gain=0.2) the tuning jitters by a few hertz: "sender without phase
  // continuity, 13 ms elements, SPEED 75, 850 Hz" at -7 dB made 30.35 % errors against 14.65 %,
  // "45.45 Bd station, SPEED 45" at -9 dB 0.80 % against 0.26 %.
  double frequency_gain = 0.2;
  double settled_frequency_gain = 0.02;
  double frequency_settling_characters = 8;

  // How far the sender's shift may be from the set one, as a part of it, for each tone to be
  // followed on its own: 448 Hz for 425, 900 for 850, and 200 for 170 (18 % wider; at 0.15
  // the tones stopped at 195.5 Hz, and the 4.5 Hz left misplaced the phase turn of a sender
  // with bias: "200 Hz shift set to 170, bias 3 ms" at -7 dB made 2.50 % errors against
  // 0.10 %, the joint decision's turn half a turn off now and then).
  double widest_shift_error_of_shift = 0.2;
  // Each tone followed on its own: the mean over recent characters of how much farther apart
  // the tones are than tuned follows them at this rate; it counts once its length (1 where
  // every character turns alike) reaches the figure, and once the common tuning has followed
  // this many characters (until it is on the signal, the tones' turns are far off and wrap
  // round); from this part of the baud rate on it moves the tones apart by this part of it
  // each time. At 0.1 of the baud rate "448 Hz shift, set to 425" at -7 dB made 1.68 % errors
  // against 0.35 % (the last few hertz are not followed); at 0.02 it made 0.06 %, but "13 ms
  // elements (76.92 Bd), SPEED 75, 850 Hz" at -7 dB 5.14 % against 4.61 %, and "45.45 Bd
  // station, SPEED 45" 0.21 % against 0.26 % at -9 dB and 0.04 % against 0.01 % at -7 dB.
  double apart_rate = 0.05;
  double apart_lined_up = 0.5;
  int apart_after_characters = 16;
  double apart_from_of_baud = 0.05;
  double widening_gain = 0.2;
  // Once the tones have been moved apart that far, the sender's shift is off the set one, and
  // it is followed from this part of the baud rate on: "448 Hz shift, set to 425" at -7 dB made
  // 0.06 % errors, against 0.35 % at 0.05, 0.15 % at 0.01 and 0.14 % at 0; "900 Hz shift, set
  // to 850" at -7 dB 0.40 % against 0.47 % at 0.05; the exact shifts, never moved apart so far,
  // as at 0.05.
  double apart_settled_from_of_baud = 0.02;

  // After the line rested on the space tone, how many of the characters that follow are looked
  // at to place the first.
  int following_looked_at_characters = 3;
  // After the learnt timing lost the sender, how much better (in log-likelihood, times the
  // start's evidence) the frames that follow another start must fit than those after the start
  // first found. Without it (0) "space tone 5 dB weaker than mark (a receiver's filter)" at
  // -7 dB made 0.25 % errors against 0.17 %, at four times the start's evidence 0.23 %; "flat
  // Rayleigh fading, 0.2 Hz spread", clicks, stalls and lost audio made within 0.1 points of
  // the same at either.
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
  // much better (times the start's evidence) than the one near its place. When this was
  // chosen, "50 ms of audio lost every 10 s" made 2.75 % errors with no such reach (0), 1.60 %
  // at 2.5 elements, 1.71 % at 3, 1.99 % at 3.5; as well with a margin of 1, 2.00 % with 30;
  // without the fading bar "two-path fading, 2 Hz spread, 1 ms, equal power" at 6 dB made
  // 4.36 % against 3.88 %; with a quiet bar of 0.25 the lost audio made 1.75 %, with none (0)
  // "the sender's audio stalls for 100 ms every 10 s" 1.75 % against 1.57 %.
  double lost_audio_reach_elements = 2.5;
  double lost_audio_fading_below = 0.3;
  double quiet_of_signal = 0.1;
  double lost_audio_fit_over_start = 10;

  // Off the sender's clock each data element is looked for this far (a part of the element)
  // either side of where the frame puts it, in this many steps each way. On "each change of
  // tone moved at random within ±2 ms" at -7 dB: 0.69 % errors; 0.89 % not looking (0) and at
  // 0.05, 0.90 % at 0.15; on "bias: mark elements 3 ms longer, space 3 ms shorter"
  // at -7 dB 1.55 % against 1.79 %, 1.74 % and 1.82 %.
  double sliding_reach_of_element = 0.1;
  int sliding_steps = 4;
  // Off the sender's clock the code is decided by its runs of equal elements, each change of
  // tone at any place within this far (a part of the element) either side of where the frame
  // puts it, in this many steps each way (at most 8). On "each change of tone moved at random
  // within ±2 ms" at -7 dB: 0.49 % errors (0.69 % element by element); 0.45 % with the places
  // fixed (0 steps), 0.49 % at 1 step, 0.47 % at 4, 0.42 % reaching 0.05, 0.55 % reaching
  // 0.15; on "bias: mark elements 3 ms longer, space 3 ms shorter" at -7 dB 0.79 % (1.55 %)
  // against 0.96 %, 0.89 %, 0.85 %, 0.90 % and 0.76 %.
  double run_reach_of_element = 0.1;
  int run_steps = 2;
  // How fast the measure of each tone's turn from element to element follows the characters.
  // A burst of noise can throw the tuning off for a few characters: "200 ms of noise 20 dB over
  // the signal every 10 s" made 1.74 % errors at 0.3, 2.15 % at 0.1, 3.64 % with no turn
  // allowed for (0), 1.71 % at 1; "each change of tone moved at random within ±2 ms" at -7 dB
  // 0.49 %, 0.42 %, 0.45 % and 0.62 %.
  double run_turn_rate_per_character = 0.3;
  // Nor where the tones fade more freely than this (the tone levels' fading measure, 0 for
  // steady tones, 1 for Rayleigh fading): "two-path fading, 2 Hz spread, 1 ms, equal power" at
  // 6 dB, which `--stats` shows fading by 0.59, made 4.04 % errors by runs against 3.88 %
  // element by element; the ±2 ms and 3 ms bias cases at -7 dB show -0.02 and 0.00.
  double run_fading_below = 0.3;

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
  // tried at. At every start the search looks at (20) "45.45 Bd station, SPEED 45" at -9 dB
  // made 0.23 % errors against 0.26 % and "13 ms elements (76.92 Bd), SPEED 75, 850 Hz" at
  // -7 dB 4.55 % against 4.61 %, for a third more work in the whole decode (callgrind's
  // instruction count, 300 characters at -7 dB).
  int joint_length_reach_samples = 2;
  // How far apart the two tones' strengths may be for the joint decision: it takes unequal
  // tones (a receiver's filter) far better than the element decisions do: with the elements
  // decided one by one whenever the tones differ (0) "space tone 5 dB weaker than mark (a
  // receiver's filter)" at -7 dB made 4.67 % errors against 0.17 %.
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
  // And from this many times the root mean square of all the audio heard (its loud samples
  // left out), followed over about this many seconds: where the audio holds more than this
  // signal (other stations in a receiver's passband, heard undecimated at a low card rate),
  // their sum is no burst (measured on tests/bench/tu_browse.sh at 8000 Hz, seed 2: a -3 dB
  // station at 2746 Hz among stronger ones lost most of its figures shifts to bursts that
  // were the other stations, 79.8 % of its 1000 characters wrong, 0.5 % with this bar).
  double loud_over_audio_times = 5;
  double audio_level_seconds = 2;
  // Loud samples this close (a part of an element) are one stretch; a stretch from this long (a
  // part of an element) up to this many elements is a burst of noise (shorter: a click; longer:
  // the signal grown louder than measured, which the levels must go on learning); a character
  // with this many elements heard through a burst was heard through it: nothing is learnt from
  // it, a shift decided there is not handed on, and under a burst the character expected is
  // taken on time. When this was chosen, "200 ms of noise 20 dB over the signal every 10 s"
  // made 2.66 % errors before; 2.26 % with nothing learnt, 1.94 % also taken on time, 1.82 %
  // also with the shifts dropped (1.90 % from 3 elements, 1.89 % from 4); with clicks counted
  // as bursts (burst_of_element=0) "clicks, 5 a second, 1 ms, 26 dB over the tone" at 0 dB made
  // 0.5-1.0 % against 0.46 %; with a stretch ended at each quieter sample (loud_gap_of_element=0)
  // nothing learnt made 2.74 % (only so many stretches are remembered: a burst's were lost).
  double loud_gap_of_element = 0.06;
  double burst_of_element = 0.5;
  double longest_burst_elements = 24;
  int burst_elements = 2;
  // A start found off the learnt timing counts as on it this close to where the timing puts it
  // (when the phases do not tell), and is taken off it up to this far after (a frame a whole
  // element early fits nearly as well as the right one but for its start).
  double on_time_within_of_element = 0.125;
  double latest_off_time_of_element = 0.6;
  // When the squelch opens, the characters from this many elements before the audio it judged
  // are read too.
  double read_before_judged_elements = 10;
  // The first transmission's characters (the first since the receiver started or our own
  // transmitter was on) are held back from the squelch's opening until the spectrum has heard
  // its tones where the receiver has them, for at most this many elements; where it moves them
  // meanwhile, what was heard is heard again at the new tuning (0: never held).
  // Measured on "900 Hz shift, set to 850" at -7 dB, where the spectrum places the tones 0.5-2.4
  // s after the squelch opens: 0.40 % never held, 0.25 % at 72, 0.21 % at 96, 0.10 % at 120 and
  // 150. A signal on the set tones is let go at the spectrum's first look at its keying (0.5-0.8
  // s after the opening on the benchmark's -7 dB recordings, 2.2 s at -9 dB). The browser, which
  // shows a signal only after some characters, never holds.
  double placing_hold_elements = 120;

  // The squelch (squelch.cpp) opens when the last this many elements look like keyed tones (one
  // tone strong, the other weak) rather than noise: the stronger tone's energies add up to this
  // many times the weaker one's. For noise alone that ratio is about 3.4: on ten minutes of
  // noise (`morvanti-rtty gen --noise-only 600`, seeds 1-5) its mean was 3.36-3.38 and its
  // highest 4.46-4.83 (decode --stats). It closes below the lower figure, unless the characters
  // keep coming; the measure of recent characters follows each by this part of the way.
  int squelch_window_elements = 100;
  double squelch_opens_at_ratio = 5.8;
  double squelch_closes_below_ratio = 4.8;
  double squelch_quality_rate_per_character = 0.1;

  // The sender profile (sender_profile.cpp). How fast the measure of recent characters' phases
  // follows them. A sender is taken to be phase-continuous once its characters' elements line
  // up this well (1 is perfect, noise at the weakest signals that decode takes off a few
  // hundredths, and a sender without phase continuity reaches about 0.75), and no longer below
  // the lower figure. The element length follows the phases from the third figure (below the
  // one for the joint decision: the phases line up less well while the length is still a
  // little off).
  double sender_coherence_rate_per_character = 0.1;
  double sender_coherent_from = 0.90;
  double sender_coherent_until = 0.85;
  double sender_phases_give_rate_from = 0.8;
  // How fast the measure of how far the phase turns at each change of tone beyond the jump
  // (a sender with bias) follows the characters. The sender is taken to have bias from a turn
  // of the first figure (radians) on, and no longer below the second, while the characters'
  // turns agree this well (1 when all are alike; about 0.15 from a sender without phase
  // continuity, 0.3 with changes of tone moved within ±2 ms). At a rate of 0 no sender is
  // taken to have bias: "bias: mark elements 3 ms longer, space 3 ms shorter" at -7 dB then
  // made 0.79 % errors against 0.06 %, "bias: mark elements 0.5 ms longer, space 0.5 ms
  // shorter" at -7 dB 0.53 % against 0.01 %; at a rate of 0.025 the first 0.09 %, at 0.1
  // "13 ms elements (76.92 Bd), SPEED 75, 850 Hz" at -7 dB 4.75 % against 4.46 % and
  // "two-path fading, 2 Hz spread, 1 ms, equal power" at 6 dB 4.09 % against 3.88 %. A bias of
  // 0.5 ms turns the phase by 0.27 at 170 Hz, and a sender on the ideal grid by up to 0.1 at
  // -9 dB, when this was chosen (no tool prints the turn): from a turn of 0.4 (until 0.2) the
  // 0.5 ms bias went unnoticed (0.53 %); from 0.1 (until 0.05) "flat Rayleigh fading, 0.2 Hz
  // spread" at -3 dB made 9.05 % against 8.62 %. With a steadiness of 0.7 "13 ms elements
  // (76.92 Bd), SPEED 75, 850 Hz" at -7 dB made 4.83 %; at 0.9 a 3 ms bias at -9 dB (`gen
  // --bias 3 --snr -9`, seeds 1-4, not a case of the benchmark) 2.44 % against 0.76 %.
  double sender_turn_rate_per_character = 0.05;
  double sender_biased_from_turn = 0.15;
  double sender_biased_until_turn = 0.08;
  double sender_steady_turns_from = 0.8;
  // Off the sender's clock the code is decided by its runs of equal elements once the phases of
  // each tone's elements in a row line up this well, in the mean over recent characters: 0.87
  // per character on "each change of tone moved at random within ±2 ms" and on "bias: mark
  // elements 3 ms longer, space 3 ms shorter" at -7 dB, 0.96 without noise, 0.00 on "sender
  // without phase continuity, SPEED 45" at -7 dB, when this was chosen (no tool prints it).
  double sender_runs_coherent_from = 0.5;
  // How far, in the mean over recent characters, the ratio of the tones' energies within a
  // character strays from the one measured over many when they fade apart: steady, flatly
  // fading or unequal tones in noise stray by 0.7-2 dB, two paths 1 ms apart ("two-path
  // fading, 2 Hz spread, 1 ms, equal power") by about 3, 2 ms apart ("two-path fading, 1 Hz
  // spread, 2 ms, equal power") by about 4.5, as the benchmark's cases showed when this was
  // chosen (no tool prints the mean). And how fast that mean follows.
  double sender_fading_apart_from_db = 2.5;
  double sender_tones_apart_rate_per_character = 0.05;
  // The joint decision overrules a clearly heard element on a few of the characters from a
  // sender on the ideal grid (about 0.4 % of them from a 45.45 Bd station at -10 dB, below the
  // benchmark's weakest case; 1 % on "clicks, 5 a second, 1 ms, 26 dB over the tone" at 0 dB;
  // hardly ever above), on 17 % of them on "each change of tone moved at random within ±1 ms"
  // and on over half on the ±2 ms and 2-4 ms bias cases, when this was chosen (the counts are
  // not printed by any tool). Such a character is decided by its elements; two close together
  // (the measure, moved this much by each, over the figure) mark the timing irregular, and so
  // many in a row that fit make it regular again.
  double sender_misfit_rate_per_character = 0.15;
  double sender_irregular_from_misfits = 0.2;
  int sender_regular_after_characters = 40;

  // The frame timing (frame_timing.cpp). How far each character's measured start moves the
  // timing of the characters that follow it at once: at first all the way, then less and less
  // down to this, so that the noise on one frame hardly shakes a timing learnt from many. Finer
  // when the phase gives the timing.
  double timing_settled_gain = 0.25;
  double timing_settled_phase_gain = 0.05;
  // How far each timing error moves the estimate of the time from one character's start to the
  // next: a little for one on the learnt timing, half the way for one off it (a sender whose
  // stop is not the line's, or whose clock differs).
  double timing_period_gain = 0.02;
  double timing_phase_period_gain = 0.002;
  double timing_off_period_gain = 0.5;
  // The longest time from one character's start to the next that is taken as back to back (a
  // stop of two and a half elements); later ones are pauses, found by the hunt.
  double timing_longest_period_elements = 8.5;

  // The rate finder (rate_finder.cpp). The sender's element is taken to be within this part of
  // the nominal one. Its sums fade by the figure with every character, so that they follow a
  // drifting clock and hold about the last hundred characters. The length found is used once
  // the changes heard span this much (the sum of their boundaries' squared distances from each
  // character's mean, in elements squared), about ten characters' worth: at -7 dB the line
  // through fewer was found to place the elements of "13 ms elements (76.92 Bd), SPEED 75,
  // 850 Hz" at -7 dB as far as 2 % off when this was chosen, and the characters
  // before are read well enough at the nominal length. A change of tone this far (in elements)
  // off the line through a character's others is taken to be noise.
  double rate_range_of_nominal = 0.035;
  double rate_memory_per_character = 0.99;
  double rate_decided_from_spread = 250;
  double rate_outlier_elements = 0.1;

  // The tone levels (tone_levels.cpp). How fast the measures follow the signal, per element,
  // once they have settled. A tone is never taken as weaker than this part of the noise: a tone
  // faded away entirely still leaves the other to decide by.
  double levels_learning_rate_per_element = 0.03;
  double levels_faintest_tone_of_noise = 0.01;
  // The likelihood is that of freely fading tones from half the variation of Rayleigh fading
  // on, where the steady model is the better one for a tone faded but steady. Without the
  // fading model (levels_fading_weight=0) "two-path fading, 1 Hz spread, 2 ms, equal power"
  // made 2.19 % errors at 6 dB against 2.17 %, and 4.75 % at 0 dB against 5.21 %; "two-path
  // fading, 2 Hz spread, 1 ms, equal power" at 6 dB 4.19 % against 3.88 %.
  double levels_fading_weight = 2;
  // Each model has at least this share in the mixture: an element that neither steady tone
  // explains (both faded, one below the other's leakage) is judged as fading tones judge it.
  // At 0 the same three cases made 2.21 %, 5.19 % and 4.08 %.
  double levels_least_model_share = 0.05;
  // The measure of fading follows this much more slowly than the levels: from a few elements
  // the noise makes it up. At 1 "13 ms elements (76.92 Bd), SPEED 75, 850 Hz" at -7 dB made
  // 4.46 % errors against 4.61 %.
  double levels_fading_rate_of_learning = 0.25;

  // The tone finder (tone_finder.cpp), the spectrum that places a signal off the set tones.
  // How much of each new block's spectrum goes into the average. The signal must stand this far
  // above the noise, and the tones found this much above what the receiver hears where it is
  // tuned now, before the tuning moves; the weaker tone must hold this part of the power of the
  // loudest tone in the range (a carrier sounds on one tone only). A move farther than this
  // part of the baud rate was heard off the tones before it.
  double finder_averaging_per_block = 0.25;
  double finder_above_noise_ratio = 3.0;
  double finder_better_than_now_ratio = 1.5;
  double finder_weaker_tone_of_loudest = 0.05;
  double finder_far_move_of_baud = 0.125;
  // The noise floor leaves out the bins below this part of the range's upper quartile: those a
  // receiver's IF filter has cut (its skirts; white noise averaged over blocks is seldom so far
  // below). Measured on "behind a receiver's IF filter 250 Hz wide, 60 Hz off the tones'
  // middle" at -7 dB (tu_sweep.sh, 4 x 1000 characters): 0.25 % errors, 1.10 % without (0:
  // every bin), centred 0.03 % against 0.33 %; no other case moved but noise bursts, 1.74 %
  // to 1.79 %.
  double finder_filtered_below_of_upper_quartile = 0.1;

  // The searches for a character's start try every sample; from a step of more than 1 they
  // try every so many samples first, then each sample about the best of those: the first step
  // on a signal whose elements stand this far (in dB) over the noise, the second on a weaker
  // one (a clear frame's fit rises and falls smoothly over about an element, so a sixteenth of
  // one finds its peak; a weak one's is rough: measured on the browser's benchmark, senders
  // whose phase jumps at -6 dB in 3000 Hz over four bands, 29.2 % of the characters wrong
  // stepping by a sample, 33.1 % by 8 samples, 29.7 % by 2). The browser, which reads many
  // signals, searches so; the unit tries every sample. On a signal whose elements stand less
  // than the last figure over the noise (a station at -6 dB whose phase jumps stands 5-7 dB
  // over it, at 0 dB 9-11) every sample is tried.
  int frame_search_step_samples = 1;
  int weak_frame_search_step_samples = 1;
  double clear_signal_from_db = 14;
  double faint_signal_below_db = 0;
  // Once the frequency correction's spectrum has found the tones where the receiver has them
  // (or no clearly better place, or no pair over the noise: a sender whose phase jumps spreads
  // its tones) this many blocks in a row, it looks only at every so many
  // blocks (a block is a sixth to a third of a second): the characters' own measures follow
  // the signal meanwhile. The browser looks so; the unit looks at every block.
  int finder_settled_after_blocks = 4;
  int settled_afc_every_blocks = 1;
  // A character whose every element is heard at least this clearly (its log-likelihood ratio)
  // is placed and decided element by element, without the phases' searches: there is nothing
  // left for them to mend (0: never). The browser decides its clear characters so; the unit
  // always weighs the phases.
  double clear_character_llr = 0;
};

// Sets the figure of this name; false, with the reason, for a name unknown or a value it
// cannot take (a count that is not whole, a figure below 0, one its stage cannot work with).
bool set_tuning(ReceiverTuning& tuning, const std::string& name, double value,
                std::string& problem);
// The figures' names, in the order above, and the figure of a name (0 for none).
std::vector<std::string> tuning_names();
double tuning_figure(const ReceiverTuning& tuning, const std::string& name);

}  // namespace pc::tu
