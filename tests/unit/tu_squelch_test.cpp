// The squelch opens on keyed tones, not on noise, and holds while a transmission goes on.
#include "platform/tu/squelch.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using pc::tu::Squelch;

constexpr std::size_t element_samples = 160;

// A stretch of audio as the squelch hears it: for this many elements the stronger tone's
// energy over the weaker one's (0 for noise alone, the two tones' energies random and alike),
// and, where characters are taken, their elements' strong tone over their weak one (0 for none).
struct Stretch {
  int elements;
  double ratio;
  double characters = 0;
};

struct Heard {
  bool open = false;
  int opened = 0, closed = 0;
};

Heard hear(const std::vector<Stretch>& stretches) {
  Squelch squelch;
  std::uint64_t now = 0;
  squelch.reset(element_samples, now);
  std::mt19937 random(7);
  std::exponential_distribution<float> noise(1);
  std::bernoulli_distribution mark(0.5);
  Heard heard;
  const double character = 7.5 * element_samples;
  double next_character = character;
  for (const Stretch& stretch : stretches) {
    const std::uint64_t end = now + stretch.elements * element_samples;
    bool tone = mark(random);
    for (; now < end; ++now) {
      if (now % element_samples == 0) tone = mark(random);
      if (stretch.characters > 0 && now >= next_character) {
        squelch.character_heard(7 * stretch.characters, 7, now + 2 * character);
        next_character += character;
      }
      if (!squelch.due(now)) continue;
      float strong = stretch.ratio > 0 ? float(stretch.ratio) : noise(random);
      float weak = stretch.ratio > 0 ? 1.0f : noise(random);
      auto change = tone ? squelch.look(now, strong, weak) : squelch.look(now, weak, strong);
      heard.opened += change == Squelch::Change::opened;
      heard.closed += change == Squelch::Change::closed;
    }
    next_character = std::max(next_character, double(now));
  }
  heard.open = squelch.open();
  return heard;
}

TEST(TuSquelch, OpensOnKeyedTonesAndHoldsWhileCharactersCome) {
  struct Case {
    const char* name;
    std::vector<Stretch> stretches;
    Heard expected;
  };
  const Case cases[] = {
      {"noise alone stays closed", {{1000, 0}}, {false, 0, 0}},
      {"a keyed signal opens it", {{200, 0}, {150, 30}}, {true, 1, 0}},
      {"not before enough is heard", {{35, 30}}, {false, 0, 0}},
      {"closes after the signal ends", {{200, 30}, {300, 0}}, {false, 1, 1}},
      // Between the two levels it neither opens nor closes.
      {"a middling signal does not open it", {{500, 5.3}}, {false, 0, 0}},
      {"a middling signal holds it open", {{200, 30}, {500, 5.3}}, {true, 1, 0}},
      {"a faint signal lets it close", {{200, 30}, {500, 4}}, {false, 1, 1}},
      // The blind measure low, the characters' own elements clearly keyed.
      {"clear characters hold it open", {{200, 30, 30}, {500, 4, 10}}, {true, 1, 0}},
      {"poor characters do not", {{200, 30, 30}, {500, 4, 4}}, {false, 1, 1}},
      {"nor do characters that stop", {{200, 30, 30}, {500, 4}}, {false, 1, 1}},
  };
  for (const Case& c : cases) {
    Heard heard = hear(c.stretches);
    EXPECT_EQ(heard.open, c.expected.open) << c.name;
    EXPECT_EQ(heard.opened, c.expected.opened) << c.name;
    EXPECT_EQ(heard.closed, c.expected.closed) << c.name;
  }
}

}  // namespace
