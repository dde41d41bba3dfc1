// The receiver's ears: matched correlators, the likelihood of each element, what the signal
// and the noise measure, the squelch.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/tu/fsk.h"
#include "platform/tu/tone_finder.h"

namespace pc::tu {

namespace {

// The squelch looks at the audio eight times an element and opens when the last this many
// look like keyed tones (one tone strong, the other weak) rather than noise: the stronger
// tone's energies add up to this many times the weaker one's. For noise alone that ratio
// is about 3.4 (measured: five times ten minutes of noise reached 4.7 at most); it is judged
// once 40 elements have been heard since the window was emptied.
constexpr int squelch_elements = 100;
constexpr int squelch_elements_to_judge = 40;
// The correlators' outputs are kept for this many elements: the characters heard while the
// squelch was making up its mind are still there to be read when it opens.
constexpr int history_elements = squelch_elements_to_judge + 24;
constexpr double squelch_opens = 5.8;
constexpr double squelch_closes = 4.8;

}  // namespace

FskDemodulator::FskDemodulator(double sample_rate, FskTones tones)
    : rate_(sample_rate), tones_(tones) {
  set_timing(FskTiming{});
}

FskDemodulator::~FskDemodulator() = default;

void FskDemodulator::set_timing(const FskTiming& timing) {
  timing_ = timing;
  element_ = rate_ / timing_.baud;
  window_ = static_cast<std::size_t>(std::lround(element_));
  rate_finder_ = RateFinder(element_);
  std::size_t history = 1;
  while (history < static_cast<std::size_t>(history_elements * element_)) history <<= 1;
  history_.assign(history, Element{});
  history_mask_ = history - 1;
  retune();
  start_tone_finder();
  reset();
}

void FskDemodulator::set_frequency_correction(double max_offset_hz) {
  max_offset_hz_ = max_offset_hz;
  offset_hz_ = 0;
  retune();
  start_tone_finder();
}

void FskDemodulator::start_tone_finder() {
  finder_.reset();
  if (max_offset_hz_ > 0) {
    finder_ = std::make_unique<ToneFinder>(rate_, tones_, timing_.baud, max_offset_hz_);
  }
}

void FskDemodulator::retune() {
  auto turn = [this](double hz) {
    return std::polar(1.0, -2 * std::numbers::pi * (hz + offset_hz_) / rate_);
  };
  mark_turn_ = turn(tones_.mark_hz);
  space_turn_ = turn(tones_.space_hz);
}

void FskDemodulator::reset() {
  mark_products_.assign(window_, {0, 0});
  space_products_.assign(window_, {0, 0});
  mark_sum_ = space_sum_ = {0, 0};
  std::fill(history_.begin(), history_.end(), Element{});
  learned_ = false;
  expect_follow_ = false;
  period_ = (6 + timing_.stop_elements) * element_;
  run_ = 0;
  residual_hz_ = 0;
  coherence_ = 0;
  characters_measured_ = 0;
  frequency_followed_ = 0;
  phase_continuous_ = false;
  have_candidate_ = false;
  space_idle_ = false;
  squelch_open_ = false;
  squelch_level_ = 3;
  squelch_strong_.assign(squelch_phases * squelch_elements, 0.0f);
  squelch_weak_.assign(squelch_phases * squelch_elements, 0.0f);
  squelch_strong_sums_.fill(0);
  squelch_weak_sums_.fill(0);
  squelch_next_ = 0;
  squelch_filled_ = 0;
  // Nothing before this moment can be a character.
  earliest_start_ = sample_ + window_;
  hunt_at_ = earliest_start_;
  next_squelch_look_ = sample_ + window_;
}

// Each tone is mixed to zero frequency and summed over the last element: the sum's energy is
// the matched filter's output for an element of that tone ending here.
void FskDemodulator::correlate(float sample) {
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

const FskDemodulator::Element& FskDemodulator::at(std::uint64_t end) const {
  return history_[end & history_mask_];
}

// For noise alone the two tones' energies are alike: the stronger of the two at a moment is on
// the whole three times the weaker. A keyed signal's elements have one tone strong and the other
// at the noise, where the correlators line up with the elements; so the ratio is kept for eight
// places within the element, one element apart, and the best of them counts. Unlike a measure
// taken element by element, the ratio of the sums stays high with one tone faded: the strong
// tone's elements carry it.
void FskDemodulator::update_squelch() {
  if (sample_ < next_squelch_look_) return;
  next_squelch_look_ = sample_ + window_ / squelch_phases;
  const Element& now = at(sample_);
  float strong = std::max(now.mark(), now.space());
  float weak = std::min(now.mark(), now.space());
  std::size_t phase = squelch_next_ % squelch_phases;
  squelch_strong_sums_[phase] += strong - squelch_strong_[squelch_next_];
  squelch_weak_sums_[phase] += weak - squelch_weak_[squelch_next_];
  squelch_strong_[squelch_next_] = strong;
  squelch_weak_[squelch_next_] = weak;
  squelch_next_ = (squelch_next_ + 1) % squelch_strong_.size();
  // A few moments of noise can look like anything: the window must hold enough of what was
  // heard since it was emptied before it is believed.
  if (squelch_filled_ < squelch_strong_.size()) ++squelch_filled_;
  if (squelch_filled_ < squelch_phases * squelch_elements_to_judge) return;
  squelch_level_ = 0;
  for (std::size_t i = 0; i < squelch_phases; ++i) {
    if (squelch_weak_sums_[i] > 0) {
      squelch_level_ = std::max(squelch_level_, squelch_strong_sums_[i] / squelch_weak_sums_[i]);
    }
  }
  bool was_open = squelch_open_;
  if (!squelch_open_) {
    squelch_open_ = squelch_level_ >= squelch_opens;
  } else {
    // While characters keep coming, their own quality holds the squelch: it is measured where
    // the elements are, so it tells a weak signal from noise better than the blind measure.
    bool characters_good = sample_ < locked_until_ && quality_strong_ >= squelch_closes * quality_weak_;
    squelch_open_ = squelch_level_ >= squelch_closes || characters_good;
  }
  if (squelch_open_ && !was_open) open_squelch();
  if (!squelch_open_ && was_open) {
    expect_follow_ = false;
    have_candidate_ = false;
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
    learned_ = true;
  }
  if (sample_ >= locked_until_) {
    quality_strong_ = squelch_level_;
    quality_weak_ = 1;
  }
  // The characters heard while the squelch was judging are read too: a transmission is read
  // from its first character.
  std::uint64_t back = static_cast<std::uint64_t>((squelch_elements_to_judge + 10) * element_);
  // What was heard before the tuning last moved far was heard off the tones.
  hunt_at_ = std::max({earliest_start_, sample_ > back ? sample_ - back : 0, retuned_at_});
  // A transmission may begin on the space tone (as this terminal's own lead-in does).
  space_idle_ = resting_on_space(static_cast<double>(hunt_at_));
}

void FskDemodulator::feed(const float* samples, std::size_t count,
                          std::vector<DecodedCode>& decoded) {
  for (std::size_t i = 0; i < count; ++i) {
    double offset;
    if (finder_ && finder_->hear(samples[i], offset_hz_, offset)) {
      if (std::abs(offset - offset_hz_) > timing_.baud / 8) retuned_at_ = sample_ + window_;
      offset_hz_ = offset;
      retune();
    }
    correlate(samples[i]);
    update_squelch();
    if (squelch_open_) decide(decoded);
  }
}

}  // namespace pc::tu
