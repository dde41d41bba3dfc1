// The receiver's smaller stages on their own: the spectrum and the tone finder that reads it,
// the Bessel function of the likelihoods, and the sender profile that chooses each character's
// decision; the receiver's tuning set by name.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "platform/tu/fft.h"
#include "platform/tu/fsk.h"
#include "platform/tu/log_bessel.h"
#include "platform/tu/receiver_tuning.h"
#include "platform/tu/sender_profile.h"
#include "platform/tu/tone_finder.h"
#include "rtty_signal.h"

namespace {

using pc::tu::SenderProfile;

TEST(TuSpectrum, FftIsThePlainDiscreteTransform) {
  for (std::size_t size : {1u, 2u, 8u, 64u}) {
    std::mt19937 random(static_cast<unsigned>(size));
    std::normal_distribution<double> value(0, 1);
    std::vector<std::complex<double>> data(size);
    for (auto& x : data) x = {value(random), value(random)};
    std::vector<std::complex<double>> plain(size);
    for (std::size_t k = 0; k < size; ++k) {
      for (std::size_t n = 0; n < size; ++n) {
        plain[k] += data[n] * std::polar(1.0, -2 * std::numbers::pi * double(k * n) / double(size));
      }
    }
    pc::tu::fft(data);
    for (std::size_t k = 0; k < size; ++k) EXPECT_LT(std::abs(data[k] - plain[k]), 1e-9) << size << " bin " << k;
  }
}

// Real samples by the half-length transform: the lower half of the plain transform's bins.
TEST(TuSpectrum, RealFftIsTheLowerHalfOfTheTransform) {
  for (std::size_t size : {2u, 4u, 8u, 64u, 2048u}) {
    std::mt19937 random(static_cast<unsigned>(size));
    std::normal_distribution<double> value(0, 1);
    std::vector<double> samples(size);
    for (double& x : samples) x = value(random);
    std::vector<std::complex<double>> whole(samples.begin(), samples.end()), half;
    pc::tu::fft(whole);
    pc::tu::real_fft(samples, half);
    ASSERT_EQ(half.size(), size / 2);
    for (std::size_t k = 0; k < size / 2; ++k) EXPECT_LT(std::abs(half[k] - whole[k]), 1e-9) << size << " bin " << k;
  }
}

TEST(TuLikelihood, LogBesselI0MatchesTheLibrarys) {
  double worst = 0, at = 0;
  for (double x = 0; x < 600; x += x < 10 ? 0.001 : 0.25) {
    double error = std::abs(pc::tu::log_bessel_i0(x) - std::log(std::cyl_bessel_i(0.0, x)));
    if (error > worst) worst = error, at = x;
  }
  EXPECT_LT(worst, 1e-6) << "at " << at;
}

// A keyed signal off the set tones, or with a wider or narrower shift, is placed by the
// spectrum to within a few hertz.
struct Placing {
  double off_hz;
  double shift_hz;  // the sender's; the finder's is 170
};

class TuToneFinder : public ::testing::TestWithParam<Placing> {};

TEST_P(TuToneFinder, PlacesTheSendersTones) {
  const Placing placing = GetParam();
  rtty_signal::Keying keying;
  keying.rate = 8000;
  keying.mark_hz = 2125 + placing.off_hz;
  keying.shift_hz = placing.shift_hz;
  auto samples = rtty_signal::key_tones(rtty_signal::text_to_codes(rtty_signal::random_text(60, 4)), keying);
  rtty_signal::add_noise(samples, keying.rate, keying.level, 0, 9);
  pc::tu::ToneFinder finder(keying.rate, {2125, 2295}, 45.45, 100);
  pc::tu::ToneFinder::Placed now, placed;
  for (float sample : samples) {
    if (finder.hear(sample, now, placed)) now = placed;
  }
  const double wider = placing.shift_hz - 170;
  EXPECT_NEAR(now.offset, placing.off_hz + wider / 2, 3);
  // A shift within what the characters' phases follow is left to them.
  if (std::abs(wider) >= 45.45 / 4) EXPECT_NEAR(now.widened, wider, 6);
  else EXPECT_EQ(now.widened, 0);
}

INSTANTIATE_TEST_SUITE_P(Tu, TuToneFinder,
                         ::testing::Values(Placing{0, 170}, Placing{30, 170}, Placing{-60, 170},
                                           Placing{90, 170}, Placing{0, 195}, Placing{0, 150},
                                           Placing{-40, 200}));

// What a run of characters shows, and the decision the profile then gives the next one.
struct Showing {
  const char* name;
  std::vector<SenderProfile::Character> characters;
  SenderProfile::Decision decision;
  bool tones_steady = true;  // as the tone levels measure them
};

void PrintTo(const Showing& showing, std::ostream* out) { *out << showing.name; }

std::vector<SenderProfile::Character> repeated(int count, SenderProfile::Character character) {
  return std::vector<SenderProfile::Character>(static_cast<std::size_t>(count), character);
}

std::vector<SenderProfile::Character> operator+(std::vector<SenderProfile::Character> first,
                                                const std::vector<SenderProfile::Character>& then) {
  first.insert(first.end(), then.begin(), then.end());
  return first;
}

const SenderProfile::Character clean{.coherence = 0.99, .tones_apart_db = 0.5, .misfit = false};
const SenderProfile::Character misfit{.coherence = 0.95, .tones_apart_db = 0.5, .misfit = true};

class TuSenderProfile : public ::testing::TestWithParam<Showing> {};

TEST_P(TuSenderProfile, ChoosesTheDecision) {
  SenderProfile profile;
  for (const auto& character : GetParam().characters) profile.heard(character, true);
  EXPECT_EQ(profile.decision(true, GetParam().tones_steady), GetParam().decision);
}

using Decision = SenderProfile::Decision;

INSTANTIATE_TEST_SUITE_P(
    Tu, TuSenderProfile,
    ::testing::Values(
        Showing{"phase_continuous", repeated(20, clean), Decision::jointly},
        Showing{"no_phase_continuity", repeated(20, {.coherence = 0.75, .tones_apart_db = 0.5, .misfit = false}),
                Decision::by_elements},
        Showing{"tones_fading_apart", repeated(20, {.coherence = 0.99, .tones_apart_db = 5, .misfit = false}),
                Decision::by_elements_fading},
        // A click now and then makes one character misfit: the sender is still regular.
        Showing{"misfits_far_apart", repeated(20, clean) + repeated(1, misfit) + repeated(10, clean) +
                                  repeated(1, misfit) + repeated(2, clean),
                Decision::jointly},
        Showing{"two_misfits_close_together", repeated(20, clean) + repeated(1, misfit) +
                                                  repeated(2, clean) + repeated(1, misfit),
                Decision::by_runs},
        Showing{"still_misfitting_now_and_then",
                repeated(20, clean) + repeated(2, misfit) + repeated(30, clean) + repeated(1, misfit) +
                    repeated(30, clean),
                Decision::by_runs},
        // Off the clock, the tones fading freely: their strengths change within a run.
        Showing{"misfitting_fading", repeated(20, clean) + repeated(2, misfit), Decision::by_elements, false},
        // Off the clock, and each element's phase its own: no run of elements adds up.
        Showing{"misfitting_phase_jumping",
                repeated(20, {.coherence = 0.75, .tones_apart_db = 0.5, .misfit = false, .runs_coherence = 0}) +
                    repeated(4, {.coherence = 0.75, .tones_apart_db = 0.5, .misfit = true, .runs_coherence = 0}),
                Decision::by_elements},
        Showing{"regular_again", repeated(20, clean) + repeated(2, misfit) + repeated(40, clean),
                Decision::jointly}),
    [](const auto& info) { return std::string(info.param.name); });

// Misfits before the sender's rate is known say nothing of its timing.
TEST(TuSenderProfile, MisfitsCountOnceTheRateIsKnown) {
  SenderProfile profile;
  for (int i = 0; i < 5; ++i) profile.heard(misfit, false);
  for (int i = 0; i < 3; ++i) profile.heard(clean, true);
  EXPECT_TRUE(profile.timing_regular());
  EXPECT_EQ(profile.decision(true), Decision::jointly);
}

// What the changes of tone of a run of characters show, and the turn the profile then takes.
// Each character's changes to mark and to space are turned by the sender's turn, and by as
// much the one way and the other as its frame was placed off.
struct Turning {
  const char* name;
  double turn;           // the sender's, each character
  double placed_off;     // the frame's error, as the turn it makes
  int characters;
  double then_turn = 0;  // after them, as many characters with this turn
  bool biased;
};

void PrintTo(const Turning& turning, std::ostream* out) { *out << turning.name; }

class TuSenderTurn : public ::testing::TestWithParam<Turning> {};

TEST_P(TuSenderTurn, TellsBias) {
  const Turning& turning = GetParam();
  SenderProfile profile;
  auto hear = [&](double turn, int count) {
    for (int i = 0; i < count; ++i) {
      const double off = turning.placed_off * (i % 3 - 1);
      profile.heard_turns({.to_mark = std::polar(2.0, turn + off),
                           .to_space = std::polar(1.0, turn - off)});
    }
  };
  hear(turning.turn, turning.characters);
  if (turning.then_turn != turning.turn) hear(turning.then_turn, turning.characters);
  EXPECT_EQ(profile.biased(), turning.biased);
  const double expected = turning.biased ? turning.then_turn : 0;
  EXPECT_NEAR(profile.change_turn(), expected, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(
    Tu, TuSenderTurn,
    ::testing::Values(Turning{"on_the_clock", 0.1, 0.5, 40, 0.1, false},
                      Turning{"bias", 1.6, 0, 40, 1.6, true},
                      Turning{"bias_frames_placed_off", 1.6, 0.9, 40, 1.6, true},
                      Turning{"bias_past_a_quarter_turn", -2.5, 0.9, 40, -2.5, true},
                      // The first characters alone may be the noise's.
                      Turning{"too_few_characters", 1.6, 0, 10, 1.6, false},
                      Turning{"bias_gone", 1.6, 0, 40, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A sender without phase continuity turns its phase at random at each change: no bias.
TEST(TuSenderTurn, TurnsAtRandomAreNoBias) {
  SenderProfile profile;
  std::mt19937 random(4);
  std::uniform_real_distribution<double> any(-std::numbers::pi, std::numbers::pi);
  for (int i = 0; i < 200; ++i) {
    profile.heard_turns({.to_mark = std::polar(1.0, any(random)),
                         .to_space = std::polar(1.0, any(random))});
    EXPECT_FALSE(profile.biased()) << i;
  }
}

// The characters that misfitted before a sender's bias was first found misfitted by its turn:
// they no longer mark its timing irregular. Those after it are the sender's own, even where
// its turn comes and goes (a sender whose timing moves at random shows one by chance).
TEST(TuSenderTurn, MisfitsBeforeTheTurnWasFoundAreTheTurns) {
  SenderProfile profile;
  auto turning = [&](double turn) {
    for (int i = 0; i < 80; ++i) {
      profile.heard_turns({.to_mark = std::polar(1.0, turn), .to_space = std::polar(1.0, turn)});
    }
  };
  for (const auto& character : repeated(20, clean) + repeated(2, misfit)) profile.heard(character, true);
  EXPECT_FALSE(profile.timing_regular());
  turning(1.6);
  EXPECT_TRUE(profile.timing_regular());
  EXPECT_EQ(profile.decision(true), Decision::jointly);
  for (const auto& character : repeated(2, misfit)) profile.heard(character, true);
  turning(0);
  turning(1.6);
  EXPECT_TRUE(profile.biased());
  EXPECT_FALSE(profile.timing_regular());
}

// Every figure is set by its name and read back; a name unknown, a count that is not whole, a
// divisor of 0, a negative figure or one its stage cannot work with (a share of more than half
// for each of two parts) is refused and leaves the tuning as it was.
TEST(TuReceiverTuning, FiguresAreSetByName) {
  pc::tu::ReceiverTuning tuning;
  std::string problem;
  const auto names = pc::tu::tuning_names();
  EXPECT_GE(names.size(), 30u);
  for (const std::string& name : names) {
    const bool share = name == "levels_least_model_share" || name == "rate_range_of_nominal" ||
                       name == "run_turn_rate_per_character";
    const double value = share ? 0.5 : 7;
    EXPECT_TRUE(pc::tu::set_tuning(tuning, name, value, problem)) << name << ": " << problem;
    EXPECT_EQ(pc::tu::tuning_figure(tuning, name), value) << name;
  }
  struct Refused {
    const char* name;
    double value;
  };
  for (const Refused& refused :
       {Refused{"no_such_figure", 1}, Refused{"sliding_steps", 2.5}, Refused{"sliding_steps", 0},
        Refused{"apart_rate", -0.1}, Refused{"levels_least_model_share", 0.6},
        Refused{"rate_range_of_nominal", 1}, Refused{"timing_longest_period_elements", 6}}) {
    problem.clear();
    EXPECT_FALSE(pc::tu::set_tuning(tuning, refused.name, refused.value, problem)) << refused.name;
    EXPECT_NE(problem.find(refused.name), std::string::npos) << problem;
  }
  EXPECT_EQ(tuning.sliding_steps, 7);
  EXPECT_EQ(tuning.apart_rate, 7);
}

// Each stage runs with the tuning the demodulator is given: a figure set far off changes what
// the receiver does with a clean 45.45 Bd station heard at SPEED 45.
struct Retuned {
  const char* name;  // the figure, "" for the defaults
  double value;
  bool prints;          // the characters come through
  bool jointly;         // the data elements are decided jointly at the end
  double baud_heard;    // the sender's rate as found
};

void PrintTo(const Retuned& retuned, std::ostream* out) { *out << retuned.name; }

class TuStageTuning : public ::testing::TestWithParam<Retuned> {};

TEST_P(TuStageTuning, ReachesTheStage) {
  const Retuned& retuned = GetParam();
  pc::tu::ReceiverTuning tuning;
  std::string problem;
  if (*retuned.name) {
    ASSERT_TRUE(pc::tu::set_tuning(tuning, retuned.name, retuned.value, problem)) << problem;
  }
  rtty_signal::Keying keying;
  keying.rate = 8000;
  const auto sent = rtty_signal::text_to_codes(rtty_signal::random_text(120, 3));
  auto samples = rtty_signal::key_tones(sent, keying);
  pc::tu::FskDemodulator receiver(keying.rate, {2125, 2295}, tuning);
  receiver.set_timing({45, 1.5});
  std::vector<pc::tu::DecodedCode> decoded;
  samples.resize(samples.size() + 2 * 8000, 0.0f);
  receiver.feed(samples.data(), samples.size(), decoded);
  EXPECT_EQ(decoded.size() >= sent.size() - 2, retuned.prints) << decoded.size() << " of " << sent.size();
  EXPECT_EQ(std::string(receiver.decision_reason()).starts_with("jointly"), retuned.jointly)
      << receiver.decision_reason();
  EXPECT_NEAR(receiver.baud_heard(), retuned.baud_heard, 0.1);
}

INSTANTIATE_TEST_SUITE_P(
    Tu, TuStageTuning,
    ::testing::Values(Retuned{"", 0, true, true, 45.45},
                      Retuned{"squelch_opens_at_ratio", 1000, false, false, 45},
                      Retuned{"sender_coherent_from", 2, true, false, 45.45},
                      // The phases still line up well enough at the nominal length.
                      Retuned{"rate_range_of_nominal", 0, true, true, 45},
                      Retuned{"rate_decided_from_spread", 1e9, true, false, 45},
                      Retuned{"levels_faintest_tone_of_noise", 1e6, false, false, 45}),
    [](const auto& info) { return *info.param.name ? std::string(info.param.name) : std::string("defaults"); });

}  // namespace
