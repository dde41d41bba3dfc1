// The passband browser on bands made to order: each signal found once, near its tones, soon
// after it starts and dropped after it ends; neighbours 300 Hz apart are two; noise, carriers,
// pairs of carriers and a voice are none.
#include "platform/tu/band_browser.h"
#include "platform/tu/fsk.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <ostream>
#include <vector>

#include "band_tools.h"
#include "rtty_signal.h"

namespace {

using band_tools::Band;
using band_tools::Station;
using pc::tu::BandBrowser;

// The browser hears the band at 12 kHz (as the unit's audio after decimation, so the tests
// run fast), in pieces of a tenth of a second as a sound card's periods come.
constexpr unsigned rate = 12000;

Station station(double mark_hz, double snr_db, double start_seconds = 0.5,
                std::size_t characters = 120) {
  Station one;
  one.keying.mark_hz = mark_hz;
  one.keying.seed = one.channel.seed = unsigned(mark_hz);
  one.snr_db = snr_db;
  one.start_seconds = start_seconds;
  one.characters = characters;
  return one;
}

Station off_the_shift(double mark_hz, double shift_hz) {
  Station one = station(mark_hz, 3);
  one.keying.shift_hz = shift_hz;
  return one;
}

Station phase_jumping(double mark_hz, double snr_db) {
  Station one = station(mark_hz, snr_db);
  one.keying.phase_jumps = true;
  return one;
}

// What the browser showed while it heard the band: for each signal, when it was first and
// last listed, where, and the codes read on it.
struct Seen {
  double first_seconds = -1, last_seconds = -1;
  double mark_hz = 0;
  std::vector<std::uint8_t> codes;
};

std::map<unsigned, Seen> browse(const Band& band, const std::vector<float>& audio,
                                pc::tu::BrowserSettings settings = {}) {
  BandBrowser browser(band.rate, settings);
  std::map<unsigned, Seen> seen;
  std::vector<pc::tu::BrowsedCode> read;
  const std::size_t piece = band.rate / 10;
  for (std::size_t at = 0; at < audio.size(); at += piece) {
    read.clear();
    browser.feed(audio.data() + at, std::min(piece, audio.size() - at), read);
    for (const auto& code : read) seen[code.signal].codes.push_back(code.code);
    const double now = double(at + piece) / band.rate;
    for (const auto& signal : browser.signals()) {
      Seen& one = seen[signal.id];
      if (one.first_seconds < 0) one.first_seconds = now;
      one.last_seconds = now;
      one.mark_hz = signal.mark_hz;
    }
  }
  return seen;
}

// The errors of the unit's receiver tuned to one station alone, hearing the same audio.
std::size_t tuned_errors(const std::vector<float>& audio, const Station& wanted,
                         const std::string& text) {
  pc::tu::FskDemodulator receiver(rate, {wanted.keying.mark_hz,
                                         wanted.keying.mark_hz + wanted.keying.shift_hz});
  receiver.set_frequency_correction(pc::tu::default_frequency_correction_hz);
  std::vector<pc::tu::DecodedCode> decoded;
  receiver.feed(audio.data(), audio.size(), decoded);
  std::vector<std::uint8_t> codes;
  for (const auto& code : decoded) codes.push_back(code.code);
  return rtty_signal::edit_distance(text, rtty_signal::codes_to_text(codes));
}

struct Case {
  const char* name;
  std::vector<Station> stations;
  double duration_seconds = 0;
  bool reverse = false;
  double found_within_seconds = 2.5;  // of a station's first tone
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class Finding : public ::testing::TestWithParam<Case> {};

// Each station is one signal, listed within two and a half seconds of its first tone (unless
// the case says otherwise), placed within 3 Hz of its mark, and read as well as the unit
// tuned to it reads it (within two characters); nothing else is listed.
TEST_P(Finding, EachStationIsOneSignalNearItsTones) {
  Band band;
  band.stations = GetParam().stations;
  // A rig that inverts the tones puts the space tone below the mark.
  if (GetParam().reverse) {
    for (Station& one : band.stations) one.keying.shift_hz = -one.keying.shift_hz;
  }
  band.rate = rate;
  band.duration_seconds = GetParam().duration_seconds;
  band_tools::BandAudio audio = band_tools::key_band(band);
  // Silence after the band, as the unit hears after a recording: the last characters are
  // decided in it.
  audio.samples.resize(audio.samples.size() + 2 * rate, 0.0f);
  pc::tu::BrowserSettings settings;
  settings.reverse = GetParam().reverse;
  const auto seen = browse(band, audio.samples, settings);
  ASSERT_EQ(seen.size(), band.stations.size());
  for (std::size_t i = 0; i < band.stations.size(); ++i) {
    const Station& wanted = band.stations[i];
    std::optional<Seen> found;
    for (const auto& [id, one] : seen) {
      if (std::abs(one.mark_hz - wanted.keying.mark_hz) <= 3) found = one;
    }
    ASSERT_TRUE(found) << "no signal at " << wanted.keying.mark_hz << " Hz, but at "
                       << [&] {
                            std::string marks;
                            for (const auto& [id, one] : seen) marks += std::to_string(one.mark_hz) + " ";
                            return marks;
                          }();
    EXPECT_LE(found->first_seconds, wanted.start_seconds + GetParam().found_within_seconds)
        << wanted.keying.mark_hz << " Hz";
    const std::string text = rtty_signal::codes_to_text(found->codes);
    EXPECT_LE(rtty_signal::edit_distance(audio.texts[i], text),
              tuned_errors(audio.samples, wanted, audio.texts[i]) + 2)
        << wanted.keying.mark_hz << " Hz read " << text;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Bands, Finding,
    ::testing::Values(
        Case{"low_in_the_band", {station(370, 0)}},
        Case{"off_any_grid", {station(1234.5, -3)}},
        Case{"high_in_the_band", {station(3290, 0)}},
        Case{"weak", {station(1800, -6)}},
        Case{"strong", {station(2125, 20)}},
        Case{"neighbours_300_hz_apart", {station(1200, 0), station(1500, 0, 1.7)}},
        Case{"weak_beside_strong", {station(1200, 10), station(1500, -3, 1.1)}},
        Case{"three_across_the_band", {station(650, 3, 2), station(1610, -3), station(2905, 6, 1)}},
        // The unit's frequency correction settles some hertz off such a sender.
        Case{"senders_whose_phase_jumps", {phase_jumping(600, 3), phase_jumping(1214, 0)}},
        // 170 Hz set: senders of 150 and 200 Hz shift are read as the unit reads them, found
        // later (the spectrum looks for pairs at the set shift).
        Case{"senders_off_the_shift", {off_the_shift(900, 200), off_the_shift(1800, 150)}, 0,
             false, 5},
        Case{"reversed_tones", {station(1000, 0), station(2000, 0, 1)}, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A signal that ends is dropped some seconds later; one that starts later is found then.
TEST(Browsing, DropsASignalSomeSecondsAfterItEnds) {
  Band band;
  band.rate = rate;
  band.stations = {station(1000, 0, 0.5, 40), station(2000, 0, 8, 40)};
  band.duration_seconds = 30;
  const band_tools::BandAudio audio = band_tools::key_band(band);
  const auto seen = browse(band, audio.samples);
  ASSERT_EQ(seen.size(), 2u);
  // Numbered as found: the early one first.
  const Seen& early = seen.begin()->second;
  const Seen& late = seen.rbegin()->second;
  EXPECT_NEAR(early.mark_hz, 1000, 3);
  EXPECT_NEAR(late.mark_hz, 2000, 3);
  // 40 characters of 7.5 elements at 45.45 baud between a second of mark before and after:
  // on the air from 0.5 s to about 9.1 s. The spectrum takes a few seconds to forget it.
  EXPECT_GT(early.last_seconds, 8.0);
  EXPECT_LT(early.last_seconds, 9.1 + BandBrowser::seconds_to_drop + 4);
  EXPECT_GT(late.first_seconds, 8.0);
  EXPECT_LT(late.first_seconds, 10.5);
  EXPECT_LT(late.last_seconds, 30);  // it ended too
}

struct Empty {
  const char* name;
  std::vector<band_tools::Carrier> carriers;
  std::vector<band_tools::Voice> voices = {};
};

void PrintTo(const Empty& c, std::ostream* out) { *out << c.name; }

class NoSignal : public ::testing::TestWithParam<Empty> {};

TEST_P(NoSignal, IsListed) {
  Band band;
  band.rate = rate;
  band.carriers = GetParam().carriers;
  band.voices = GetParam().voices;
  band.duration_seconds = 60;
  const band_tools::BandAudio audio = band_tools::key_band(band);
  EXPECT_TRUE(browse(band, audio.samples).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Bands, NoSignal,
    ::testing::Values(Empty{"noise_alone", {}},
                      Empty{"a_strong_carrier", {{1500, 20}}},
                      Empty{"two_carriers_a_shift_apart", {{2125, 6}, {2295, 6}}},
                      Empty{"carriers_across_the_band", {{700, 10}, {870, 3}, {1600, 15}, {2900, 0}}},
                      Empty{"carriers_a_shift_apart_all_along", {{500, 6}, {670, 6}, {840, 6}, {1010, 6}, {1180, 6}, {1350, 6}}},
                      Empty{"a_voice", {}, {{20}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
