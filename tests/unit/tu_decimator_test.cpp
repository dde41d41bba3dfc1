// The receiver's decimator: tones the receiver needs pass at their level, whatever would fold
// onto them at the lowered rate is stopped, and the factor chosen keeps the tones clear.
#include "platform/tu/decimator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <ostream>
#include <vector>

namespace {

using pc::tu::Decimator;

// The level (RMS over a whole number of cycles at the end, past the filter's start) of a tone
// after decimation, relative to the tone's own.
double gain_db(unsigned rate, unsigned factor, double hz) {
  Decimator decimator(factor);
  std::vector<float> tone(rate);  // one second
  for (std::size_t i = 0; i < tone.size(); ++i) {
    tone[i] = float(std::sin(2 * std::numbers::pi * hz * double(i) / rate));
  }
  std::vector<float> out;
  // In pieces that do not line up with the factor, as periods of a sound card come.
  for (std::size_t at = 0; at < tone.size(); at += 97) {
    decimator.feed(tone.data() + at, std::min<std::size_t>(97, tone.size() - at), out);
  }
  EXPECT_EQ(out.size(), tone.size() / factor);
  double sum = 0;
  const std::size_t half = out.size() / 2;
  for (std::size_t i = half; i < out.size(); ++i) sum += double(out[i]) * out[i];
  return 10 * std::log10(sum / double(out.size() - half) / 0.5);
}

struct Case {
  const char* name;
  unsigned rate, factor;
  double hz;
  double low_db, high_db;
};
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class DecimatorGain : public ::testing::TestWithParam<Case> {};

TEST_P(DecimatorGain, KeepsTheBandAndStopsWhatWouldFoldOntoIt) {
  const Case& c = GetParam();
  const double gain = gain_db(c.rate, c.factor, c.hz);
  EXPECT_GE(gain, c.low_db);
  EXPECT_LE(gain, c.high_db);
}

INSTANTIATE_TEST_SUITE_P(
    Decimator, DecimatorGain,
    ::testing::Values(
        // 48 kHz to 12 kHz: everything up to 4.8 kHz whole.
        Case{"Mark2125", 48000, 4, 2125, -0.05, 0.05},
        Case{"Space2975", 48000, 4, 2975, -0.05, 0.05},
        Case{"TopOfTheBand", 48000, 4, 4800, -0.1, 0.1},
        // These would land on 2125 Hz and 2975 Hz.
        Case{"FoldsOntoTheMark", 48000, 4, 12000 - 2125, -200, -60},
        Case{"FoldsOntoTheSpace", 48000, 4, 12000 + 2975, -200, -60},
        Case{"FoldsFromFarAbove", 48000, 4, 24000 - 2125 - 1, -200, -60},
        // 44.1 kHz to 14.7 kHz.
        Case{"At44100", 44100, 3, 2295, -0.05, 0.05},
        Case{"FoldsAt44100", 44100, 3, 14700 - 2295, -200, -60},
        Case{"Untouched", 8000, 1, 2295, -0.01, 0.01}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Decimator, FactorKeepsTheHighestToneInTheBandKeptWhole) {
  EXPECT_EQ(Decimator::factor_for(48000, 4020), 4u);
  EXPECT_EQ(Decimator::factor_for(48000, 4850), 3u);
  EXPECT_EQ(Decimator::factor_for(44100, 4020), 4u);
  EXPECT_EQ(Decimator::factor_for(11025, 4020), 1u);
  EXPECT_EQ(Decimator::factor_for(8000, 4020), 1u);
}

TEST(Decimator, ResetForgetsWhatWasHeard) {
  Decimator decimator(4);
  std::vector<float> loud(400, 1.0f), silence(400, 0.0f), out;
  decimator.feed(loud.data(), loud.size(), out);
  decimator.reset();
  out.clear();
  decimator.feed(silence.data(), silence.size(), out);
  for (float sample : out) ASSERT_EQ(sample, 0.0f);
}

}  // namespace
