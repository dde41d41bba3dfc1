// The receiver's ears: matched correlators, the likelihood of each element, what the signal
// and the noise measure, the squelch.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/tu/fsk.h"
#include "platform/tu/log_bessel.h"
#include "platform/tu/tone_finder.h"

namespace pc::tu {

namespace {

// The squelch looks at the audio eight times an element and opens when the last this many
// look like keyed tones (one tone strong, the other weak) rather than noise.
constexpr int squelch_elements = 60;
constexpr double squelch_opens = 0.70;
constexpr double squelch_closes = 0.62;
// How fast the measured tone and noise energies follow the signal, per element.
constexpr double learning_rate = 0.03;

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
  std::size_t history = 1;
  while (history < static_cast<std::size_t>(16 * element_)) history <<= 1;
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
  drift_ = 0;
  run_ = 0;
  residual_hz_ = 0;
  coherence_ = 0;
  phase_continuous_ = false;
  have_candidate_ = false;
  squelch_open_ = false;
  squelch_level_ = 0.5;
  squelch_points_.assign(squelch_phases * squelch_elements, 0.5f);
  squelch_sums_.fill(0.5 * squelch_elements);
  squelch_next_ = 0;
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

// The log-likelihood ratio of mark against space for the element ending at a sample: each
// tone's envelope is Rician when it is sent and Rayleigh when it is not.
double FskDemodulator::likelihood(const Element& element) const {
  double noise = std::max(noise_power_, 1e-12);
  double mark_amplitude = std::sqrt(std::max(mark_power_ - noise, 0.01 * noise));
  double space_amplitude = std::sqrt(std::max(space_power_ - noise, 0.01 * noise));
  double mark = log_bessel_i0(2 * mark_amplitude * std::sqrt(element.mark()) / noise);
  double space = log_bessel_i0(2 * space_amplitude * std::sqrt(element.space()) / noise);
  return mark - space - (mark_amplitude * mark_amplitude - space_amplitude * space_amplitude) / noise;
}

void FskDemodulator::learn(const Element& element, bool mark) {
  double on = mark ? element.mark() : element.space();
  double off = mark ? element.space() : element.mark();
  double& power = mark ? mark_power_ : space_power_;
  // At first each element counts for much, then the measures settle.
  double rate = std::max(learning_rate, 1.0 / (8 + learnt_elements_++));
  power += rate * (on - power);
  noise_power_ += rate * (off - noise_power_);
}

double FskDemodulator::contrast(const Element& element) {
  double total = element.mark() + element.space();
  return total > 0 ? std::abs(element.mark() - element.space()) / total : 0.5;
}

// The squelch measure: for noise alone the two tones' energies are alike, |m - s| / (m + s)
// is evenly spread over 0..1 and averages 0.5; keyed tones push it towards 1 where the
// correlators line up with the elements. It is kept for several places within the element,
// one element apart, and the best of them counts.
void FskDemodulator::update_squelch() {
  if (sample_ < next_squelch_look_) return;
  next_squelch_look_ = sample_ + window_ / squelch_phases;
  float point = static_cast<float>(contrast(at(sample_)));
  std::size_t phase = squelch_next_ % squelch_phases;
  squelch_sums_[phase] += point - squelch_points_[squelch_next_];
  squelch_points_[squelch_next_] = point;
  squelch_next_ = (squelch_next_ + 1) % squelch_points_.size();
  squelch_level_ = *std::max_element(squelch_sums_.begin(), squelch_sums_.end()) / squelch_elements;
  bool was_open = squelch_open_;
  if (!squelch_open_) {
    squelch_open_ = squelch_level_ >= squelch_opens;
  } else {
    // While characters keep coming, their own quality holds the squelch: it is measured where
    // the elements are, so it tells a weak signal from noise better than the blind measure.
    bool characters_good = sample_ < locked_until_ && quality_ >= squelch_closes;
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
    noise_power_ = std::max(weak / points, 1e-12);
    mark_power_ = counts[1] ? tone[1] / counts[1] : tone[0] / counts[0];
    space_power_ = counts[0] ? tone[0] / counts[0] : mark_power_;
    learned_ = true;
    learnt_elements_ = 0;
  }
  if (sample_ >= locked_until_) {
    quality_ = squelch_level_;
  }
  // Characters that end from now on are taken; one that started a little ago still can be.
  std::uint64_t back = static_cast<std::uint64_t>(8 * element_);
  hunt_at_ = std::max(earliest_start_, sample_ > back ? sample_ - back : 0);
}

void FskDemodulator::feed(const float* samples, std::size_t count,
                          std::vector<DecodedCode>& decoded) {
  for (std::size_t i = 0; i < count; ++i) {
    double offset;
    if (finder_ && finder_->hear(samples[i], offset_hz_, offset)) {
      offset_hz_ = offset;
      retune();
    }
    correlate(samples[i]);
    update_squelch();
    if (squelch_open_) decide(decoded);
  }
}

}  // namespace pc::tu
