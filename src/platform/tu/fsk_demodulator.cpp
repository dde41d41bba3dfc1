// The receiver: matched correlators, likelihood decisions, whole-frame timing, squelch.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/tu/fsk.h"
#include "platform/tu/tone_finder.h"

namespace pc::tu {

namespace {

// The squelch looks at the audio eight times an element and opens when the last this many
// look like keyed tones (one tone strong, the other weak) rather than noise.
constexpr int squelch_elements = 60;
constexpr double squelch_opens = 0.70;
constexpr double squelch_closes = 0.62;
// How fast the quality of decoded characters, which holds the squelch open, follows them.
constexpr double quality_rate = 0.1;
// How fast the measured tone and noise energies follow the signal, per element.
constexpr double learning_rate = 0.03;
// A character found while hunting must be this much (in log-likelihood) more likely than the
// stop tone going on, so that noise on an idle channel does not print.
constexpr double start_evidence = 10;
// How far each character's measured start moves the timing of characters that follow at once,
// and the sender's clock drift estimate.
constexpr double timing_gain = 0.25;
constexpr double drift_gain = 0.02;
// How far each character's measured frequency error moves the tuning.
constexpr double frequency_gain = 0.2;

// ln I0(x), the log of the modified Bessel function that the likelihood of a tone's envelope
// in noise has; within 1e-3 everywhere.
double log_bessel_i0(double x) {
  if (x < 3.75) {
    double t = (x / 3.75) * (x / 3.75);
    return std::log(1.0 + t * (3.5156229 + t * (3.0899424 + t * (1.2067492 +
                     t * (0.2659732 + t * (0.0360768 + t * 0.0045813))))));
  }
  return x - 0.5 * std::log(2 * std::numbers::pi * x) + std::log1p(1.0 / (8 * x));
}

std::uint64_t at_offset(std::uint64_t start, double elements, double length) {
  return start + static_cast<std::uint64_t>(std::llround(elements * length));
}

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

// How much better a character starting here explains the elements than the stop tone going on
// would: the start element and any data element heard as space speak for the character.
double FskDemodulator::character_against_idle(std::uint64_t start) const {
  double evidence = -2 * likelihood(at(at_offset(start, 1, element_)));
  for (int bit = 1; bit <= 5; ++bit) {
    evidence += 2 * std::max(0.0, -likelihood(at(at_offset(start, bit + 1, element_))));
  }
  return evidence;
}

// How well a character starting at this sample explains what was heard: the mark before it,
// the start element, the five data elements (whichever they are) and the stop element.
double FskDemodulator::frame_fit(std::uint64_t start) const {
  double fit = likelihood(at(start)) - likelihood(at(at_offset(start, 1, element_)));
  for (int bit = 1; bit <= 5; ++bit) {
    fit += std::abs(likelihood(at(at_offset(start, bit + 1, element_))));
  }
  return fit + likelihood(at(at_offset(start, 7, element_)));
}

void FskDemodulator::learn(const Element& element, bool mark) {
  double on = mark ? element.mark() : element.space();
  double off = mark ? element.space() : element.mark();
  double& power = mark ? mark_power_ : space_power_;
  power += learning_rate * (on - power);
  noise_power_ += learning_rate * (off - noise_power_);
}

void FskDemodulator::take_character(double start, std::vector<DecodedCode>& decoded) {
  auto element_at = [&](int elements) -> const Element& {
    return at(static_cast<std::uint64_t>(std::llround(start + elements * element_)));
  };
  std::uint8_t code = 0;
  double quality = 0;
  for (int element = 1; element <= 7; ++element) quality += contrast(element_at(element)) / 7;
  quality_ += quality_rate * (quality - quality_);
  learn(element_at(1), false);
  for (int bit = 0; bit < 5; ++bit) {
    const Element& element = element_at(bit + 2);
    bool mark = likelihood(element) > 0;
    if (mark) code |= static_cast<std::uint8_t>(1 << bit);
    learn(element, mark);
  }
  learn(element_at(7), true);
  if (max_offset_hz_ > 0) follow_frequency(start, code);
  double stop_end = start + (6 + timing_.stop_elements) * element_;
  decoded.push_back(DecodedCode{code, static_cast<std::uint64_t>(std::llround(stop_end))});
  // The next start comes after the whole stop element; a little earlier is allowed for a
  // sender whose clock runs fast.
  earliest_start_ = static_cast<std::uint64_t>(stop_end - element_ / 4);
  follow_at_ = stop_end + drift_;
  locked_until_ = static_cast<std::uint64_t>(stop_end + 2 * (6 + timing_.stop_elements) * element_);
  expect_follow_ = true;
  hunt_at_ = earliest_start_;
}

double FskDemodulator::contrast(const Element& element) {
  double total = element.mark() + element.space();
  return total > 0 ? std::abs(element.mark() - element.space()) / total : 0.5;
}

// Where two elements in a row carry the same tone, the phase of that tone's correlator turns
// from one to the next by as much as the signal is off the receiver's tuning: the receiver
// moves part of the way towards it with every character.
void FskDemodulator::follow_frequency(double start, std::uint8_t code) {
  auto element_at = [&](int elements) -> const Element& {
    return at(static_cast<std::uint64_t>(std::llround(start + elements * element_)));
  };
  // The tone of each element from the one before the start to the stop: true for mark.
  bool tones[9] = {true, false};
  for (int bit = 0; bit < 5; ++bit) tones[bit + 2] = (code >> bit) & 1;
  tones[7] = true;
  std::complex<double> turning{0, 0};
  for (int element = 0; element < 7; ++element) {
    if (tones[element] != tones[element + 1]) continue;
    const Element& before = element_at(element);
    const Element& after = element_at(element + 1);
    turning += tones[element] ? std::complex<double>(after.mark_sum * std::conj(before.mark_sum))
                              : std::complex<double>(after.space_sum * std::conj(before.space_sum));
  }
  if (std::abs(turning) == 0) return;
  double off_hz = std::arg(turning) * rate_ / (2 * std::numbers::pi * element_);
  offset_hz_ = std::clamp(offset_hz_ + frequency_gain * off_hz, -max_offset_hz_, max_offset_hz_);
  retune();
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
    double strong = 0, weak = 0;
    int points = 0;
    for (; points < 2 * squelch_elements; ++points) {
      std::uint64_t back = points * (window_ / 2);
      if (sample_ < back + window_) break;
      const Element& element = at(sample_ - back);
      strong += std::max(element.mark(), element.space());
      weak += std::min(element.mark(), element.space());
    }
    if (points == 0) return;
    noise_power_ = std::max(weak / points, 1e-12);
    mark_power_ = space_power_ = strong / points;
    learned_ = true;
  }
  if (sample_ >= locked_until_) {
    quality_ = squelch_level_;
  }
  // Characters that end from now on are taken; one that started a little ago still can be.
  std::uint64_t back = static_cast<std::uint64_t>(8 * element_);
  hunt_at_ = std::max(earliest_start_, sample_ > back ? sample_ - back : 0);
}

void FskDemodulator::decide(std::vector<DecodedCode>& decoded) {
  const std::uint64_t frame = static_cast<std::uint64_t>(std::ceil(7 * element_)) + 1;
  const std::uint64_t quarter = static_cast<std::uint64_t>(element_ / 4);
  if (expect_follow_) {
    // A character that follows the last one at once starts close to where the stop ended. The
    // start is measured on every character but moved only part of the way, so that the noise
    // on one frame hardly shakes the timing; the drift follows a sender's clock.
    std::uint64_t predicted = static_cast<std::uint64_t>(std::llround(follow_at_));
    if (sample_ < predicted + quarter + frame) return;
    std::uint64_t best = predicted;
    double best_fit = -1e300;
    for (std::uint64_t start = predicted - quarter; start <= predicted + quarter; ++start) {
      double fit = frame_fit(start);
      if (fit > best_fit) best_fit = fit, best = start;
    }
    expect_follow_ = false;
    if (character_against_idle(best) > 0) {
      double error = static_cast<double>(best) - follow_at_;
      drift_ += drift_gain * error;
      take_character(follow_at_ + timing_gain * error, decoded);
      return;
    }
    // No start element there: the sender paused; hunt for the next start.
  }
  hunt(decoded);
}

// Looks for a change from mark to a start element with a stop element where it belongs, then
// takes the start within an element of it that fits the whole frame best.
void FskDemodulator::hunt(std::vector<DecodedCode>& decoded) {
  const std::uint64_t frame = static_cast<std::uint64_t>(std::ceil(7 * element_)) + 1;
  const std::uint64_t span = window_;
  while (!have_candidate_ && hunt_at_ + frame <= sample_) {
    std::uint64_t start = hunt_at_++;
    if (likelihood(at(start)) > 0 && likelihood(at(at_offset(start, 1, element_))) < 0 &&
        likelihood(at(at_offset(start, 7, element_))) > 0) {
      candidate_ = start;
      have_candidate_ = true;
    }
  }
  if (!have_candidate_ || candidate_ + span + frame > sample_) return;
  have_candidate_ = false;
  std::uint64_t best = candidate_;
  double best_fit = -1e300;
  for (std::uint64_t start = candidate_; start <= candidate_ + span; ++start) {
    double fit = frame_fit(start);
    if (fit > best_fit) best_fit = fit, best = start;
  }
  if (character_against_idle(best) >= start_evidence) {
    take_character(static_cast<double>(best), decoded);
  } else {
    hunt_at_ = candidate_ + 1;
  }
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
