// What the receiver measures of a signal decides each element: by its likelihood, with each
// tone's own strength, so that a faded tone moves the threshold with it.
#include "platform/tu/tone_levels.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using pc::tu::ToneLevels;

// Levels learnt from elements of a signal whose mark is `mark`, space `space` over a noise of 1
// (energies), then the likelihood of elements heard.
TEST(TuToneLevels, LikelihoodFollowsEachTonesOwnStrength) {
  struct Case {
    const char* name;
    double mark, space;          // the learnt tones' energies
    double heard_mark, heard_space;
    int sign;                    // of the likelihood: + mark, - space, 0 even
  };
  const Case cases[] = {
      {"mark heard", 101, 101, 100, 1, +1},
      {"space heard", 101, 101, 1, 100, -1},
      {"both alike", 101, 101, 30, 30, 0},
      // With the space tone faded to nothing, an element with no mark in it is space.
      {"space faded, no mark", 101, 1, 1, 1, -1},
      {"space faded, mark", 101, 1, 100, 1, +1},
      // With the mark faded, mark energy near the noise is still no mark.
      {"mark faded, space heard", 1, 101, 2, 90, -1},
      {"mark faded, no space", 1, 101, 2, 5, +1},
  };
  for (const Case& c : cases) {
    ToneLevels levels;
    levels.start(c.mark, c.space, 1);
    double likelihood = levels.likelihood(c.heard_mark, c.heard_space);
    if (c.sign == 0) EXPECT_NEAR(likelihood, 0, 1e-9) << c.name;
    else EXPECT_EQ(likelihood > 0 ? 1 : -1, c.sign) << c.name << ": " << likelihood;
  }
}

// Tones that fade on their own: the mark measured ten times the space, an element whose mark is
// far weaker than its mean is still mark; steady tones are surer of the elements they expect.
TEST(TuToneLevels, FadingTonesAreJudgedByTheirEnergiesMore) {
  ToneLevels steady, fading;
  steady.start(101, 11, 1);
  fading.start(101, 11, 1);
  const double swings[] = {0.05, 3, 0.4, 0.55};  // about 1 on the whole
  for (int i = 0; i < 400; ++i) {
    steady.learn(101, 1, true);
    steady.learn(1, 11, false);
    fading.learn(1 + 100 * swings[i % 4], 1, true);
    fading.learn(1, 1 + 10 * swings[(i + 1) % 4], false);
  }
  EXPECT_LT(steady.fading(), 0.1);
  EXPECT_GT(fading.fading(), 0.4);
  // A mark element faded far below its measure, the space tone at the noise: a mark to
  // fading tones, and to steady ones too, as neither steady tone explains it.
  EXPECT_GT(fading.likelihood(6, 1), 0);
  EXPECT_GT(steady.likelihood(6, 1), 0);
  // An element as the measures expect it is surer to steady tones.
  EXPECT_GT(steady.likelihood(101, 1), fading.likelihood(101, 1));
  EXPECT_LT(steady.likelihood(1, 11), fading.likelihood(1, 11));
}

// Two paths fade the tones apart: over many characters both are as strong and fade freely, and
// an element with a little of the mark (from the element before, through the later path) and
// the space at the noise reads as a faded mark. Judged by the tones' strengths in its frame,
// the mark strong and the space faded deep, it is space.
TEST(TuToneLevels, TonesFadingApartAreJudgedByTheirStrengthInTheFrame) {
  ToneLevels levels;
  levels.start(1001, 1001, 1);
  const double swings[] = {0.05, 3, 0.4, 0.55};
  for (int i = 0; i < 400; ++i) {
    levels.learn(1 + 1000 * swings[i % 4], 1, true);
    levels.learn(1, 1 + 1000 * swings[(i + 1) % 4], false);
  }
  const double heard_mark = 6, heard_space = 1.2;
  EXPECT_GT(levels.likelihood(heard_mark, heard_space), 0);
  const ToneLevels in_frame = levels.as_sent(1001, 1.5);
  EXPECT_LT(in_frame.likelihood(heard_mark, heard_space), 0);
  // A mark element in that frame is still mark.
  EXPECT_GT(in_frame.likelihood(900, 1.2), 0);
}

// The measures follow the elements decided: a tone that fades is soon known to be weaker.
TEST(TuToneLevels, LearnsEachToneAndTheNoise) {
  ToneLevels levels;
  levels.start(100, 100, 1);
  for (int i = 0; i < 300; ++i) {
    levels.learn(26, 4, true);    // mark elements: mark 25 over a noise of 4
    levels.learn(4, 101, false);  // space elements
  }
  EXPECT_NEAR(levels.noise(), 4, 0.01);
  EXPECT_NEAR(levels.mark_amplitude() * levels.mark_amplitude(), 22, 0.1);
  EXPECT_NEAR(levels.space_amplitude() * levels.space_amplitude(), 97, 0.1);
  EXPECT_NEAR(levels.mark_over_space_db(), 10 * std::log10(22.0 / 97), 0.05);
}

}  // namespace
