// The five data elements of a phase-continuous sender's character, decided together from the
// correlators' sums of its frame.
#include "platform/tu/joint_decision.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

namespace {

using pc::tu::FrameSums;
using pc::tu::ToneLevels;

constexpr double rate = 8000;
constexpr double element = rate / 45.45;
// 170 Hz between the tones.
const double gap = 2 * std::numbers::pi * 170 / rate;

// The sums a phase-continuous sender's frame gives the correlators: each element's tone at the
// given amplitude, the other correlator silent, the phase moving at every change of tone by as
// much as the two tones' phases differ there. `wrong` turns that element's phase over; `turn`
// turns it farther at each change (a sender with bias).
FrameSums ideal_frame(std::uint8_t code, bool after_space, double amplitude, int wrong = -1,
                      double turn = 0) {
  const double start = 1234.5;
  bool tones[8] = {!after_space, false};
  for (int bit = 0; bit < 5; ++bit) tones[bit + 2] = (code >> bit) & 1;
  tones[7] = true;
  FrameSums frame{};
  double phase = 0.7;
  for (int k = 0; k < 8; ++k) {
    frame.begins[k] = std::round(start + (k - 1) * element);
    if (k > 0 && tones[k] != tones[k - 1]) {
      phase += (tones[k] ? -gap : gap) * frame.begins[k] + turn;
    }
    std::complex<double> sum = std::polar(amplitude, phase + (k == wrong ? std::numbers::pi : 0));
    (tones[k] ? frame.mark[k] : frame.space[k]) = sum;
  }
  return frame;
}

ToneLevels levels_for(double amplitude) {
  ToneLevels levels;
  levels.start(amplitude * amplitude + 1, amplitude * amplitude + 1, 1);
  return levels;
}

TEST(TuJointDecision, CleanFramesGiveTheirCodes) {
  const ToneLevels levels = levels_for(10);
  for (bool after_space : {false, true}) {
    for (std::uint8_t code : {0, 31, 1, 16, 10, 21, 19, 4}) {
      pc::tu::Joint joint = pc::tu::decide_jointly(ideal_frame(code, after_space, 10), gap, levels,
                                                   after_space);
      EXPECT_EQ(joint.code, code) << int(code) << " after space " << after_space;
      EXPECT_NEAR(joint.coherence, 1, 1e-9) << int(code);
    }
  }
}

// One element's phase turned over, or every element's phase its own (a sender that is not
// phase-continuous): the frame fits far worse, and its phases no longer line up.
TEST(TuJointDecision, PhasesOutOfLineFitWorse) {
  const ToneLevels levels = levels_for(10);
  const double clean = pc::tu::decide_jointly(ideal_frame(10, false, 10), gap, levels, false).fit;
  for (int wrong = 0; wrong < 8; ++wrong) {
    pc::tu::Joint joint = pc::tu::decide_jointly(ideal_frame(10, false, 10, wrong), gap, levels, false);
    EXPECT_LT(joint.fit, 0.6 * clean) << "element " << wrong;
    // Read as its own code, seven elements line up and one stands against them.
    if (joint.code == 10) {
      EXPECT_NEAR(joint.coherence, 0.75, 1e-9) << "element " << wrong;
    }
  }
  std::mt19937 random(1);
  std::uniform_real_distribution<double> turn(0, 2 * std::numbers::pi);
  FrameSums frame = ideal_frame(10, false, 10);
  for (int k = 0; k < 8; ++k) {
    frame.mark[k] *= std::polar(1.0, turn(random));
    frame.space[k] *= std::polar(1.0, turn(random));
  }
  EXPECT_LT(pc::tu::decide_jointly(frame, gap, levels, false).coherence, 0.8);
}

// A sender with bias turns its phase farther at every change of tone: told the turn, the joint
// decision reads its frames as clean ones, and each kind of change shows it.
TEST(TuJointDecision, TurnOfASenderWithBias) {
  const ToneLevels levels = levels_for(10);
  for (double turn : {1.6, -2.5}) {
    for (std::uint8_t code : {0, 31, 10, 21, 19}) {
      const FrameSums frame = ideal_frame(code, false, 10, -1, turn);
      const pc::tu::Joint joint = pc::tu::decide_jointly(frame, gap, levels, false, turn);
      EXPECT_EQ(joint.code, code) << turn << " " << int(code);
      EXPECT_NEAR(joint.coherence, 1, 1e-9) << turn << " " << int(code);
      EXPECT_LT(pc::tu::decide_jointly(frame, gap, levels, false).coherence, 0.9) << int(code);
      const pc::tu::ChangeTurns turns = pc::tu::change_turns(frame, gap, code, false);
      EXPECT_NEAR(std::arg(turns.to_mark), turn, 1e-9) << int(code);
      EXPECT_NEAR(std::arg(turns.to_space), turn, 1e-9) << int(code);
    }
  }
}

// Each element's tone four times the noise's energy: element by element nearly a third of the
// characters would be wrong; the frame's eight elements together tell the code nearly always.
TEST(TuJointDecision, DecidesThroughNoise) {
  const double amplitude = 2;
  const ToneLevels levels = levels_for(amplitude);
  std::mt19937 random(2);
  std::normal_distribution<double> noise(0, std::sqrt(0.5));  // energy 1 in each correlator
  int right = 0;
  const int frames = 320;
  for (int i = 0; i < frames; ++i) {
    std::uint8_t code = static_cast<std::uint8_t>(i % 32);
    FrameSums frame = ideal_frame(code, false, amplitude);
    for (int k = 0; k < 8; ++k) {
      frame.mark[k] += std::complex<double>(noise(random), noise(random));
      frame.space[k] += std::complex<double>(noise(random), noise(random));
    }
    right += pc::tu::decide_jointly(frame, gap, levels, false).code == code;
  }
  EXPECT_GE(right, frames * 95 / 100) << right;
}

}  // namespace
