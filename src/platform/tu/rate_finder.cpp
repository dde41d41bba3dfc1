/*
 * Estimates the element length as the slope of the places of tone changes against their boundary
 * numbers. add() centres each character's changes on their own means, so only distances within a
 * character count, and joins them to sums that fade from character to character. Once decided()
 * finds the spread wide enough, the length is solved from those sums. pull_towards() rewrites the
 * same sums, so the next add() goes on from the moved length.
 */
#include "platform/tu/rate_finder.h"

#include <algorithm>
#include <cmath>

namespace pc::tu {

RateFinder::RateFinder(double nominal_element, const ReceiverTuning& tuning)
    : tuning_(tuning), nominal_(nominal_element), element_(nominal_element) {}

void RateFinder::reset() {
  spread_ = kinds_ = kind_spread_ = moment_ = kind_moment_ = offset_ = 0;
  element_ = nominal_;
}

namespace {

struct Line {
  double mean_boundary = 0, mean_at = 0, spread = 0, moment = 0;
  double at(int boundary) const {
    // With every change at one boundary the spread is 0, and the line lies flat at the mean
    // instead of dividing by it.
    return mean_at + (spread > 0 ? moment / spread : 0) * (boundary - mean_boundary);
  }
};

Line fit(const std::vector<ToneChange>& changes) {
  Line line;
  for (const ToneChange& change : changes) {
    line.mean_boundary += change.boundary;
    line.mean_at += change.at;
  }
  line.mean_boundary /= changes.size();
  line.mean_at /= changes.size();
  for (const ToneChange& change : changes) {
    line.spread += (change.boundary - line.mean_boundary) * (change.boundary - line.mean_boundary);
    line.moment += (change.boundary - line.mean_boundary) * (change.at - line.mean_at);
  }
  return line;
}

}  // namespace

bool RateFinder::decided() const { return spread_ >= tuning_.rate_decided_from_spread; }

double RateFinder::within_range(double element) const {
  return std::clamp(element, nominal_ * (1 - tuning_.rate_range_of_nominal), nominal_ * (1 + tuning_.rate_range_of_nominal));
}

void RateFinder::pull_towards(double element, double gain) {
  if (!decided()) return;
  element_ = within_range(element_ + gain * (element - element_));
  // The sums as if the changes had lain on the new length, the kinds of change as apart.
  moment_ = element_ * spread_ + offset_ * kinds_;
  // With these two moments the equations in add() give back element_ and offset_, as the other
  // terms cancel.
  kind_moment_ = element_ * kinds_ + offset_ * kind_spread_;
}

void RateFinder::add(const std::vector<ToneChange>& heard, bool kinds_apart) {
  if (heard.size() < 2) return;
  // A change that the noise has moved far off the line of the others is left out.
  std::vector<ToneChange> changes = heard;
  if (changes.size() >= 3) {
    Line line = fit(changes);
    // The line was fitted with the stray change in it and is not fitted again. With an element of
    // 100 samples and a figure of 0.1, a change over 10 samples off goes.
    std::erase_if(changes, [&](const ToneChange& change) {
      return std::abs(change.at - line.at(change.boundary)) > tuning_.rate_outlier_elements * element_;
    });
    if (changes.size() < 2) return;
  }
  double mean_boundary = 0, mean_kind = 0, mean_at = 0;
  for (const ToneChange& change : changes) {
    mean_boundary += change.boundary;
    mean_kind += change.to_mark ? 1 : -1;
    mean_at += change.at;
  }
  const double count = static_cast<double>(changes.size());
  mean_boundary /= count, mean_kind /= count, mean_at /= count;
  double bb = 0, bd = 0, dd = 0, bt = 0, dt = 0;
  for (const ToneChange& change : changes) {
    const double b = change.boundary - mean_boundary;
    const double d = (change.to_mark ? 1 : -1) - mean_kind;
    const double t = change.at - mean_at;
    // Boundaries 0, 2 and 5 heard at 1000, 1200 and 1500 give bb 12.67 and bt 1266.67, a slope of
    // 100 samples.
    bb += b * b, bd += b * d, dd += d * d, bt += b * t, dt += d * t;
  }
  spread_ = tuning_.rate_memory_per_character * spread_ + bb;
  kinds_ = tuning_.rate_memory_per_character * kinds_ + bd;
  kind_spread_ = tuning_.rate_memory_per_character * kind_spread_ + dd;
  moment_ = tuning_.rate_memory_per_character * moment_ + bt;
  kind_moment_ = tuning_.rate_memory_per_character * kind_moment_ + dt;
  // Short of the spread, element_ keeps the value it had, at first the nominal one.
  if (!decided()) return;
  const double determinant = spread_ * kind_spread_ - kinds_ * kinds_;
  // The determinant is 0 where kind and boundary cannot be fitted apart, as when all changes went
  // to mark; then the slope alone is solved.
  if (!kinds_apart || determinant <= 1e-9 * spread_ * kind_spread_) {
    element_ = within_range(moment_ / spread_);
    offset_ = 0;
    return;
  }
  element_ = within_range((moment_ * kind_spread_ - kinds_ * kind_moment_) / determinant);
  offset_ = (spread_ * kind_moment_ - kinds_ * moment_) / determinant;
}

}  // namespace pc::tu
