/*
 * Lets the tuned figures be set, read and listed by name. A single table ties each name to its
 * member of ReceiverTuning and to the values it may take, and the three functions at the end
 * search or walk that table. set_tuning() makes its checks before it writes, so a refused value
 * leaves the tuning as it was.
 */
#include "platform/tu/receiver_tuning.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <variant>

namespace pc::tu {

namespace {

// Holds a pointer to a member, not a value, so one constant table serves whichever ReceiverTuning
// object is passed in. Which alternative the variant holds also tells a real figure from a whole
// count.
struct Figure {
  const char* name;
  std::variant<double ReceiverTuning::*, int ReceiverTuning::*> member;
  bool divides = false;  // the figure divides another: 0 is no figure for it
  // The figures a stage can work with: beyond them its bounds cross (a clamp's lower bound
  // over its upper one) or an element's length comes out as nothing.
  double least = 0;
  // Both bounds are themselves allowed, and without an upper one any finite value passes this
  // check.
  double most = std::numeric_limits<double>::infinity();
};

// The text name and the member come from the same token, so they cannot differ, and a misspelt
// member does not compile. A member added to ReceiverTuning but not listed below does compile, yet
// is unknown by name.
#define FIGURE(name) Figure{#name, &ReceiverTuning::name}
#define DIVISOR(name) Figure{#name, &ReceiverTuning::name, true}
#define WITHIN(name, least, most) Figure{#name, &ReceiverTuning::name, false, least, most}
// The order here is the order tuning_names() gives. The bounds follow from the use: RateFinder
// multiplies the nominal length by 1 minus rate_range_of_nominal, so at 0.5 the shortest element
// is half the nominal one, while at 1 it would be nothing.
const Figure figures[] = {
    FIGURE(start_evidence_llr),
    FIGURE(frequency_gain),
    FIGURE(settled_frequency_gain),
    DIVISOR(frequency_settling_characters),
    FIGURE(widest_shift_error_of_shift),
    FIGURE(apart_rate),
    FIGURE(apart_lined_up),
    FIGURE(apart_after_characters),
    FIGURE(apart_from_of_baud),
    FIGURE(widening_gain),
    FIGURE(apart_settled_from_of_baud),
    FIGURE(following_looked_at_characters),
    FIGURE(clearly_followed_over_start),
    FIGURE(regain_within_characters),
    FIGURE(kept_timing_characters),
    FIGURE(first_start_within_rest_elements),
    FIGURE(first_start_within_change_elements),
    FIGURE(lost_audio_reach_elements),
    FIGURE(lost_audio_fading_below),
    FIGURE(quiet_of_signal),
    FIGURE(lost_audio_fit_over_start),
    FIGURE(sliding_reach_of_element),
    DIVISOR(sliding_steps),
    FIGURE(run_reach_of_element),
    WITHIN(run_steps, 0, 8),
    WITHIN(run_turn_rate_per_character, 0, 1),
    FIGURE(run_fading_below),
    FIGURE(weakest_character_of_signal),
    FIGURE(clearly_heard_llr),
    FIGURE(other_tone_trace_of_signal),
    FIGURE(other_tone_noise_times),
    FIGURE(joint_length_steps),
    FIGURE(joint_length_step_of_element),
    FIGURE(joint_length_reach_samples),
    FIGURE(alike_within_db),
    FIGURE(unequal_from_db),
    FIGURE(phase_rate_gain),
    FIGURE(loud_over_signal_times),
    FIGURE(loud_over_noise_deviations),
    FIGURE(loud_over_audio_times),
    DIVISOR(audio_level_seconds),
    FIGURE(loud_gap_of_element),
    FIGURE(burst_of_element),
    FIGURE(longest_burst_elements),
    FIGURE(burst_elements),
    FIGURE(on_time_within_of_element),
    FIGURE(latest_off_time_of_element),
    FIGURE(read_before_judged_elements),
    FIGURE(placing_hold_elements),
    DIVISOR(squelch_window_elements),
    FIGURE(squelch_opens_at_ratio),
    FIGURE(squelch_closes_below_ratio),
    FIGURE(squelch_quality_rate_per_character),
    FIGURE(sender_coherence_rate_per_character),
    FIGURE(sender_coherent_from),
    FIGURE(sender_coherent_until),
    FIGURE(sender_phases_give_rate_from),
    FIGURE(sender_turn_rate_per_character),
    FIGURE(sender_biased_from_turn),
    FIGURE(sender_biased_until_turn),
    FIGURE(sender_steady_turns_from),
    FIGURE(sender_runs_coherent_from),
    FIGURE(sender_fading_apart_from_db),
    FIGURE(sender_tones_apart_rate_per_character),
    FIGURE(sender_misfit_rate_per_character),
    FIGURE(sender_irregular_from_misfits),
    FIGURE(sender_regular_after_characters),
    FIGURE(timing_settled_gain),
    FIGURE(timing_settled_phase_gain),
    FIGURE(timing_period_gain),
    FIGURE(timing_phase_period_gain),
    FIGURE(timing_off_period_gain),
    WITHIN(timing_longest_period_elements, 7, 1000),
    WITHIN(rate_range_of_nominal, 0, 0.5),
    FIGURE(rate_memory_per_character),
    FIGURE(rate_decided_from_spread),
    FIGURE(rate_outlier_elements),
    FIGURE(levels_learning_rate_per_element),
    FIGURE(levels_faintest_tone_of_noise),
    FIGURE(levels_fading_weight),
    WITHIN(levels_least_model_share, 0, 0.5),
    FIGURE(levels_fading_rate_of_learning),
    FIGURE(finder_averaging_per_block),
    FIGURE(finder_above_noise_ratio),
    FIGURE(finder_better_than_now_ratio),
    FIGURE(finder_weaker_tone_of_loudest),
    FIGURE(finder_far_move_of_baud),
    FIGURE(finder_filtered_below_of_upper_quartile),
    DIVISOR(frame_search_step_samples),
    DIVISOR(weak_frame_search_step_samples),
    FIGURE(clear_signal_from_db),
    FIGURE(faint_signal_below_db),
    FIGURE(finder_settled_after_blocks),
    DIVISOR(settled_afc_every_blocks),
    FIGURE(clear_character_llr),
};
#undef FIGURE
#undef DIVISOR
#undef WITHIN

}  // namespace

// Writes to problem only when it returns false. Names must match exactly, case included.
bool set_tuning(ReceiverTuning& tuning, const std::string& name, double value,
                std::string& problem) {
  for (const Figure& figure : figures) {
    if (name != figure.name) continue;
    // The finite check is needed for NaN, which compares false with everything and would slip past
    // the tests of range below.
    if (!std::isfinite(value) || value < 0 || (figure.divides && value == 0)) {
      problem = name + (figure.divides ? ": a figure over 0" : ": a figure of 0 or more");
      return false;
    }
    // A run_steps of 9 ends here with "run_steps: a figure from 0 to 8".
    if (value < figure.least || value > figure.most) {
      char range[64];
      std::snprintf(range, sizeof range, ": a figure from %g to %g", figure.least, figure.most);
      problem = name + range;
      return false;
    }
    // get_if gives a pointer to the stored member pointer, hence the two stars: one to reach it,
    // one to apply it to the tuning.
    if (auto* real = std::get_if<double ReceiverTuning::*>(&figure.member)) {
      tuning.**real = value;
      return true;
    }
    // Counts reach this point only after the range check. 2.5 is refused rather than cut to 2, and
    // the limit of 1000 keeps the conversion to int within range.
    if (value != std::floor(value) || value > 1000) {
      problem = name + ": a whole count up to 1000";
      return false;
    }
    tuning.*std::get<int ReceiverTuning::*>(figure.member) = static_cast<int>(value);
    return true;
  }
  // The lambda is called on the spot to build the list of known names, so a mistyped name is
  // answered with the ones that would work.
  problem = "no figure " + name + " (" + [] {
    std::string known;
    for (const std::string& each : tuning_names()) known += (known.empty() ? "" : ", ") + each;
    return known;
  }() + ")";
  return false;
}

std::vector<std::string> tuning_names() {
  std::vector<std::string> names;
  for (const Figure& figure : figures) names.emplace_back(figure.name);
  return names;
}

// Counts are returned as double. A result of 0 may be a known figure's own value as well as an
// unknown name, so a caller who must tell them apart has to look in tuning_names().
double tuning_figure(const ReceiverTuning& tuning, const std::string& name) {
  for (const Figure& figure : figures) {
    if (name != figure.name) continue;
    if (auto* real = std::get_if<double ReceiverTuning::*>(&figure.member)) return tuning.**real;
    return tuning.*std::get<int ReceiverTuning::*>(figure.member);
  }
  return 0;
}

}  // namespace pc::tu
