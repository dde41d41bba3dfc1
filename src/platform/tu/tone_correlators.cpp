/*
 * Turns each sample by two rotating phasors, one per tone, and keeps a sliding sum over the last
 * window beside a running total. hear() stores the raw sample before mix() advances the count and
 * files both sums in rings. After tune(), hear_again() can replay the stored samples through the
 * same mix().
 */
#include "platform/tu/tone_correlators.h"

#include <algorithm>
#include <numbers>

namespace pc::tu {

void ToneCorrelators::resize(std::size_t window, double kept) {
  window_ = window;
  // Doubling from 1 lets a mask replace the remainder in ring indexing: a `kept` of 5000 gives
  // 8192 places and mask 8191.
  std::size_t history = 1;
  while (history < static_cast<std::size_t>(kept)) history <<= 1;
  history_.assign(history, Element{});
  running_.assign(history, Running{});
  samples_.assign(history, 0.0f);
  history_mask_ = history - 1;
  clear();
}

void ToneCorrelators::tune(double mark_hz, double space_hz) {
  auto turn = [this](double hz) { return std::polar(1.0, -2 * std::numbers::pi * hz / rate_); };
  mark_turn_ = turn(mark_hz);
  space_turn_ = turn(space_hz);
}

void ToneCorrelators::clear() {
  mark_products_.assign(window_, {0, 0});
  space_products_.assign(window_, {0, 0});
  mark_sum_ = space_sum_ = {0, 0};
  running_sum_ = {};
  std::fill(history_.begin(), history_.end(), Element{});
  std::fill(running_.begin(), running_.end(), Running{});
  std::fill(samples_.begin(), samples_.end(), 0.0f);
}

void ToneCorrelators::hear(float sample) {
  samples_[heard_ & history_mask_] = sample;
  mix(sample);
}

std::uint64_t ToneCorrelators::hear_again() {
  const std::uint64_t now = heard_;
  const std::uint64_t oldest = now > kept() ? now - kept() : 0;
  mark_products_.assign(window_, {0, 0});
  space_products_.assign(window_, {0, 0});
  mark_sum_ = space_sum_ = {0, 0};
  running_sum_ = {};
  mark_phase_ = space_phase_ = {1, 0};
  // mix() advances heard_ itself, so the count ends back at `now`.
  for (heard_ = oldest; heard_ < now;) mix(samples_[heard_ & history_mask_]);
  return oldest + window_;
}

void ToneCorrelators::mix(float sample) {
  std::size_t slot = heard_ % window_;
  std::complex<float> mark = static_cast<std::complex<float>>(mark_phase_ * double(sample));
  std::complex<float> space = static_cast<std::complex<float>>(space_phase_ * double(sample));
  // The product subtracted is the same rounded float added a window earlier, so it must be read
  // before its slot is overwritten.
  mark_sum_ += std::complex<double>(mark) - std::complex<double>(mark_products_[slot]);
  space_sum_ += std::complex<double>(space) - std::complex<double>(space_products_[slot]);
  running_sum_.mark += std::complex<double>(mark);
  running_sum_.space += std::complex<double>(space);
  mark_products_[slot] = mark;
  space_products_[slot] = space;
  mark_phase_ *= mark_turn_;
  space_phase_ *= space_turn_;
  // The mixers' rounding errors would grow their amplitude away from 1.
  if ((heard_ & 1023) == 0) {
    mark_phase_ /= std::abs(mark_phase_);
    space_phase_ /= std::abs(space_phase_);
  }
  ++heard_;
  // The count has already moved on: with a window of 160, place 1000 sums samples 840 to 999.
  history_[heard_ & history_mask_] =
      Element{std::complex<float>(mark_sum_), std::complex<float>(space_sum_)};
  running_[heard_ & history_mask_] = running_sum_;
}

}  // namespace pc::tu
