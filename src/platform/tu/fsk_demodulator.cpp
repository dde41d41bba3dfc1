// The receiver's hearing: the likelihood of each element from the correlators, the loud samples
// among them, what the signal and the noise measure when the squelch opens.
#include <algorithm>
#include <bit>
#include <cmath>

#include "platform/tu/fsk.h"

namespace pc::tu {

namespace {

// The correlators' outputs are kept for this many elements: the characters heard while the
// squelch was making up its mind are still there to be read when it opens.
constexpr int history_elements = Squelch::elements_to_judge + 24;
// How many stretches of loud samples are remembered.
constexpr std::size_t loud_kept = 64;
}  // namespace

FskDemodulator::FskDemodulator(double sample_rate, FskTones tones, const ReceiverTuning& tuning)
    : tuning_(tuning), rate_(sample_rate), frequency_(sample_rate, tones, tuning) {
  set_timing(FskTiming{});
}

void FskDemodulator::set_timing(const FskTiming& timing) {
  timing_ = timing;
  element_ = rate_ / timing_.baud;
  rate_finder_ = RateFinder(element_, tuning_);
  learning_span_ = std::bit_ceil(static_cast<std::uint64_t>(history_elements * element_));
  // Held characters are heard again from the first one on.
  correlators_.resize(static_cast<std::size_t>(std::lround(element_)),
                      (history_elements + tuning_.placing_hold_elements) * element_);
  likelihoods_.assign(correlators_.kept(), Remembered{});
  frequency_.set_baud(timing_.baud);
  loud_gap_ = static_cast<std::uint64_t>(tuning_.loud_gap_of_element * element_);
  audio_following_ = 1 / (tuning_.audio_level_seconds * rate_);
  retune();
  reset();
}

void FskDemodulator::set_frequency_correction(double max_offset_hz) {
  frequency_.set_reach(max_offset_hz);
  retune();
}

void FskDemodulator::retune() {
  tuned_ = {frequency_.mark_hz(), frequency_.space_hz()};
  correlators_.tune(tuned_.mark_hz, tuned_.space_hz);
}

void FskDemodulator::reset() {
  correlators_.clear();
  ++measures_;
  learned_ = false;
  frequency_.reset();
  profile_.reset();
  run_turns_[0] = run_turns_[1] = {0, 0};
  framing_ = Framing::hunting;
  space_idle_ = false;
  regaining_ = false;
  loud_from_ = 1e300;
  loud_.clear();
  squelch_.reset(window(), heard());
  holding_ = hear_again_ = false;
  held_.clear();
  // Nothing before this moment can be a character.
  frame_timing_.reset((6 + timing_.stop_elements) * element_, heard() + window());
  hunt_at_ = frame_timing_.earliest_start();
}

// Samples far louder than the signal and its noise are remembered as they are heard.
void FskDemodulator::hear(float sample) {
  const std::uint64_t now = heard();
  const double power = double(sample) * sample;
  const double times = tuning_.loud_over_audio_times;
  const bool loud = std::abs(sample) > loud_from_ && power > times * times * audio_power_;
  if (!loud) audio_power_ += audio_following_ * (power - audio_power_);
  if (loud) {
    // The noise of a burst crosses the bar again and again: a stretch goes on over a few
    // quieter samples.
    if (!loud_.empty() && loud_.back().to + loud_gap_ >= now) loud_.back().to = now + 1;
    else loud_.push_back({now, now + 1});
    if (loud_.size() > loud_kept) loud_.erase(loud_.begin());
  }
  correlators_.hear(sample);
}

// A sample louder than this many times the signal's amplitude, and as many times the noise's
// deviation over that, is no part of them.
void FskDemodulator::take_loudness() {
  const double signal = 2 * std::max(levels_.mark_amplitude(), levels_.space_amplitude()) / window();
  const double deviation = std::sqrt(levels_.noise() / window());
  loud_from_ =
      tuning_.loud_over_signal_times * signal + tuning_.loud_over_noise_deviations * deviation;
}

// Whether the correlators' element ending here heard a loud sample, of a stretch from
// `shortest` to `longest` samples long.
bool FskDemodulator::heard_through_loud(std::uint64_t end, double shortest,
                                       double longest) const {
  const std::uint64_t begin = end > window() ? end - window() : 0;
  for (auto loud = loud_.rbegin(); loud != loud_.rend(); ++loud) {
    const auto length = static_cast<double>(loud->to - loud->from);
    if (loud->from < end && loud->to > begin && length >= shortest && length <= longest) {
      return true;
    }
    if (loud->to <= begin && loud->from + correlators_.kept() < end) break;
  }
  return false;
}

// The searches for a character's start ask for the same samples' likelihoods many times over;
// each is worked out once for the measures it is asked with. An element not heard yet (a
// search that reaches past the last sample) speaks for neither tone.
double FskDemodulator::likelihood_at(std::uint64_t end) const {
  if (end > heard()) return 0;
  const Element& element = at(end);
  if (end == heard()) return levels_.likelihood(element.mark(), element.space());
  Remembered& remembered = likelihoods_[correlators_.place_of(end)];
  if (remembered.end != end || remembered.measures != measures_) {
    remembered = {end, measures_, levels_.likelihood(element.mark(), element.space())};
  }
  return remembered.likelihood;
}

// The squelch hears the correlators now and then; as it opens, the receiver starts listening,
// and as it closes, the character it waited for is not coming.
void FskDemodulator::update_squelch() {
  if (!squelch_.due(heard())) return;
  const Element& now = at(heard());
  switch (squelch_.look(heard(), now.mark(), now.space())) {
    case Squelch::Change::opened:
      open_squelch();
      break;
    case Squelch::Change::closed:
      // A hold goes on to its end: a sender off the set tones can close the squelch as its
      // keying starts (its lead of stop tone opened it), and its first characters are heard
      // again should the tuning move onto it meanwhile.
      framing_ = Framing::hunting;
      regaining_ = false;
      break;
    case Squelch::Change::none:
      break;
  }
}

// The signal's measures start from the audio that opened the squelch: the stronger tone of each
// moment is the signal, the weaker the noise.
void FskDemodulator::open_squelch() {
  const bool first = !learned_;
  if (first) learn_levels();
  if (!learned_) return;
  // The characters heard while the squelch was judging are read too: a transmission is read
  // from its first character.
  std::uint64_t back = static_cast<std::uint64_t>(
      (Squelch::elements_to_judge + tuning_.read_before_judged_elements) * element_);
  const std::uint64_t judged_from = heard() > back ? heard() - back : 0;
  // What was heard before the tuning last moved far was heard off the tones.
  hunt_at_ = std::max({frame_timing_.earliest_start(), judged_from, retuned_at_});
  // A transmission may begin on the space tone (as this terminal's own lead-in does).
  space_idle_ = resting_on_space(static_cast<double>(hunt_at_));
  if (first) {
    hold_while_placing();
    hear_again_from(judged_from);
  }
}

// A sender off the set tones keeps the squelch closed until the spectrum has moved the tuning
// onto it: the first characters of the transmission were heard off the tones, before that
// move. Being held back, they are heard again at the new tuning from `from` on.
void FskDemodulator::hear_again_from(std::uint64_t from) {
  if (!holding_ || retuned_at_ <= from) return;
  hear_again_ = true;
  held_from_ = from;
}

// Each tone's strength from the moments it was the stronger one; a tone never heard stronger
// (a carrier before the first character) is taken as strong as the other.
void FskDemodulator::learn_levels() {
  double tone[2] = {0, 0}, weak = 0;
  int counts[2] = {0, 0}, points = 0;
  std::uint64_t step = window() / 2;
  for (std::uint64_t back = 0; back + window() < learning_span_ && back + window() <= heard();
       back += step, ++points) {
    const Element& element = at(heard() - back);
    bool mark = element.mark() >= element.space();
    tone[mark] += mark ? element.mark() : element.space();
    ++counts[mark];
    weak += std::min(element.mark(), element.space());
  }
  if (points == 0) return;
  double mark = counts[1] ? tone[1] / counts[1] : tone[0] / counts[0];
  levels_.start(mark, counts[0] ? tone[0] / counts[0] : mark, weak / points);
  take_loudness();
  ++measures_;
  learned_ = true;
}

// Until the spectrum has heard the first transmission's tones where the receiver has them (the
// first since the receiver started or our own transmitter was on), a sender off the set tones
// or shift is heard off them: its first characters are held back, to be decided again should
// the tuning move.
void FskDemodulator::hold_while_placing() {
  if (tuning_.placing_hold_elements <= 0 || frequency_.reach_hz() <= 0) return;
  frequency_.forget_pair_in_place();
  holding_ = true;
  held_from_ = hunt_at_;
  hold_until_ = heard() + static_cast<std::uint64_t>(tuning_.placing_hold_elements * element_);
}

// Whether the tracker has moved either tone so far from where the correlators were tuned that
// what they heard was heard off it.
bool FskDemodulator::moved_far_from(const FskTones& before) const {
  const double far = tuning_.finder_far_move_of_baud * timing_.baud;
  return std::abs(frequency_.mark_hz() - before.mark_hz) > far ||
         std::abs(frequency_.space_hz() - before.space_hz) > far;
}

void FskDemodulator::hand_on(const DecodedCode& code, std::vector<DecodedCode>& decoded) {
  (holding_ ? held_ : decoded).push_back(code);
}

void FskDemodulator::release_held(std::vector<DecodedCode>& decoded) {
  decoded.insert(decoded.end(), held_.begin(), held_.end());
  held_.clear();
  holding_ = hear_again_ = false;
}

void FskDemodulator::finish(std::vector<DecodedCode>& decoded) { release_held(decoded); }

// What was heard since the hunt started is heard again at the tuning the spectrum has found,
// and its characters decided afresh: the levels learnt again, the sender's timing and profile
// found again.
void FskDemodulator::hear_again_at_new_tuning() {
  hear_again_ = false;
  const std::uint64_t whole_from = correlators_.hear_again();
  retuned_at_ = whole_from;
  held_.clear();
  learned_ = false;
  learn_levels();
  element_ = rate_ / timing_.baud;
  rate_finder_ = RateFinder(element_, tuning_);
  profile_.reset();
  run_turns_[0] = run_turns_[1] = {0, 0};  // measured at the old tuning
  regaining_ = false;
  const std::uint64_t from = std::max(held_from_, whole_from + window());
  frame_timing_.reset((6 + timing_.stop_elements) * element_, from);
  hunt_at_ = frame_timing_.earliest_start();
  framing_ = Framing::hunting;
  space_idle_ = resting_on_space(static_cast<double>(hunt_at_));
  ++measures_;
}

void FskDemodulator::feed(const float* samples, std::size_t count,
                          std::vector<DecodedCode>& decoded) {
  for (std::size_t i = 0; i < count; ++i) {
    const FrequencyTracker::Moved moved = frequency_.hear(samples[i]);
    if (moved == FrequencyTracker::Moved::far) retuned_at_ = heard() + window();
    if (moved != FrequencyTracker::Moved::no) {
      hear_again_ = hear_again_ || (holding_ && moved_far_from(tuned_));
      retune();
    }
    hear(samples[i]);
    update_squelch();
    if (holding_ && (frequency_.pair_in_place() || heard() >= hold_until_)) {
      release_held(decoded);
    } else if (holding_ && hear_again_ && squelch_.open()) {
      hear_again_at_new_tuning();
    }
    if (squelch_.open()) decide(decoded);
  }
}

}  // namespace pc::tu
