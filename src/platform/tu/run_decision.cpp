#include "platform/tu/run_decision.h"

#include <algorithm>
#include <cmath>

#include "platform/tu/log_bessel.h"

namespace pc::tu {

namespace {

constexpr double nothing = -1e300;

// A code's frame grown element by element: the tone of its last run, the boundary where that
// run began and, for each place of that boundary, the fit of all before it over every place of
// the changes before.
struct Chain {
  bool mark = false;
  int began = 0;
  std::array<double, RunFrame::most_places> fit{};
};

class Runs {
 public:
  Runs(const RunFrame& frame, double element_samples, const ToneLevels& levels)
      : frame_(frame),
        inverse_noise_(1 / levels.noise()),
        amplitudes_{levels.space_amplitude(), levels.mark_amplitude()},
        per_sample_{levels.space_amplitude() * levels.space_amplitude() / element_samples,
                    levels.mark_amplitude() * levels.mark_amplitude() / element_samples},
        turns_(frame.turn[0] != 0 || frame.turn[1] != 0) {
    if (!turns_) return;
    for (int tone = 0; tone < 2; ++tone) {
      for (int boundary = 0; boundary <= 8; ++boundary) {
        for (int at = 0; at < frame.places_of(boundary); ++at) {
          const double since = frame.place(boundary, at) - frame.at[0];
          turned_back_[tone][boundary][at] = std::polar(1.0, -0.5 * frame.turn[tone] * since);
        }
      }
    }
  }

  // The log-likelihood of a run of one tone between two places, its phase unknown. The run is
  // summed in pieces between the boundaries it spans, each turned back by the tone's turn to
  // its middle.
  double run(bool mark, int from, int from_place, int to, int to_place) const {
    const auto& sums = mark ? frame_.mark : frame_.space;
    const auto& back = turned_back_[mark];
    std::complex<double> sum{0, 0};
    for (int boundary = from, at = from_place; boundary < to;) {
      const int next = boundary + 1;
      const int next_at = next == to ? to_place : frame_.middle_of(next);
      const std::complex<double> piece = sums[next][next_at] - sums[boundary][at];
      sum += turns_ ? piece * back[boundary][at] * back[next][next_at] : piece;
      boundary = next, at = next_at;
    }
    const double samples = frame_.place(to, to_place) - frame_.place(from, from_place);
    return log_bessel_i0(2 * amplitudes_[mark] * std::abs(sum) * inverse_noise_) -
           per_sample_[mark] * samples * inverse_noise_;
  }

  // The chain's last run ends at this boundary, and one of the other tone begins there. Each
  // place of the boundary where the run began is as likely as another: the fits of all of
  // them are added up.
  void change(Chain& chain, int boundary) const {
    std::array<double, RunFrame::most_places> fit;
    fit.fill(nothing);
    const int from_places = frame_.places_of(chain.began);
    const double each_place = std::log(from_places);
    std::array<double, RunFrame::most_places> fits;
    for (int to = 0; to < frame_.places_of(boundary); ++to) {
      double best = nothing;
      for (int from = 0; from < from_places; ++from) {
        fits[from] = chain.fit[from] + run(chain.mark, chain.began, from, boundary, to);
        best = std::max(best, fits[from]);
      }
      double sum = 0;
      for (int from = 0; from < from_places; ++from) sum += std::exp(fits[from] - best);
      fit[to] = best + std::log(sum) - each_place;
    }
    chain.fit = fit;
    chain.mark = !chain.mark;
    chain.began = boundary;
  }

  void grow(Chain& chain, int element, bool mark) const {
    if (mark != chain.mark) change(chain, element);
  }

  double end(Chain chain) const {
    change(chain, 8);
    return chain.fit[0];
  }

 private:
  const RunFrame& frame_;
  double inverse_noise_;
  double amplitudes_[2];  // space, mark
  double per_sample_[2];  // each tone's energy a sample
  // Half the turn back to each place, for each tone: a piece between two places is turned back
  // to its middle by the two halves.
  bool turns_;
  std::array<std::array<std::array<std::complex<double>, RunFrame::most_places>, 9>, 2> turned_back_;
};

}  // namespace

Joint decide_by_runs(const RunFrame& frame, double element_samples, const ToneLevels& levels,
                     bool after_space) {
  const Runs runs(frame, element_samples, levels);
  // As in the joint decision, the frames of all 32 codes share their first elements: each
  // code's chain is grown element by element, the index of a chain being its code so far.
  std::array<Chain, 32> chains;
  chains[0].mark = !after_space;
  chains[0].fit.fill(nothing);
  chains[0].fit[0] = 0;
  runs.grow(chains[0], 1, false);
  std::size_t count = 1;
  for (int bit = 0; bit < 5; ++bit, count *= 2) {
    for (std::size_t i = 0; i < count; ++i) {
      chains[i + count] = chains[i];
      runs.grow(chains[i], bit + 2, false);
      runs.grow(chains[i + count], bit + 2, true);
    }
  }
  Joint best;
  for (std::size_t code = 0; code < chains.size(); ++code) {
    runs.grow(chains[code], 7, true);
    const double fit = runs.end(chains[code]);
    if (fit > best.fit) best.fit = fit, best.code = static_cast<std::uint8_t>(code);
  }
  return best;
}

}  // namespace pc::tu
