// The receiver's judgement: where each character starts, what its five data elements are, and
// how the timing and the tuning follow the sender.
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "platform/tu/fsk.h"

namespace pc::tu {

namespace {

double decibels(double ratio) { return 10 * std::log10(ratio); }

}  // namespace

// From a character's start to the end of its first stop element, and a quarter element more
// for the joint decision, which may move the start by up to an eighth.
std::uint64_t FskDemodulator::frame_samples() const {
  return static_cast<std::uint64_t>(std::ceil(7.25 * element_)) + 1;
}

std::uint64_t FskDemodulator::end_of(double start, int element) const {
  return static_cast<std::uint64_t>(std::llround(start + element * element_));
}

const FskDemodulator::Element& FskDemodulator::element_of(double start, int element) const {
  return at(end_of(start, element));
}

double FskDemodulator::likelihood_of(double start, int element) const {
  return likelihood_at(end_of(start, element));
}

// How much better a character starting here explains the elements than the stop tone going on
// would: the start element and any data element heard as space speak for the character.
double FskDemodulator::character_against_idle(double start) const {
  double evidence = -2 * likelihood_of(start, 1);
  for (int bit = 1; bit <= 5; ++bit) {
    evidence += 2 * std::max(0.0, -likelihood_of(start, bit + 1));
  }
  return evidence;
}

// How much better a character starting here explains the elements than the space tone going
// on: the stop element and any data element heard as mark speak for it.
double FskDemodulator::character_against_space(double start) const {
  double evidence = 2 * likelihood_of(start, 7);
  for (int bit = 1; bit <= 5; ++bit) {
    evidence += 2 * std::max(0.0, likelihood_of(start, bit + 1));
  }
  return evidence;
}

// How well a character starting here explains what was heard, element by element: the mark
// before it (unless the line rested on the space tone), the start element, the five data
// elements (whichever they are) and the stop.
double FskDemodulator::frame_fit(double start, bool after_space) const {
  double fit = (after_space ? 0 : likelihood_of(start, 0)) - likelihood_of(start, 1);
  for (int bit = 1; bit <= 5; ++bit) fit += std::abs(likelihood_of(start, bit + 1));
  return fit + likelihood_of(start, 7);
}

// The start within `radius` samples of `around` where the frame fits best, element by element.
std::uint64_t FskDemodulator::best_frame(std::uint64_t around, std::uint64_t radius,
                                         bool after_space) const {
  std::uint64_t best = around;
  double best_fit = -1e300;
  auto look = [&](std::uint64_t start) {
    const double fit = frame_fit(static_cast<double>(start), after_space);
    if (fit > best_fit) best_fit = fit, best = start;
  };
  const auto step = static_cast<std::uint64_t>(
      elements_over_noise(tuning_.clear_signal_from_db)    ? tuning_.frame_search_step_samples
      : elements_over_noise(tuning_.faint_signal_below_db) ? tuning_.weak_frame_search_step_samples
                                                           : 1);
  if (step <= 1 || radius < step) {
    for (std::uint64_t start = around - radius; start <= around + radius; ++start) look(start);
    return best;
  }
  for (std::uint64_t start = around - radius; start <= around + radius; start += step) look(start);
  const std::uint64_t coarse = best;
  const std::uint64_t from = std::max(around - radius, coarse - std::min(coarse, step - 1));
  const std::uint64_t to = std::min(around + radius, coarse + step - 1);
  for (std::uint64_t start = from; start <= to; ++start) {
    if (start != coarse) look(start);
  }
  return best;
}

// The five data elements decided one by one with these measures.
std::uint8_t FskDemodulator::element_code(double start, const ToneLevels& levels) const {
  std::uint8_t code = 0;
  for (int bit = 0; bit < 5; ++bit) {
    const Element& heard = element_of(start, bit + 2);
    if (levels.likelihood(heard.mark(), heard.space()) > 0) code |= static_cast<std::uint8_t>(1 << bit);
  }
  return code;
}

// The five data elements decided one by one, each where it is heard most clearly within a
// little of where the frame puts it: a sender off the grid moves each element's boundaries.
std::uint8_t FskDemodulator::sliding_code(double start) const {
  const double reach = tuning_.sliding_reach_of_element * element_;
  std::uint8_t code = 0;
  for (int bit = 0; bit < 5; ++bit) {
    double clearest = 0;
    for (int step = -tuning_.sliding_steps; step <= tuning_.sliding_steps; ++step) {
      const double at = start + (bit + 2) * element_ + step * reach / tuning_.sliding_steps;
      const double likelihood = likelihood_at(static_cast<std::uint64_t>(std::llround(at)));
      if (std::abs(likelihood) > std::abs(clearest)) clearest = likelihood;
    }
    if (clearest > 0) code |= static_cast<std::uint8_t>(1 << bit);
  }
  return code;
}

// The code decided by its runs of equal elements, each change of tone at any of a few places
// about where the frame puts it (a sender off the grid moves each change), each run turned back
// by as much as its tone has turned from element to element in recent characters.
std::uint8_t FskDemodulator::runs_code(double start, bool after_space) const {
  RunFrame frame;
  frame.places = 2 * tuning_.run_steps + 1;
  frame.step = tuning_.run_steps > 0 ? tuning_.run_reach_of_element * element_ / tuning_.run_steps : 0;
  for (int tone = 0; tone < 2; ++tone) {
    if (run_turns_[tone] != 0.0) frame.turn[tone] = std::arg(run_turns_[tone]) / element_;
  }
  for (int boundary = 0; boundary <= 8; ++boundary) {
    frame.at[boundary] = start + (boundary - 1) * element_;
    for (int place = 0; place < frame.places_of(boundary); ++place) {
      const double at = frame.place(boundary, place);
      const auto& sums = correlators_.running_to(static_cast<std::uint64_t>(std::llround(at)));
      frame.mark[boundary][place] = sums.mark;
      frame.space[boundary][place] = sums.space;
    }
  }
  return decide_by_runs(frame, static_cast<double>(window()), levels_, after_space).code;
}

// Where two elements in a row carry the same tone, that tone's correlator turns from the one to
// the next by as much as the signal is off the tuning, unless the sender's phase jumps at each
// element.
FskDemodulator::Turning FskDemodulator::turning(double start, std::uint8_t code, bool after_space) const {
  const std::array<bool, 8> tones = frame_tones(code, after_space);
  Turning turning;
  for (int k = 0; k < 7; ++k) {
    if (tones[k] != tones[k + 1]) continue;
    const Element& before = element_of(start, k);
    const Element& after = element_of(start, k + 1);
    const std::complex<float> now = tones[k] ? after.mark_sum : after.space_sum;
    const std::complex<float> then = tones[k] ? before.mark_sum : before.space_sum;
    const std::complex<double> turn(now * std::conj(then));
    turning.turns[tones[k]] += turn;
    turning.sizes[tones[k]] += std::abs(turn);
    turning.squares[tones[k]] += std::norm(turn);
  }
  return turning;
}

// How well each tone's phase runs on from one element to the next of the same tone, from the
// turns of the pairs of one tone against each other (one pair alone tells nothing): 1 where
// they turn alike (by the tuning's error), about 0 where the sender's phase jumps at each
// element; below -1 where no tone has two pairs.
double FskDemodulator::runs_coherence(const Turning& turning) {
  double alike = 0, most = 0;
  for (int tone = 0; tone < 2; ++tone) {
    alike += std::norm(turning.turns[tone]) - turning.squares[tone];
    most += turning.sizes[tone] * turning.sizes[tone] - turning.squares[tone];
  }
  return most > 0 ? std::clamp(alike / most, -1.0, 1.0) : -2;
}

// Each tone's mean energy over the elements of a character's frame that the code keys on it.
FskDemodulator::ToneEnergies FskDemodulator::tone_energies(double start, std::uint8_t code,
                                                           bool after_space) const {
  const std::array<bool, 8> tones = frame_tones(code, after_space);
  double sums[2] = {0, 0};
  int counts[2] = {0, 0};
  for (int element = after_space ? 1 : 0; element <= 7; ++element) {
    const Element& heard = element_of(start, element);
    sums[tones[element]] += tones[element] ? heard.mark() : heard.space();
    ++counts[tones[element]];
  }
  return {sums[1] / counts[1], sums[0] / counts[0]};
}

// Where the tone changes at a boundary of a character's frame, the correlators that straddle
// it hear the two elements in the parts they cover: the likelihood passes zero where the
// correlator ends half its length after the boundary, and runs nearly straight about there.
// A line through it places the change to a small part of a sample.
bool FskDemodulator::tone_change(double boundary, ToneChange& change) const {
  const double middle = boundary + 0.5 * static_cast<double>(window());
  const double step = element_ / 32;
  double sum_t = 0, sum_y = 0, sum_tt = 0, sum_ty = 0;
  int points = 0;
  for (int j = -8; j <= 8; ++j, ++points) {
    double t = j * step;
    double y = likelihood_at(static_cast<std::uint64_t>(std::llround(middle + t)));
    sum_t += t, sum_y += y, sum_tt += t * t, sum_ty += t * y;
  }
  double slope = (points * sum_ty - sum_t * sum_y) / (points * sum_tt - sum_t * sum_t);
  if (slope == 0) return false;
  double intercept = (sum_y - slope * sum_t) / points;
  double offset = -intercept / slope;
  if (std::abs(offset) > element_ / 4) return false;
  change.at = boundary + offset;
  return true;
}

// The changes of tone in a character just taken place the sender's element clock.
void FskDemodulator::find_rate(double start, std::uint8_t code, bool after_space) {
  const std::array<bool, 8> tones = frame_tones(code, after_space);
  std::vector<ToneChange> changes;
  for (int k = 0; k < 7; ++k) {
    if (tones[k] == tones[k + 1]) continue;
    ToneChange change{k, 0, tones[k + 1]};
    if (tone_change(start + k * element_, change)) changes.push_back(change);
  }
  rate_finder_.add(changes, std::abs(levels_.mark_over_space_db()) > tuning_.unequal_from_db ||
                                profile_.biased());
  take_element_length();
}

// The stop is so many elements long whatever their length: the time from one character to the
// next changes with the element.
void FskDemodulator::take_element_length() {
  frame_timing_.scale(rate_finder_.element() / element_);
  element_ = rate_finder_.element();
}

// From a phase-continuous sender the element length that lines up the phases of a frame best
// is a far finer measure than the changes of tone: the length moves a part of the way to it.
void FskDemodulator::follow_rate_by_phase(double length) {
  rate_finder_.pull_towards(length, tuning_.phase_rate_gain);
  take_element_length();
}

// Each element's sums where the frame puts it, turned back by as much as the signal is off the
// tuning, when the tuning stays.
FrameSums FskDemodulator::frame_sums(double start, double length) const {
  const double drift = -2 * std::numbers::pi * frequency_.residual_hz() / rate_;
  FrameSums frame;
  for (int k = 0; k < 8; ++k) {
    double end = std::round(start + k * length);
    const Element& element = at(static_cast<std::uint64_t>(end));
    frame.mark[k] = std::complex<double>(element.mark_sum);
    frame.space[k] = std::complex<double>(element.space_sum);
    if (drift != 0) {
      std::complex<double> turn = std::polar(1.0, drift * (end - start));
      frame.mark[k] *= turn;
      frame.space[k] *= turn;
    }
    frame.begins[k] = std::round(start + (k - 1) * length);
  }
  return frame;
}

// The joint decision of the frame starting here: the phases jump by the tones' difference.
Joint FskDemodulator::joint_at(double start, bool after_space, double length) const {
  if (length <= 0) length = element_;
  return decide_jointly(frame_sums(start, length), phase_gap(), levels_, after_space,
                        profile_.change_turn());
}

// How far the two tones' phases part each sample (radians).
double FskDemodulator::phase_gap() const {
  return 2 * std::numbers::pi * (frequency_.mark_hz() - frequency_.space_hz()) / rate_;
}

// The joint decision weighs each tone by its strength, and takes unequal tones (a receiver's
// filter) far better than the element decisions do (alike_within_db tells by how much). With
// one tone all but gone (over 20 dB down) the elements are decided one by one, each with its
// threshold moved.
bool FskDemodulator::tones_alike() const {
  return std::abs(levels_.mark_over_space_db()) <= tuning_.alike_within_db;
}

// Tones that fade freely (flat fading, two paths) change their strength within a run of
// elements: the run is not summed whole.
bool FskDemodulator::tones_steady() const { return levels_.fading() <= tuning_.run_fading_below; }

// The phase jumps fall where the sender's element clock puts the boundaries: a wide shift turns
// them far for a small error in the element length, more than the length found from the changes
// of tone can be trusted to. So the joint decision is taken with the start and the length,
// within a few tenths of a per cent of those found, that fit best.
FskDemodulator::NearJoint FskDemodulator::joint_near(double start, bool after_space) const {
  const int radius = joint_radius();
  const int coarse = joint_step();
  NearJoint best;
  // First the start at the length found, then the other lengths about that start (a length a
  // step off moves the best start by a sample or two).
  for (int offset = -radius; offset <= radius; offset += coarse) {
    Joint joint = joint_at(start + offset, after_space, element_);
    if (joint.fit > best.joint.fit) best = {joint, start + offset, element_};
  }
  const double centre = best.start;
  for (int step = -tuning_.joint_length_steps; step <= tuning_.joint_length_steps; ++step) {
    if (step == 0) continue;
    const double length = element_ * (1 + step * tuning_.joint_length_step_of_element);
    for (int offset = -tuning_.joint_length_reach_samples;
         offset <= tuning_.joint_length_reach_samples; ++offset) {
      Joint joint = joint_at(centre + offset, after_space, length);
      if (joint.fit > best.joint.fit) best = {joint, centre + offset, length};
    }
  }
  const double coarse_best = best.start;
  for (int offset = 1 - coarse; offset < coarse; ++offset) {
    Joint joint = joint_at(coarse_best + offset, after_space, best.length);
    if (joint.fit > best.joint.fit) best.joint = joint, best.start = coarse_best + offset;
  }
  return best;
}

// Near a start found element by element, the start where the joint decision fits best. The
// phase jumps repeat every 1 / shift seconds, so the search stays within a quarter of that.
int FskDemodulator::joint_radius() const {
  double repeat = rate_ / shift_heard();
  return std::max(1, static_cast<int>(std::min(repeat / 4, element_ / 8)));
}

// The search first steps by a sixty-fourth of the repeat, which turns the jumps by a tenth of
// a radian, then looks at every sample about the best.
int FskDemodulator::joint_step() const {
  double repeat = rate_ / shift_heard();
  return std::max(1, static_cast<int>(repeat / 64));
}

double FskDemodulator::best_joint_start(double around, bool after_space) const {
  const int radius = joint_radius();
  const int coarse = joint_step();
  double best = around;
  double best_fit = -1e300;
  auto look = [&](double start) {
    double fit = joint_at(start, after_space).fit;
    if (fit > best_fit) best_fit = fit, best = start;
  };
  for (int offset = -radius; offset <= radius; offset += coarse) look(around + offset);
  const double coarse_best = best;
  for (int offset = 1 - coarse; offset < coarse; ++offset) {
    if (offset != 0) look(coarse_best + offset);
  }
  return best;
}

void FskDemodulator::decide(std::vector<DecodedCode>& decoded) {
  for (bool go_on = true; go_on;) {
    switch (framing_) {
      case Framing::expecting_next:
        go_on = expect_next(decoded);
        break;
      case Framing::hunting:
        go_on = hunt();
        break;
      case Framing::candidate_after_mark:
        go_on = place_after_mark(decoded);
        break;
      case Framing::candidate_after_space:
        go_on = place_after_space(decoded);
        break;
    }
  }
}

// A character that follows the last one at once starts close to where the learnt timing puts
// it: as early as one stop element allows, or up to an element later.
bool FskDemodulator::expect_next(std::vector<DecodedCode>& decoded) {
  const std::uint64_t frame = frame_samples();
  const std::uint64_t quarter = static_cast<std::uint64_t>(element_ / 4);
  std::uint64_t predicted = static_cast<std::uint64_t>(std::llround(frame_timing_.predicted()));
  std::uint64_t element = static_cast<std::uint64_t>(element_);
  if (heard() < predicted + element + frame) return false;
  framing_ = Framing::hunting;
  std::uint64_t earliest = std::min(frame_timing_.earliest_start(), predicted - quarter);
  std::uint64_t latest = predicted + element;
  std::uint64_t radius = (latest - std::min(earliest, latest)) / 2;
  double found = double(best_frame(latest - radius, radius));
  found = after_lost_audio(found, earliest);
  if (follow(found, decoded)) return false;
  // No character, and the space tone all through where it would be: the line rests on the
  // space tone.
  space_idle_ = resting_on_space(frame_timing_.predicted() + 7 * element_);
  // Only a sender that kept the line's stop for a few characters lost its timing: one whose
  // characters come late every time (a longer stop, a UART fed one character at a time) has
  // none to follow.
  // Nor is a burst of noise over the character expected a loss of timing: the sender went on
  // keying on it.
  regaining_ = keeps_line_stop() && !frame_through_loud(frame_timing_.predicted());
  regain_before_ =
      frame_timing_.predicted() + tuning_.regain_within_characters * frame_timing_.period();
  return true;
}

// Where some of the audio was lost within the last character (a sound card's dropout), the
// next one starts up to as much earlier than the learnt timing puts it, and its frame fits far
// better there than the one found near its place: it is taken there. Only from a sender that
// keeps its characters back to back on the line's stop: one with a longer stop shows frames
// that fit as well in its stop tone.
double FskDemodulator::after_lost_audio(double found, std::uint64_t earliest) const {
  const double lost = frame_timing_.predicted() - tuning_.lost_audio_reach_elements * element_;
  if (lost + 1 >= double(earliest) || !keeps_line_stop() || !audio_may_be_lost(lost)) {
    return found;
  }
  // Where the stop tone goes on after the place, the sender paused or ended: no audio was lost.
  if (character_against_idle(found) <= 0) return found;
  // Looked for a thirty-second of an element at a time, then about the best.
  const double step = std::max(1.0, element_ / 32);
  double early = lost, early_fit = -1e300;
  for (double start = lost; start < double(earliest); start += step) {
    const double fit = frame_fit(start);
    if (fit > early_fit) early_fit = fit, early = start;
  }
  early = double(best_frame(static_cast<std::uint64_t>(early), static_cast<std::uint64_t>(step)));
  const double clearly = tuning_.lost_audio_fit_over_start * tuning_.start_evidence_llr;
  const bool better = frame_fit(early) > frame_fit(found) + clearly;
  return better && character_against_idle(early) >= tuning_.start_evidence_llr ? early : found;
}

// The sender has kept the line's stop for a few characters, back to back.
bool FskDemodulator::keeps_line_stop() const {
  return frame_timing_.followed() >= tuning_.kept_timing_characters &&
         frame_timing_.period() <= (6 + timing_.stop_elements + 0.25) * element_;
}

// Whether some audio may have been lost since this sample: the tones are steady (two paths
// fading them apart make frames fit by chance), and nothing between was loud (a burst of noise)
// or quiet (a stall, after which the character comes later).
bool FskDemodulator::audio_may_be_lost(double since) const {
  const double predicted = frame_timing_.predicted();
  return levels_.fading() <= tuning_.lost_audio_fading_below && !frame_through_loud(since) &&
         !frame_through_loud(predicted) && !quiet_within(since, predicted + 7 * element_);
}

// Whether some element between these samples held neither tone (the sender's audio stalled).
bool FskDemodulator::quiet_within(double from, double to) const {
  const double signal = (levels_.mark_amplitude() * levels_.mark_amplitude() +
                         levels_.space_amplitude() * levels_.space_amplitude()) / 2;
  for (double end = from + element_; end <= to; end += element_ / 2) {
    const Element& heard = at(static_cast<std::uint64_t>(end));
    if (std::max(heard.mark(), heard.space()) < tuning_.quiet_of_signal * signal) return true;
  }
  return false;
}

// A sender that keys from a buffer sends its characters back to back, on the one clock: their
// starts are learnt from many characters (the frame timing), not each from its own noise. One
// that comes a little late (a longer stop, a sender handing its UART one character at a time)
// is taken where it is, and the learning starts again. False when neither is there: the sender
// paused, and the hunt finds the next start.
bool FskDemodulator::follow(double found, std::vector<DecodedCode>& decoded) {
  // The phase tells a start on the learnt timing from one a little off it; without it, the
  // place where the frame fits best must be close.
  const double predicted = frame_timing_.predicted();
  // A burst of noise over the character expected hides it, but a sender that kept the timing
  // keeps it under the noise: its character is taken on time, whatever the noise made of it,
  // and the next one follows it in step.
  if (through_burst(predicted) && frame_timing_.followed() >= tuning_.kept_timing_characters) {
    take_character(frame_timing_.on_time(0, false), decoded);
    return true;
  }
  double learnt = predicted;
  double own = found;
  bool on_time = std::abs(found - predicted) <= tuning_.on_time_within_of_element * element_;
  // A character heard clearly is placed by its elements: the phases would add nothing to it.
  const bool by_phase = profile_.phase_continuous() && !heard_clearly(found);
  if (by_phase) {
    learnt = best_joint_start(predicted);
    own = best_joint_start(found);
    on_time = joint_at(learnt).fit >= joint_at(own).fit;
  }
  if (on_time && character_against_idle(learnt) > 0 && stop_heard(learnt) && heard_strongly(learnt) &&
      !data_all_space(learnt)) {
    double error = (by_phase ? learnt : found) - predicted;
    take_character(frame_timing_.on_time(error, by_phase), decoded);
    return true;
  }
  // Off the learnt timing the start element must be heard as such, and not too late: a frame
  // a whole element early fits nearly as well as the right one but for its start.
  bool late_enough = own <= predicted + tuning_.latest_off_time_of_element * element_;
  if (late_enough && likelihood_of(own, 1) < 0 && character_against_idle(own) > 0 &&
      stop_heard(own) && heard_strongly(own) && !data_all_space(own)) {
    // A start a whole element early follows lost audio, not a sender's shorter stop.
    if (own < predicted - element_) frame_timing_.found_afresh();
    else frame_timing_.off_time(own);
    take_character(own, decoded);
    return true;
  }
  return false;
}

// Looks for a change from mark (or from the space tone the line rests on) to a start element
// with a stop element where it belongs.
bool FskDemodulator::hunt() {
  const std::uint64_t frame = frame_samples();
  while (hunt_at_ + frame <= heard()) {
    double start = static_cast<double>(hunt_at_++);
    bool mark_before = likelihood_of(start, 0) > 0;
    if ((mark_before || space_idle_) && likelihood_of(start, 1) < 0 &&
        likelihood_of(start, 7) > 0 && heard_strongly(start)) {
      candidate_ = static_cast<std::uint64_t>(start);
      space_idle_ = !mark_before;
      framing_ = space_idle_ ? Framing::candidate_after_space : Framing::candidate_after_mark;
      first_start_within_ = tuning_.first_start_within_rest_elements;
      return true;
    }
  }
  return false;
}

// Takes the start within an element of the one found that fits the whole frame best.
bool FskDemodulator::place_after_mark(std::vector<DecodedCode>& decoded) {
  const std::uint64_t frame = frame_samples();
  // A start found well after the one expected follows a pause, not a lost frame.
  if (regaining_ && double(candidate_) > regain_before_) regaining_ = false;
  const double ahead =
      regaining_ ? tuning_.following_looked_at_characters * frame_timing_.period() + element_ : 0;
  if (static_cast<double>(candidate_ + window() + frame) + ahead > double(heard())) return false;
  framing_ = Framing::hunting;
  std::uint64_t half = window() / 2;
  double found = static_cast<double>(best_frame(candidate_ + half, half));
  if (data_all_space(found)) {
    // The line went to the space tone after the last character: the next one is in there.
    candidate_ = static_cast<std::uint64_t>(found);
    framing_ = Framing::candidate_after_space;
    space_idle_ = true;
    first_start_within_ = tuning_.first_start_within_change_elements;
    return true;
  }
  if (regaining_) found = best_followed_start(found);
  if (character_against_idle(found) < tuning_.start_evidence_llr) {
    hunt_at_ = candidate_ + 1;
    return false;
  }
  regaining_ = false;
  frame_timing_.found_afresh();
  take_character(profile_.phase_continuous() ? best_joint_start(found) : found, decoded);
  return false;
}

// The sender went on, but not where the learnt timing put its next character (its audio
// stalled, or some of ours was lost): what is left of a character cut short holds changes from
// mark to space that frame as well as a start. The start is the one within a character's time
// of the first found after which the characters that follow fit whole frames on the timing.
double FskDemodulator::best_followed_start(double first) const {
  const double period = frame_timing_.period();
  auto followed_fit = [&](double start) {
    double fit = 0;
    for (int next = 0; next <= tuning_.following_looked_at_characters; ++next) {
      fit += std::max(0.0, frame_fit(start + next * period));
    }
    return fit;
  };
  const double step = std::max(1.0, element_ / 32);
  double best = first, best_fit = -1e300;
  for (double start = first; start < first + period; start += step) {
    const double fit = followed_fit(start);
    if (fit > best_fit) best_fit = fit, best = start;
  }
  // A weak or fading signal's frames fit by chance as well: the start first found stays unless
  // another is clearly better.
  const double clearly = tuning_.clearly_followed_over_start * tuning_.start_evidence_llr;
  if (best_fit < followed_fit(first) + clearly) return first;
  return static_cast<double>(best_frame(static_cast<std::uint64_t>(best), static_cast<std::uint64_t>(step)));
}

// After the line rested on the space tone, the first character's start element cannot be told
// from the space before it: the hunt has found where the stop element could first be, and the
// start lies some elements after that. A frame laid a whole element or more too early fits as
// well as the right one wherever the character's last elements are mark; what tells them apart
// is its stop, and how well the characters that follow it at once within a word fit whole
// frames on the learnt timing (their framing alone cannot tell: a figures shift laid four and
// a half elements early puts the next frame's mark and start on its own second and third data
// elements).
bool FskDemodulator::place_after_space(std::vector<DecodedCode>& decoded) {
  const std::uint64_t frame = frame_samples();
  const double first = static_cast<double>(candidate_);
  const double span = first_start_within_ * element_ +
                      tuning_.following_looked_at_characters * frame_timing_.period();
  if (first + span + static_cast<double>(frame + window()) > double(heard())) return false;
  framing_ = Framing::hunting;
  const double step = std::max(1.0, element_ / 32);
  double best = first, best_fit = -1e300;
  for (double start = first; start <= first + first_start_within_ * element_; start += step) {
    double fit = likelihood_of(start, 7) - likelihood_of(start, 1);
    for (int next = 1; next <= tuning_.following_looked_at_characters; ++next) {
      fit += std::max(0.0, frame_fit(start + next * frame_timing_.period()));
    }
    if (fit > best_fit) best_fit = fit, best = start;
  }
  const auto radius = static_cast<std::uint64_t>(step);
  double start = static_cast<double>(best_frame(static_cast<std::uint64_t>(best), radius, true));
  if (character_against_space(start) < tuning_.start_evidence_llr) {
    hunt_at_ = candidate_ + static_cast<std::uint64_t>(element_);
    return false;
  }
  space_idle_ = false;
  frame_timing_.found_afresh();
  take_character(profile_.phase_continuous() ? best_joint_start(start, true) : start, decoded, true);
  return false;
}

// Whether a character starting here was heard through a burst of noise: some of its elements
// through loud stretches far longer than a click.
bool FskDemodulator::through_burst(double start) const {
  int loud = 0;
  for (int element = 1; element <= 7; ++element) {
    loud += heard_through_loud(end_of(start, element), tuning_.burst_of_element * element_,
                               tuning_.longest_burst_elements * element_);
  }
  return loud >= tuning_.burst_elements;
}

// Whether any element of a character starting here was heard through loud samples.
bool FskDemodulator::frame_through_loud(double start) const {
  for (int element = 1; element <= 7; ++element) {
    if (heard_through_loud(end_of(start, element))) return true;
  }
  return false;
}

// The line has rested on the space tone for as long as a character lasts, up to this sample.
bool FskDemodulator::resting_on_space(double end) const {
  for (int element = 0; element < 7; ++element) {
    if (end < (element + 1) * element_ || likelihood_of(end, -element) >= 0) return false;
  }
  return true;
}

// A frame with all five data elements on the space tone is the line resting on the space tone
// after a character more often than the blank code: a sender that rests there for less than a
// character puts the next character's first mark element where the stop would be.
bool FskDemodulator::data_all_space(double start) const {
  for (int element = 2; element <= 6; ++element) {
    if (likelihood_of(start, element) >= 0) return false;
  }
  return true;
}

// A stop element too weak to be sure of is taken, but not from a frame that is space all
// through: that is the line resting on the space tone.
bool FskDemodulator::stop_heard(double start) const {
  return likelihood_of(start, 7) > (data_all_space(start) ? 0 : -tuning_.start_evidence_llr);
}

// When a transmission ends, the squelch takes a while to close, and the likelihoods, scaled to
// the signal, make characters of the noise: a character's elements must hold some of the
// signal's strength.
bool FskDemodulator::heard_strongly(double start) const {
  double strongest = 0;
  for (int element = 1; element <= 7; ++element) {
    const Element& heard = element_of(start, element);
    strongest += std::max(heard.mark(), heard.space());
  }
  double signal = (levels_.mark_amplitude() * levels_.mark_amplitude() +
                   levels_.space_amplitude() * levels_.space_amplitude()) / 2;
  return strongest / 7 >= levels_.noise() + tuning_.weakest_character_of_signal * signal;
}

// The signal's elements, both tones' on the whole, stand this far over the noise.
bool FskDemodulator::elements_over_noise(double db) const {
  const double signal = (levels_.mark_amplitude() * levels_.mark_amplitude() +
                         levels_.space_amplitude() * levels_.space_amplitude()) / 2;
  return decibels(signal / levels_.noise()) >= db;
}

// Every element of a character starting here so clear that its decision is not in doubt: the
// start on space, the data on either tone, the stop on mark, none through a loud moment.
bool FskDemodulator::heard_clearly(double start) const {
  const double clear = tuning_.clear_character_llr;
  if (clear <= 0) return false;
  if (-likelihood_of(start, 1) < clear || likelihood_of(start, 7) < clear) return false;
  for (int element = 2; element <= 6; ++element) {
    if (std::abs(likelihood_of(start, element)) < clear) return false;
  }
  return !frame_through_loud(start);
}

void FskDemodulator::take_character(double start, std::vector<DecodedCode>& decoded,
                                    bool after_space) {
  // How clearly keyed the character's elements are holds the squelch while characters come.
  double strong = 0, weak = 0;
  for (int element = 1; element <= 7; ++element) {
    const Element& heard = element_of(start, element);
    strong += std::max(heard.mark(), heard.space());
    weak += std::min(heard.mark(), heard.space());
  }

  // Whether the sender is phase-continuous is measured where the joint decision fits best,
  // also while the timing still comes from the elements alone. A character heard clearly
  // (where the tuning asks for that) leaves the sender's profile as it was.
  const bool clear = heard_clearly(start);
  const NearJoint near = clear ? NearJoint{} : joint_near(start, after_space);
  // What was heard through a burst of noise tells nothing of the signal: nothing is learnt
  // from it. A shift decided there is more likely the noise's than the sender's, and would turn
  // all that follows into the other case: it is not handed on.
  const bool burst = through_burst(start);
  const std::uint8_t code =
      clear ? element_code(start, levels_) : decide_code(start, after_space, near, burst);
  if (!burst) learn_from(start, code, after_space, near);

  double stop_end = start + (6 + timing_.stop_elements) * element_;
  if (!burst || (code != letters_code && code != figures_code)) {
    hand_on(DecodedCode{code, static_cast<std::uint64_t>(std::llround(stop_end))}, decoded);
  }
  squelch_.character_heard(strong, weak, static_cast<std::uint64_t>(
      stop_end + 2 * (6 + timing_.stop_elements) * element_));
  frame_timing_.taken(start, element_);
  framing_ = Framing::expecting_next;
  hunt_at_ = frame_timing_.earliest_start();
}

// The tone levels, the loudness, the tuning, the sender's rate and its phase's turn at the
// changes of tone follow a character taken. `near`: where its joint decision fitted best (a
// length of 0 for none taken).
void FskDemodulator::learn_from(double start, std::uint8_t code, bool after_space,
                                const NearJoint& near) {
  // Before the levels move: the likelihoods that placed the frame are still those remembered.
  follow_change_turn(code, after_space, near);
  auto learn = [this, start](int element, bool mark) {
    const Element& heard = element_of(start, element);
    levels_.learn(heard.mark(), heard.space(), mark);
    ++measures_;
  };
  learn(1, false);
  for (int bit = 0; bit < 5; ++bit) learn(bit + 2, (code >> bit) & 1);
  learn(7, true);
  take_loudness();
  follow_frequency(start, code, after_space);
  find_rate(start, code, after_space);
  if (near.length > 0 && rate_finder_.decided() && profile_.phases_give_rate() &&
      tones_alike()) {
    follow_rate_by_phase(near.length);
  }
}

// Each change to space comes half the bias late, each to mark half of it early: the phase
// turns by the tones' difference over that time farther than the jump.
double FskDemodulator::bias_heard_ms() const {
  return 2 * profile_.change_turn() / phase_gap() / rate_ * 1000;
}

// How much farther than the jumps the phase turned at each change of tone, measured where the
// frame fits best element by element. The phases tell the turn whatever the frame's error but
// for half a turn: a frame half of 1 / shift off turns both kinds of change by half a turn.
// The elements place the frame closer than that (with bias the mark elements are longer at
// both ends, the frame's place as without); the joint decision, at a turn not yet known, may
// not.
void FskDemodulator::follow_change_turn(std::uint8_t code, bool after_space,
                                        const NearJoint& near) {
  if (near.length <= 0 || !rate_finder_.decided()) return;
  const auto around = static_cast<std::uint64_t>(std::llround(near.start));
  const auto start = static_cast<double>(
      best_frame(around, static_cast<std::uint64_t>(joint_radius()), after_space));
  const FrameSums frame = frame_sums(start, near.length);
  profile_.heard_turns(change_turns(frame, phase_gap(), code, after_space));
}

// The data elements as the sender profile says they are best decided, after it has heard this
// character (unless through a burst of noise).
std::uint8_t FskDemodulator::decide_code(double start, bool after_space, const NearJoint& near,
                                         bool burst) {
  const std::uint8_t by_elements = element_code(start, levels_);
  const ToneEnergies in_frame = tone_energies(start, by_elements, after_space);
  // No tone is heard weaker than the noise (nor as nothing, on a recording without noise).
  auto ratio_db = [floor = levels_.noise()](double mark, double space) {
    return decibels(std::max(mark, floor) / std::max(space, floor));
  };
  const double apart = std::abs(ratio_db(in_frame.mark, in_frame.space) -
                                ratio_db(levels_.mark_energy(), levels_.space_energy()));
  const bool misfitted = misfit(start, by_elements, near.joint.code);
  const Turning turns = turning(start, by_elements, after_space);
  if (!burst) {
    profile_.heard({near.joint.coherence, apart, misfitted, runs_coherence(turns)}, rate_finder_.decided());
    for (int tone = 0; tone < 2; ++tone) {
      run_turns_[tone] += tuning_.run_turn_rate_per_character * (turns.turns[tone] - run_turns_[tone]);
    }
  }
  switch (profile_.decision(tones_alike(), tones_steady())) {
    case SenderProfile::Decision::jointly:
      // Where the phases contradict an element heard clearly, this character does not fit
      // them: its elements speak for themselves.
      return misfitted ? by_elements : near.joint.code;
    case SenderProfile::Decision::by_elements_fading:
      // Where the tones fade apart (two paths of different length), the relation of the
      // tones' phases moves with the fading and each tone's strength changes within a few
      // characters: each tone is judged by its strength in this frame.
      return element_code(start, levels_.as_sent(in_frame.mark, in_frame.space));
    case SenderProfile::Decision::by_runs:
      return runs_code(start, after_space);
    case SenderProfile::Decision::by_elements:
      break;
  }
  // Off the sender's clock each element is taken where it is heard most clearly.
  return profile_.timing_regular() ? by_elements : sliding_code(start);
}

// Whether the joint decision overrules an element heard clearly: one whose likelihood is
// far from even, with the other tone no more than a trace over the noise (an element that a
// sender's timing moved holds a little of its neighbour's tone; a click of static fills both
// tones, and the phases are right to overrule it).
bool FskDemodulator::misfit(double start, std::uint8_t by_elements, std::uint8_t jointly) const {
  const std::uint8_t differ = by_elements ^ jointly;
  const double signal = std::max(levels_.mark_amplitude(), levels_.space_amplitude());
  const double trace = tuning_.other_tone_trace_of_signal * signal * signal +
                       tuning_.other_tone_noise_times * levels_.noise();
  for (int bit = 0; bit < 5; ++bit) {
    if (!(differ >> bit & 1)) continue;
    const Element& heard = element_of(start, bit + 2);
    if (std::abs(likelihood_of(start, bit + 2)) > tuning_.clearly_heard_llr &&
        std::min(heard.mark(), heard.space()) <= trace &&
        !heard_through_loud(end_of(start, bit + 2))) {
      return true;
    }
  }
  return false;
}

// Each character heard tells the frequency tracker where the tones are, by how far each tone
// turns from one element to the next of the same tone.
void FskDemodulator::follow_frequency(double start, std::uint8_t code, bool after_space) {
  const Turning turns = turning(start, code, after_space);
  if (frequency_.follow(turns.turns[0], turns.turns[1], element_)) retune();
}

}  // namespace pc::tu
