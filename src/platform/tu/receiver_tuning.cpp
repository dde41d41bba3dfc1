#include "platform/tu/receiver_tuning.h"

#include <cmath>
#include <variant>

namespace pc::tu {

namespace {

struct Figure {
  const char* name;
  std::variant<double ReceiverTuning::*, int ReceiverTuning::*> member;
  bool divides = false;  // the figure divides another: 0 is no figure for it
};

#define FIGURE(name) Figure{#name, &ReceiverTuning::name}
#define DIVISOR(name) Figure{#name, &ReceiverTuning::name, true}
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
    FIGURE(loud_gap_of_element),
    FIGURE(burst_of_element),
    FIGURE(longest_burst_elements),
    FIGURE(burst_elements),
};
#undef FIGURE
#undef DIVISOR

}  // namespace

bool set_tuning(ReceiverTuning& tuning, const std::string& name, double value,
                std::string& problem) {
  for (const Figure& figure : figures) {
    if (name != figure.name) continue;
    if (!std::isfinite(value) || value < 0 || (figure.divides && value == 0)) {
      problem = name + (figure.divides ? ": a figure over 0" : ": a figure of 0 or more");
      return false;
    }
    if (auto* real = std::get_if<double ReceiverTuning::*>(&figure.member)) {
      tuning.**real = value;
      return true;
    }
    if (value != std::floor(value) || value > 1000) {
      problem = name + ": a whole count up to 1000";
      return false;
    }
    tuning.*std::get<int ReceiverTuning::*>(figure.member) = static_cast<int>(value);
    return true;
  }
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

double tuning_figure(const ReceiverTuning& tuning, const std::string& name) {
  for (const Figure& figure : figures) {
    if (name != figure.name) continue;
    if (auto* real = std::get_if<double ReceiverTuning::*>(&figure.member)) return tuning.**real;
    return tuning.*std::get<int ReceiverTuning::*>(figure.member);
  }
  return 0;
}

}  // namespace pc::tu
