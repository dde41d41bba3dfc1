// The receiver's tone correlators and its frequency tracker on their own: what each tone's
// correlator hears of the tones sent, and where the tracker puts the tones from what the
// characters' phases show.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "platform/tu/frequency_tracker.h"
#include "platform/tu/tone_correlators.h"

namespace {

constexpr double rate = 8000;
constexpr std::size_t window = 176;  // an element at 45.45 baud
constexpr double mark_hz = 2125, space_hz = 2295;

// A stretch of a steady tone (0 Hz: silence), so many samples long.
struct Stretch {
  double hz;
  std::size_t samples;
};

struct Hearing {
  const char* name;
  std::vector<Stretch> sent;
  double tuned_off_hz = 0;        // the correlators tuned this far above the tones
  std::size_t cleared_after = 0;  // the correlators cleared after this many samples (0: never)
  std::size_t looked_at = 0;      // the sample whose sums are read; 0 for the last heard
  // Then retuned this far above the tones and all kept heard again at that tuning.
  bool heard_again = false;
  double heard_again_off_hz = 0;
  // Each tone's energy there, as a part of a whole element of that tone on its correlator.
  double mark_share, space_share;
};

void PrintTo(const Hearing& hearing, std::ostream* out) { *out << hearing.name; }

class TuToneCorrelators : public ::testing::TestWithParam<Hearing> {};

TEST_P(TuToneCorrelators, HearEachToneOverTheLastElement) {
  const Hearing& hearing = GetParam();
  pc::tu::ToneCorrelators correlators(rate);
  correlators.resize(window, 8 * window);
  correlators.tune(mark_hz + hearing.tuned_off_hz, space_hz + hearing.tuned_off_hz);
  const double amplitude = 0.5;
  std::size_t n = 0;
  for (const Stretch& stretch : hearing.sent) {
    for (std::size_t i = 0; i < stretch.samples; ++i, ++n) {
      if (hearing.cleared_after != 0 && n == hearing.cleared_after) correlators.clear();
      correlators.hear(float(amplitude * std::cos(2 * std::numbers::pi * stretch.hz * double(n) / rate)));
    }
  }
  if (hearing.heard_again) {
    correlators.tune(mark_hz + hearing.heard_again_off_hz, space_hz + hearing.heard_again_off_hz);
    EXPECT_EQ(correlators.hear_again(), n > correlators.kept() ? n - correlators.kept() + window : window);
  }
  ASSERT_EQ(correlators.heard(), n);
  const auto& sums = correlators.ending_at(hearing.looked_at ? hearing.looked_at : n);
  const double whole = std::pow(amplitude * double(window) / 2, 2);
  // Within what the other tone's part of the element leaks into each correlator.
  EXPECT_NEAR(sums.mark() / whole, hearing.mark_share, 0.05);
  EXPECT_NEAR(sums.space() / whole, hearing.space_share, 0.05);
  // The running sums give the same over the element as any other stretch.
  const std::uint64_t end = hearing.looked_at ? hearing.looked_at : n;
  const auto& to = correlators.running_to(end);
  const auto& from = correlators.running_to(end - window);
  EXPECT_NEAR(std::abs(to.mark - from.mark - std::complex<double>(sums.mark_sum)), 0, 1e-3 * window);
  EXPECT_NEAR(std::abs(to.space - from.space - std::complex<double>(sums.space_sum)), 0, 1e-3 * window);
}

INSTANTIATE_TEST_SUITE_P(
    Tu, TuToneCorrelators,
    ::testing::Values(
        Hearing{.name = "mark", .sent = {{mark_hz, 2 * window}}, .mark_share = 1, .space_share = 0},
        Hearing{.name = "space", .sent = {{space_hz, 2 * window}}, .mark_share = 0, .space_share = 1},
        // Straddling a change of tone, each correlator hears half of its tone's element: half
        // the amplitude, a quarter of the energy.
        Hearing{.name = "half_each", .sent = {{mark_hz, 2 * window}, {space_hz, window / 2}},
                .mark_share = 0.25, .space_share = 0.25},
        Hearing{.name = "earlier_sums_kept", .sent = {{mark_hz, 2 * window}, {space_hz, 3 * window}},
                .looked_at = 2 * window, .mark_share = 1, .space_share = 0},
        // A signal 40 Hz off turns nearly a whole cycle within an element: it all but cancels.
        Hearing{.name = "tone_off_the_tuning", .sent = {{mark_hz + 40, 2 * window}},
                .mark_share = 0.02, .space_share = 0},
        Hearing{.name = "retuned_onto_it", .sent = {{mark_hz + 40, 2 * window}}, .tuned_off_hz = 40,
                .mark_share = 1, .space_share = 0},
        // Heard again at a new tuning, the sums kept are as if it had been the tuning all
        // along, earlier ones too.
        Hearing{.name = "heard_again_onto_it", .sent = {{mark_hz + 40, 3 * window}}, .heard_again = true,
                .heard_again_off_hz = 40, .mark_share = 1, .space_share = 0},
        Hearing{.name = "heard_again_earlier_sums", .sent = {{space_hz + 40, 2 * window}, {mark_hz + 40, 3 * window}},
                .looked_at = 2 * window, .heard_again = true, .heard_again_off_hz = 40,
                .mark_share = 0, .space_share = 1},
        Hearing{.name = "heard_again_off_it", .sent = {{mark_hz, 12 * window}}, .heard_again = true,
                .heard_again_off_hz = 40, .mark_share = 0.02, .space_share = 0},
        // What was heard before the correlators were cleared is no part of their sums.
        Hearing{.name = "cleared", .sent = {{mark_hz, 3 * window}}, .cleared_after = 2 * window + window / 2,
                .mark_share = 0.25, .space_share = 0},
        Hearing{.name = "silence", .sent = {{0, 2 * window}}, .mark_share = 0, .space_share = 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A sender off the set tones, characters heard one after another: each character's turns of
// phase from element to element are what the tones being off the tracker's tuning makes them.
struct Following {
  const char* name;
  double reach_hz;        // the frequency correction's
  double off_hz;          // the sender's tones, both, from the set ones
  double wider_hz;        // the sender's shift over the set one (170 Hz)
  double widest_of_shift = pc::tu::ReceiverTuning{}.widest_shift_error_of_shift;
  bool random_phases = false;  // a sender whose phases jump at every element
  double offset_within = 1;     // how near the offset must be
  // Where the tracker has the tones after 400 characters.
  double offset_hz, shift_hz, residual_hz;
};

void PrintTo(const Following& following, std::ostream* out) { *out << following.name; }

class TuFrequencyTracker : public ::testing::TestWithParam<Following> {};

TEST_P(TuFrequencyTracker, PutsTheTonesWhereTheSenderIs) {
  const Following& following = GetParam();
  pc::tu::ReceiverTuning tuning;
  tuning.widest_shift_error_of_shift = following.widest_of_shift;
  pc::tu::FrequencyTracker tracker(rate, {mark_hz, space_hz}, tuning);
  tracker.set_baud(45.45);
  tracker.set_reach(following.reach_hz);
  const double element = rate / 45.45;
  const double sender_mark = mark_hz + following.off_hz - following.wider_hz / 2;
  const double sender_space = space_hz + following.off_hz + following.wider_hz / 2;
  std::mt19937 random(7);
  std::uniform_real_distribution<double> any_phase(-std::numbers::pi, std::numbers::pi);
  auto turning = [&](double sent_hz, double tuned_hz, int pairs) {
    if (following.random_phases) return std::polar(double(pairs), any_phase(random));
    return std::polar(double(pairs), 2 * std::numbers::pi * (sent_hz - tuned_hz) * element / rate);
  };
  for (int character = 0; character < 400; ++character) {
    // A character with two pairs of elements in a row on each tone.
    tracker.follow(turning(sender_space, tracker.space_hz(), 2), turning(sender_mark, tracker.mark_hz(), 2),
                   element);
  }
  EXPECT_NEAR(tracker.offset_hz(), following.offset_hz, following.offset_within);
  EXPECT_NEAR(tracker.shift_heard(), following.shift_hz, 2.5);
  EXPECT_NEAR(tracker.residual_hz(), following.residual_hz, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Tu, TuFrequencyTracker,
    ::testing::Values(
        Following{.name = "on_the_tones", .reach_hz = 100, .off_hz = 0, .wider_hz = 0,
                  .offset_hz = 0, .shift_hz = 170, .residual_hz = 0},
        Following{.name = "both_tones_up", .reach_hz = 100, .off_hz = 15, .wider_hz = 0,
                  .offset_hz = 15, .shift_hz = 170, .residual_hz = 0},
        Following{.name = "both_tones_down", .reach_hz = 100, .off_hz = -15, .wider_hz = 0,
                  .offset_hz = -15, .shift_hz = 170, .residual_hz = 0},
        // Each tone followed on its own: 20 Hz wider is 10 Hz off each tone.
        Following{.name = "wider_shift", .reach_hz = 100, .off_hz = 0, .wider_hz = 20,
                  .offset_hz = 0, .shift_hz = 190, .residual_hz = 0},
        Following{.name = "narrower_shift_and_off", .reach_hz = 100, .off_hz = 8, .wider_hz = -20,
                  .offset_hz = 8, .shift_hz = 150, .residual_hz = 0},
        Following{.name = "shift_beyond_the_widest_error", .reach_hz = 100, .off_hz = 0, .wider_hz = 20,
                  .widest_of_shift = 0.05, .offset_hz = 0, .shift_hz = 178.5, .residual_hz = 0},
        Following{.name = "beyond_the_reach", .reach_hz = 10, .off_hz = 15, .wider_hz = 0,
                  .offset_hz = 10, .shift_hz = 170, .residual_hz = 0},
        // Phases that jump at every element say nothing of the shift (the common tuning wanders
        // with them, within its reach).
        Following{.name = "no_phase_continuity", .reach_hz = 100, .off_hz = 0, .wider_hz = 0,
                  .random_phases = true, .offset_within = 100, .offset_hz = 0, .shift_hz = 170,
                  .residual_hz = 0},
        // Without frequency correction the tuning stays, and the signal's distance from it is
        // measured.
        Following{.name = "tuning_fixed", .reach_hz = 0, .off_hz = 12, .wider_hz = 0,
                  .offset_hz = 0, .shift_hz = 170, .residual_hz = 12}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
