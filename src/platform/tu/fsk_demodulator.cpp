// The receiver's ears: matched correlators, the likelihood of each element, what the signal
// and the noise measure when the squelch opens.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/tu/fsk.h"
#include "platform/tu/tone_finder.h"

namespace pc::tu {

namespace {

// The correlators' outputs are kept for this many elements: the characters heard while the
// squelch was making up its mind are still there to be read when it opens.
constexpr int history_elements = Squelch::elements_to_judge + 24;
// How many stretches of loud samples are remembered.
constexpr std::size_t loud_kept = 64;
}  // namespace

FskDemodulator::FskDemodulator(double sample_rate, FskTones tones, const ReceiverTuning& tuning)
    : tuning_(tuning), rate_(sample_rate), tones_(tones) {
  set_timing(FskTiming{});
}

FskDemodulator::~FskDemodulator() = default;

void FskDemodulator::set_timing(const FskTiming& timing) {
  timing_ = timing;
  element_ = rate_ / timing_.baud;
  window_ = static_cast<std::size_t>(std::lround(element_));
  loud_gap_ = static_cast<std::uint64_t>(tuning_.loud_gap_of_element * element_);
  rate_finder_ = RateFinder(element_);
  std::size_t history = 1;
  while (history < static_cast<std::size_t>(history_elements * element_)) history <<= 1;
  history_.assign(history, Element{});
  likelihoods_.assign(history, Remembered{});
  history_mask_ = history - 1;
  retune();
  start_tone_finder();
  reset();
}

void FskDemodulator::set_frequency_correction(double max_offset_hz) {
  max_offset_hz_ = max_offset_hz;
  offset_hz_ = 0;
  widened_hz_ = 0;
  apart_turn_ = {0, 0};
  retune();
  start_tone_finder();
}

void FskDemodulator::start_tone_finder() {
  finder_.reset();
  if (max_offset_hz_ > 0) {
    finder_ = std::make_unique<ToneFinder>(rate_, tones_, timing_.baud, max_offset_hz_);
  }
}

// Each tone where the frequency correction has put it: both moved by the offset, and each
// away from the other by half as much as the sender's shift is wider than the set one.
double FskDemodulator::tuned_mark_hz() const {
  const double away = tones_.space_hz > tones_.mark_hz ? -0.5 : 0.5;
  return tones_.mark_hz + offset_hz_ + away * widened_hz_;
}

double FskDemodulator::tuned_space_hz() const {
  const double away = tones_.space_hz > tones_.mark_hz ? 0.5 : -0.5;
  return tones_.space_hz + offset_hz_ + away * widened_hz_;
}

void FskDemodulator::retune() {
  auto turn = [this](double hz) { return std::polar(1.0, -2 * std::numbers::pi * hz / rate_); };
  mark_turn_ = turn(tuned_mark_hz());
  space_turn_ = turn(tuned_space_hz());
}

void FskDemodulator::reset() {
  mark_products_.assign(window_, {0, 0});
  space_products_.assign(window_, {0, 0});
  mark_sum_ = space_sum_ = {0, 0};
  std::fill(history_.begin(), history_.end(), Element{});
  ++measures_;
  learned_ = false;
  residual_hz_ = 0;
  profile_.reset();
  frequency_followed_ = 0;
  framing_ = Framing::hunting;
  space_idle_ = false;
  regaining_ = false;
  loud_from_ = 1e300;
  loud_.clear();
  squelch_.reset(window_, sample_);
  // Nothing before this moment can be a character.
  frame_timing_.reset((6 + timing_.stop_elements) * element_, sample_ + window_);
  hunt_at_ = frame_timing_.earliest_start();
}

// Each tone is mixed to zero frequency and summed over the last element: the sum's energy is
// the matched filter's output for an element of that tone ending here.
void FskDemodulator::correlate(float sample) {
  if (std::abs(sample) > loud_from_) {
    // The noise of a burst crosses the bar again and again: a stretch goes on over a few
    // quieter samples.
    if (!loud_.empty() && loud_.back().to + loud_gap_ >= sample_) loud_.back().to = sample_ + 1;
    else loud_.push_back({sample_, sample_ + 1});
    if (loud_.size() > loud_kept) loud_.erase(loud_.begin());
  }
  std::size_t slot = sample_ % window_;
  std::complex<float> mark = static_cast<std::complex<float>>(mark_phase_ * double(sample));
  std::complex<float> space = static_cast<std::complex<float>>(space_phase_ * double(sample));
  mark_sum_ += std::complex<double>(mark) - std::complex<double>(mark_products_[slot]);
  space_sum_ += std::complex<double>(space) - std::complex<double>(space_products_[slot]);
  mark_products_[slot] = mark;
  space_products_[slot] = space;
  mark_phase_ *= mark_turn_;
  space_phase_ *= space_turn_;
  if ((sample_ & 1023) == 0) {
    mark_phase_ /= std::abs(mark_phase_);
    space_phase_ /= std::abs(space_phase_);
  }
  ++sample_;
  history_[sample_ & history_mask_] =
      Element{std::complex<float>(mark_sum_), std::complex<float>(space_sum_)};
}

// A sample louder than this many times the signal's amplitude, and as many times the noise's
// deviation over that, is no part of them.
void FskDemodulator::take_loudness() {
  const double signal = 2 * std::max(levels_.mark_amplitude(), levels_.space_amplitude()) / window_;
  const double deviation = std::sqrt(levels_.noise() / window_);
  loud_from_ =
      tuning_.loud_over_signal_times * signal + tuning_.loud_over_noise_deviations * deviation;
}

// Whether the correlators' element ending here heard a loud sample, of a stretch from
// `shortest` to `longest` samples long.
bool FskDemodulator::heard_through_loud(std::uint64_t end, double shortest,
                                       double longest) const {
  const std::uint64_t begin = end > window_ ? end - window_ : 0;
  for (auto loud = loud_.rbegin(); loud != loud_.rend(); ++loud) {
    const auto length = static_cast<double>(loud->to - loud->from);
    if (loud->from < end && loud->to > begin && length >= shortest && length <= longest) {
      return true;
    }
    if (loud->to <= begin && loud->from + history_.size() < end) break;
  }
  return false;
}

const FskDemodulator::Element& FskDemodulator::at(std::uint64_t end) const {
  return history_[end & history_mask_];
}

// The searches for a character's start ask for the same samples' likelihoods many times over;
// each is worked out once for the measures it is asked with. A sample not heard yet is not
// remembered.
double FskDemodulator::likelihood_at(std::uint64_t end) const {
  const Element& element = at(end);
  if (end >= sample_) return levels_.likelihood(element.mark(), element.space());
  Remembered& remembered = likelihoods_[end & history_mask_];
  if (remembered.end != end || remembered.measures != measures_) {
    remembered = {end, measures_, levels_.likelihood(element.mark(), element.space())};
  }
  return remembered.likelihood;
}

// The squelch hears the correlators now and then; as it opens, the receiver starts listening,
// and as it closes, the character it waited for is not coming.
void FskDemodulator::update_squelch() {
  if (!squelch_.due(sample_)) return;
  const Element& now = at(sample_);
  switch (squelch_.look(sample_, now.mark(), now.space())) {
    case Squelch::Change::opened:
      open_squelch();
      break;
    case Squelch::Change::closed:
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
  if (!learned_) {
    // Each tone's strength from the moments it was the stronger one; a tone never heard
    // stronger (a carrier before the first character) is taken as strong as the other.
    double tone[2] = {0, 0}, weak = 0;
    int counts[2] = {0, 0}, points = 0;
    std::uint64_t step = window_ / 2;
    for (std::uint64_t back = 0; back + window_ < history_.size() && back + window_ <= sample_;
         back += step, ++points) {
      const Element& element = at(sample_ - back);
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
  // The characters heard while the squelch was judging are read too: a transmission is read
  // from its first character.
  std::uint64_t back = static_cast<std::uint64_t>((Squelch::elements_to_judge + 10) * element_);
  // What was heard before the tuning last moved far was heard off the tones.
  hunt_at_ = std::max({frame_timing_.earliest_start(), sample_ > back ? sample_ - back : 0, retuned_at_});
  // A transmission may begin on the space tone (as this terminal's own lead-in does).
  space_idle_ = resting_on_space(static_cast<double>(hunt_at_));
}

void FskDemodulator::feed(const float* samples, std::size_t count,
                          std::vector<DecodedCode>& decoded) {
  for (std::size_t i = 0; i < count; ++i) {
    ToneFinder::Placed placed;
    if (finder_ && finder_->hear(samples[i], {offset_hz_, widened_hz_}, placed)) {
      if (std::abs(placed.offset - offset_hz_) > timing_.baud / 8) retuned_at_ = sample_ + window_;
      offset_hz_ = placed.offset;
      widened_hz_ = std::clamp(placed.widened, -widest_widening(), widest_widening());
      retune();
    }
    correlate(samples[i]);
    update_squelch();
    if (squelch_.open()) decide(decoded);
  }
}

}  // namespace pc::tu
