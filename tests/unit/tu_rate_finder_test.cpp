// The receiver finds the sender's keying rate around the UART's nominal one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/tu/fsk.h"
#include "platform/tu/rate_finder.h"
#include "rtty_signal.h"

namespace {

using pc::tu::RateFinder;
using pc::tu::ToneChange;

// Changes of tone at boundaries 0, 1, 3 and 6 of a character, on the sender's clock, a little
// noisy: the finder's length converges on the sender's, within its range, and holds the nominal
// one until it has heard enough.
TEST(TuRateFinder, PlacesTheElementLengthFromTheChangesOfTone) {
  struct Case {
    double nominal, sender, expected;
  };
  for (Case c : {Case{1066.7, 1056.1, 1056.1}, Case{1066.7, 1066.7, 1066.7},
                 Case{1066.7, 1043.5, 1043.5}, Case{640, 624, 624}, Case{1066.7, 900, 1066.7 * 0.965}}) {
    RateFinder finder(c.nominal);
    EXPECT_EQ(finder.element(), c.nominal);
    double start = 0;
    for (int character = 0; character < 20; ++character, start += 7.5 * c.sender) {
      std::vector<ToneChange> changes;
      for (int boundary : {0, 1, 3, 6}) {
        double noise = ((character * 7 + boundary * 3) % 5 - 2) * 0.5;
        changes.push_back(ToneChange{boundary, start + boundary * c.sender + noise});
      }
      finder.add(changes);
    }
    EXPECT_NEAR(finder.element(), c.expected, 0.002 * c.nominal) << c.sender;
  }
}

// With the space tone weaker, each change to mark is heard late and each to space early by the
// same time. Every character's changes begin with one to space and end with one to mark, so
// a line through them is too steep; told the tones are unequal, the finder fits that time
// apart and finds the sender's length.
TEST(TuRateFinder, ChangesToMarkHeardApartFromThoseToSpace) {
  const double nominal = 1066.7, sender = 1056.1, apart = 40;
  const std::vector<std::vector<int>> codes = {{0, 1, 3, 6}, {0, 2}, {0, 1, 2, 4}, {0, 5}};
  for (bool unequal : {false, true}) {
    RateFinder finder(nominal);
    double start = 0;
    for (int character = 0; character < 40; ++character, start += 7.5 * sender) {
      std::vector<ToneChange> changes;
      bool to_mark = false;
      for (int boundary : codes[character % codes.size()]) {
        changes.push_back(ToneChange{boundary, start + boundary * sender + (to_mark ? apart : -apart) / 2, to_mark});
        to_mark = !to_mark;
      }
      finder.add(changes, unequal);
    }
    if (unequal) EXPECT_NEAR(finder.element(), sender, 0.001 * sender);
    else EXPECT_GT(finder.element(), sender + 5);  // the line alone is tilted by the time apart
  }
}

// A character with one change tells nothing of the length.
TEST(TuRateFinder, OneChangeTellsNothing) {
  RateFinder finder(1000);
  for (int i = 0; i < 100; ++i) finder.add({ToneChange{3, 3100.0 + i}});
  EXPECT_EQ(finder.element(), 1000);
}

// Stations key 45.45 baud where the UART is set to 45, and clocks differ: at SPEED 45 the
// receiver reads them all, and knows the rate within a few characters.
TEST(TuRateFinder, ReceiverReadsSendersAroundTheNominalRate) {
  auto sent = rtty_signal::text_to_codes(
      "RYRY CQ CQ DE JA1ABC JA1ABC PSE K\nTHE QUICK BROWN FOX 1234567890 73 SK\n");
  for (double baud : {45.0, 45.45, 46.0, 44.0}) {
    rtty_signal::Keying keying;
    keying.rate = 8000;
    keying.baud = baud;
    auto samples = rtty_signal::key_tones(sent, keying);
    rtty_signal::add_noise(samples, keying.rate, keying.level, 5, 3);
    pc::tu::FskDemodulator receiver(keying.rate, {2125, 2295});
    receiver.set_timing(pc::tu::FskTiming{45.0, 1.5});
    std::vector<pc::tu::DecodedCode> decoded;
    receiver.feed(samples.data(), samples.size(), decoded);
    std::vector<std::uint8_t> codes;
    for (const auto& character : decoded) codes.push_back(character.code);
    EXPECT_EQ(codes, sent) << baud;
    EXPECT_NEAR(receiver.baud_heard(), baud, 0.002 * baud) << baud;
  }
}

}  // namespace
