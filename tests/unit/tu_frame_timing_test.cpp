// Where the next character starts when it follows the last one at once, learnt from the
// characters that did.
#include "platform/tu/frame_timing.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using pc::tu::FrameTiming;

constexpr double element = 8000 / 45.45;
constexpr double line_period = 7.5 * element;  // the line's stop of one and a half elements

// A sender keys `characters` back to back, `period` samples apart; each start is taken as the
// receiver takes it: on the learnt timing within an eighth of an element, else where it is.
FrameTiming follow_sender(double period, int characters) {
  FrameTiming timing;
  timing.reset(line_period, 0);
  double start = 1000;
  timing.taken(start, element);
  for (int i = 1; i < characters; ++i) {
    start += period;
    double error = start - timing.predicted();
    if (std::abs(error) <= element / 8) {
      start = timing.on_time(error, false);
    } else {
      timing.off_time(start);
      timing.found_afresh();
    }
    timing.taken(start, element);
  }
  return timing;
}

TEST(TuFrameTiming, LearnsTheSendersPeriod) {
  struct Case {
    const char* name;
    double period;   // the sender's
    double learnt;   // the period the timing ends on
  };
  const Case cases[] = {
      {"the line's stop", line_period, line_period},
      {"a longer stop", 8 * element, 8 * element},
      {"one stop element", 7 * element, 7 * element},
      {"a clock 1 % slow", 1.01 * line_period, 1.01 * line_period},
      // Further apart than a long stop, characters are not back to back.
      {"pauses", 11 * element, 8.5 * element},
  };
  for (const Case& c : cases) {
    FrameTiming timing = follow_sender(c.period, 300);
    EXPECT_NEAR(timing.period(), c.learnt, 0.01 * element) << c.name;
  }
  // On the learnt timing each start is predicted to the sample, and none is earlier than one
  // stop element after the last (less a little for the noise on it).
  FrameTiming timing = follow_sender(line_period, 10);
  const double last = 1000 + 9 * line_period;
  EXPECT_NEAR(timing.predicted(), last + line_period, 1e-6);
  EXPECT_EQ(timing.earliest_start(), static_cast<std::uint64_t>(last + 6.75 * element));
}

// A start measured off the prediction moves the timing all the way at first, then less and
// less down to a settled share, a smaller one when the phases measure it.
TEST(TuFrameTiming, EachStartCountsLessAsTheTimingSettles) {
  struct Case {
    bool by_phase;
    int run;       // characters that already followed each other on the timing
    double share;  // of the error the next start is moved by
  };
  const Case cases[] = {
      {false, 0, 1}, {false, 1, 0.5}, {false, 3, 0.25}, {false, 50, 0.25},
      {true, 0, 1},  {true, 4, 0.2},  {true, 19, 0.05}, {true, 50, 0.05},
  };
  for (const Case& c : cases) {
    FrameTiming timing;
    timing.reset(line_period, 0);
    double start = 1000;
    timing.taken(start, element);
    for (int i = 0; i < c.run; ++i) timing.taken(timing.on_time(0, c.by_phase), element);
    const double predicted = timing.predicted();
    EXPECT_NEAR(timing.on_time(8, c.by_phase) - predicted, 8 * c.share, 1e-9)
        << "by phase " << c.by_phase << ", run " << c.run;
  }
}

}  // namespace
