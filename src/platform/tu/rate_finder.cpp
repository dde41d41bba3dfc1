#include "platform/tu/rate_finder.h"

#include <algorithm>

namespace pc::tu {

namespace {

// The sums fade by this much with every character, so that they follow a drifting clock and
// hold about the last hundred characters.
constexpr double memory = 0.99;
// The length found is used once the changes heard span this much: a few characters' worth.
constexpr double spread_to_decide = 40;

}  // namespace

RateFinder::RateFinder(double nominal_element, double range)
    : nominal_(nominal_element), range_(range), element_(nominal_element) {}

void RateFinder::reset() {
  spread_ = moment_ = 0;
  element_ = nominal_;
}

void RateFinder::add(const std::vector<ToneChange>& changes) {
  if (changes.size() < 2) return;
  double mean_boundary = 0, mean_at = 0;
  for (const ToneChange& change : changes) {
    mean_boundary += change.boundary;
    mean_at += change.at;
  }
  mean_boundary /= changes.size();
  mean_at /= changes.size();
  spread_ *= memory;
  moment_ *= memory;
  for (const ToneChange& change : changes) {
    spread_ += (change.boundary - mean_boundary) * (change.boundary - mean_boundary);
    moment_ += (change.boundary - mean_boundary) * (change.at - mean_at);
  }
  if (spread_ < spread_to_decide) return;
  element_ = std::clamp(moment_ / spread_, nominal_ * (1 - range_), nominal_ * (1 + range_));
}

}  // namespace pc::tu
