// The test recordings' receiver filter: a bandpass of the width asked, whose group delay grows
// towards its edges (the bias it puts on tones off its middle).
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "rtty_signal.h"

namespace {

constexpr unsigned rate = 8000;

std::vector<float> tone(double hz, std::size_t count) {
  std::vector<float> samples(count);
  for (std::size_t n = 0; n < count; ++n) samples[n] = static_cast<float>(std::sin(2 * std::numbers::pi * hz * n / rate));
  return samples;
}

// A tone's amplitude through the filter, once it has settled.
double gain(double hz, double centre_hz, double width_hz) {
  auto samples = tone(hz, rate);
  rtty_signal::through_if_filter(samples, rate, centre_hz, width_hz);
  double peak = 0;
  for (std::size_t n = rate / 2; n < samples.size(); ++n) peak = std::max(peak, std::abs(double{samples[n]}));
  return peak;
}

// The filter's phase at a tone, once it has settled, against the tone's own.
double phase(double hz, double centre_hz, double width_hz) {
  auto samples = tone(hz, rate);
  rtty_signal::through_if_filter(samples, rate, centre_hz, width_hz);
  std::complex<double> sum;
  for (std::size_t n = rate / 2; n < samples.size(); ++n) {
    sum += double{samples[n]} * std::polar(1.0, -2 * std::numbers::pi * hz * n / rate);
  }
  return std::arg(sum);
}

// Its group delay at a tone, in ms: how much later the tone's keying comes out.
double delay_ms(double hz, double centre_hz, double width_hz) {
  double turn = phase(hz + 1, centre_hz, width_hz) - phase(hz, centre_hz, width_hz);
  turn = std::remainder(turn, 2 * std::numbers::pi);
  return -1000 * turn / (2 * std::numbers::pi);
}

struct Passing {
  double hz, low, high;
};

class IfFilter : public ::testing::TestWithParam<Passing> {};

TEST_P(IfFilter, PassesItsBand) {
  const Passing row = GetParam();
  const double amplitude = gain(row.hz, 2210, 300);
  EXPECT_GE(amplitude, row.low) << row.hz;
  EXPECT_LE(amplitude, row.high) << row.hz;
}

INSTANTIATE_TEST_SUITE_P(RttySignal, IfFilter,
                         ::testing::Values(Passing{2210, 0.99, 1.01},   // the middle
                                           Passing{2125, 0.95, 1.01},   // a tone inside
                                           Passing{2060, 0.68, 0.73},   // the edges, -3 dB
                                           Passing{2360, 0.68, 0.73},
                                           Passing{1910, 0.05, 0.07}));  // a width below: 24 dB

TEST(IfFilterDelay, IsLongerForTheToneNearerAnEdge) {
  // Tones 2125 and 2295 in a 300 Hz filter centred 60 Hz below their middle.
  const double mark = delay_ms(2125, 2150, 300), space = delay_ms(2295, 2150, 300);
  EXPECT_GT(space - mark, 1.0) << mark << " " << space;
  EXPECT_NEAR(delay_ms(2125, 2210, 300), delay_ms(2295, 2210, 300), 0.3);
}

}  // namespace
