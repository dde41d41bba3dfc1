// The five data elements of a sender whose changes of tone are off its clock, decided by the
// runs of equal elements with each change at any of a few places.
#include "platform/tu/run_decision.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

namespace {

using pc::tu::RunFrame;
using pc::tu::ToneLevels;

constexpr double rate = 8000;
constexpr int element = 176;  // samples, 45.45 baud
constexpr double start = 2 * element;
const double gap = 2 * std::numbers::pi * 170 / rate;

// A phase-continuous sender's frame as the correlators' running sums hear it: each sample's
// tone at the given amplitude (an element's worth of samples adding up to it), the other
// correlator hearing nothing but the noise; each change of tone `moved` samples off the grid.
struct Sent {
  std::uint8_t code;
  bool after_space;
  std::vector<int> moved;  // per boundary 1-7, samples
};

RunFrame heard(const Sent& sent, double amplitude, double noise_deviation, std::mt19937& random,
               int steps, double step) {
  bool tones[8] = {!sent.after_space, false};
  for (int bit = 0; bit < 5; ++bit) tones[bit + 2] = (sent.code >> bit) & 1;
  tones[7] = true;
  std::vector<bool> line;
  for (int k = 0; k < 8; ++k) {
    for (int i = 0; i < element; ++i) line.push_back(tones[k]);
  }
  line.resize(line.size() + element, true);
  for (int k = 1; k <= 7; ++k) {
    const int moved = k - 1 < int(sent.moved.size()) ? sent.moved[k - 1] : 0;
    const int boundary = k * element;
    for (int i = std::min(boundary, boundary + moved); i < std::max(boundary, boundary + moved); ++i) {
      line[i] = moved > 0 ? tones[k - 1] : tones[k];
    }
  }
  std::normal_distribution<double> noise(0, noise_deviation / std::sqrt(2.0 * element));
  const double per_sample = amplitude / element;
  std::vector<std::complex<double>> mark(line.size() + 1), space(line.size() + 1);
  double phase = 0.7;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (i > 0 && line[i] != line[i - 1]) phase += (line[i] ? -gap : gap) * (start - element + double(i));
    const std::complex<double> tone = std::polar(per_sample, phase);
    mark[i + 1] = mark[i] + (line[i] ? tone : 0.0) + std::complex<double>(noise(random), noise(random));
    space[i + 1] = space[i] + (line[i] ? 0.0 : tone) + std::complex<double>(noise(random), noise(random));
  }
  RunFrame frame;
  frame.places = 2 * steps + 1;
  frame.step = step;
  for (int boundary = 0; boundary <= 8; ++boundary) {
    frame.at[boundary] = start + (boundary - 1) * element;
    for (int place = 0; place < frame.places_of(boundary); ++place) {
      const double at = frame.place(boundary, place);
      const auto i = static_cast<std::size_t>(std::lround(at - (start - element)));
      frame.mark[boundary][place] = mark[i];
      frame.space[boundary][place] = space[i];
    }
  }
  return frame;
}

ToneLevels levels_for(double amplitude, double noise) {
  ToneLevels levels;
  levels.start(amplitude * amplitude + noise, amplitude * amplitude + noise, noise);
  return levels;
}

// Clean frames whose changes sit up to 20 samples (2.5 ms) off the grid, within the places
// looked at, give their codes, after mark and after the space tone.
TEST(TuRunDecision, MovedChangesGiveTheirCodes) {
  const ToneLevels levels = levels_for(10, 0.01);
  std::mt19937 random(1);
  const std::vector<Sent> frames = {
      {0, false, {}},
      {31, false, {20, -20, 0, 0, 0, 0, 0}},
      {10, false, {-18, 17, -20, 19, -15, 20, -20}},
      {21, true, {0, 20, -20, 20, -20, 20, -20}},
      {1, true, {0, -20, 20, 0, 0, 0, 0}},
      {16, false, {15, 0, 0, 0, 0, -20, 20}},
  };
  for (const Sent& sent : frames) {
    EXPECT_EQ(pc::tu::decide_by_runs(heard(sent, 10, 0.1, random, 2, 10), element, levels,
                                      sent.after_space).code, sent.code)
        << int(sent.code) << " after space " << sent.after_space;
  }
}

// Each element's tone six times the noise's energy, every change to space 2 ms late and every
// change to mark 2 ms early (mark elements 4 ms longer, as a receiver's filter or a sender's
// keying makes them): with the places fixed on the grid each run is cut where the sender did
// not change, and far more codes come out wrong (81 of 640) than with the changes free to move
// (50).
TEST(TuRunDecision, MovedChangesDecideThroughNoise) {
  const double amplitude = std::sqrt(6.0);
  const ToneLevels levels = levels_for(amplitude, 1);
  auto wrong = [&](int steps, double step) {
    std::mt19937 random(2);
    int count = 0;
    for (int i = 0; i < 640; ++i) {
      Sent sent{static_cast<std::uint8_t>(i % 32), false, {}};
      bool mark = true;
      for (int k = 1; k <= 7; ++k) {
        const bool next = k == 7 || (k >= 2 && (sent.code >> (k - 2) & 1));
        sent.moved.push_back(next == mark ? 0 : next ? -16 : 16);
        mark = next;
      }
      count += pc::tu::decide_by_runs(heard(sent, amplitude, 1, random, steps, step), element,
                                      levels, false).code != sent.code;
    }
    return count;
  };
  const int fixed = wrong(0, 0);
  const int free = wrong(2, 9);
  EXPECT_LT(free, fixed * 3 / 4) << free << " against " << fixed;
}

}  // namespace
