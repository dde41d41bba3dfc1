// Signals as stations send them, read with the terminal's settings (the UART's nominal speed,
// its stop length, frequency correction as by default): other rates, stop lengths, the line
// resting on the space tone between words, short transmissions, mistuning, two paths fading
// the tones apart, unequal tones, timing off the ideal grid, a change of speed or timing, a
// shift off the set one, stalls, lost audio, bursts of noise, and a receiver's narrow filter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/tu/fsk.h"
#include "rtty_signal.h"

namespace {

struct Sender {
  const char* name;
  double speed = 45;  // the terminal's
  double baud = 45.45;  // the sender's
  double shift_hz = 170;
  double set_shift_hz = 0;  // the terminal's, when not the sender's
  double stop = 1.5;
  bool space_idle = false;
  double lead_seconds = 1.0;
  unsigned transmissions = 1;
  double off_hz = 0;
  double snr_db = 10;
  // The share of codes that may be wrong. The first one or two while the tuning is found far
  // off are not always right yet.
  double worst = 0.01;
  double two_paths_spread_hz = 0;  // two paths 2 ms apart, fading with this spread
  double space_weaker_db = 0;      // a receiver's filter
  double jitter_ms = 0;            // each change of tone moved within this either way
  double bias_ms = 0;              // mark elements this much longer
  double later_baud = 0;           // from the middle on, without a pause
  double later_jitter_ms = 0;
  double stall_every_s = 0;        // 100 ms of the sender's audio stalled
  double dropout_every_s = 0;      // 50 ms of ours lost
  double burst_every_s = 0;        // 200 ms of noise 20 dB over the signal
  double filter_hz = 0;            // a receiver's IF filter this wide, about the tones' middle
  double filter_off_hz = 0;        // its centre this far below the middle
};

void PrintTo(const Sender& sender, std::ostream* out) { *out << sender.name; }

class TuSenders : public ::testing::TestWithParam<Sender> {};

TEST_P(TuSenders, ReadWithTheTerminalsSettings) {
  const Sender sender = GetParam();
  rtty_signal::Keying keying;
  keying.rate = 8000;
  keying.baud = sender.baud;
  keying.shift_hz = sender.shift_hz;
  keying.mark_hz = 2125 + sender.off_hz;
  keying.stop_elements = sender.stop;
  keying.space_idle_after_words = sender.space_idle;
  keying.space_fade_db = sender.space_weaker_db;
  keying.lead_seconds = sender.lead_seconds;
  keying.transmissions = sender.transmissions;
  keying.jitter_ms = sender.jitter_ms;
  keying.bias_ms = sender.bias_ms;
  keying.later_baud = sender.later_baud;
  keying.later_jitter_ms = sender.later_jitter_ms;
  keying.seed = 3;
  auto sent = rtty_signal::text_to_codes(rtty_signal::random_text(400, 11));
  rtty_signal::Channel channel;
  channel.fading_spread_hz = sender.two_paths_spread_hz;
  channel.two_paths = sender.two_paths_spread_hz > 0;
  auto samples = rtty_signal::through_channel(sent, keying, channel);
  if (sender.stall_every_s > 0) rtty_signal::insert_stalls(samples, keying.rate, sender.stall_every_s, 100, 7);
  if (sender.dropout_every_s > 0) rtty_signal::drop_audio(samples, keying.rate, sender.dropout_every_s, 50, 7);
  double peak = keying.level;
  if (sender.burst_every_s > 0) {
    peak *= rtty_signal::add_bursts(samples, keying.rate, peak, sender.burst_every_s, 200, 20, 7);
  }
  rtty_signal::add_noise(samples, keying.rate, peak, sender.snr_db, 5);
  if (sender.filter_hz > 0) {
    const double middle = keying.mark_hz + keying.shift_hz / 2 - sender.filter_off_hz;
    rtty_signal::through_if_filter(samples, keying.rate, middle, sender.filter_hz);
  }

  const double set_shift = sender.set_shift_hz > 0 ? sender.set_shift_hz : sender.shift_hz;
  pc::tu::FskDemodulator receiver(keying.rate, {2125, 2125 + set_shift});
  receiver.set_timing(pc::tu::FskTiming{sender.speed, 1.5});
  receiver.set_frequency_correction(pc::tu::default_frequency_correction_hz);
  std::vector<pc::tu::DecodedCode> decoded;
  for (std::size_t at = 0; at < samples.size(); at += 480) {
    receiver.feed(samples.data() + at, std::min<std::size_t>(480, samples.size() - at), decoded);
  }
  std::vector<std::uint8_t> codes;
  for (const auto& character : decoded) codes.push_back(character.code);
  const std::size_t errors = rtty_signal::edit_distance(sent, codes);
  EXPECT_LE(errors, sender.worst * sent.size()) << sender.name << ": " << errors << " of " << sent.size();
}

// What a burst of noise leaves of a character is noise: a shift decided there would turn the
// rest of the word into figures, and is not handed on. Letters only, a burst every 2 s (about
// forty): four figures shifts came out of them when they were handed on; a character the
// burst only grazed is still decided as heard, and one of those came out as a shift.
TEST(TuBursts, MakeNoShiftOfTheirOwn) {
  std::string text;
  for (int line = 0; line < 12; ++line) text += "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG\n";
  const auto sent = rtty_signal::text_to_codes(text);
  rtty_signal::Keying keying;
  keying.rate = 8000;
  keying.seed = 3;
  auto samples = rtty_signal::key_tones(sent, keying);
  const double peak = keying.level * rtty_signal::add_bursts(samples, keying.rate, keying.level, 2, 200, 20, 7);
  rtty_signal::add_noise(samples, keying.rate, peak, 10, 5);

  pc::tu::FskDemodulator receiver(keying.rate, {2125, 2295});
  receiver.set_frequency_correction(pc::tu::default_frequency_correction_hz);
  std::vector<pc::tu::DecodedCode> decoded;
  receiver.feed(samples.data(), samples.size(), decoded);
  std::size_t figures = 0;
  for (const auto& character : decoded) figures += character.code == pc::tu::figures_code;
  EXPECT_LE(figures, 1u);
  EXPECT_GT(decoded.size(), sent.size() * 9 / 10);
}

INSTANTIATE_TEST_SUITE_P(
    Tu, TuSenders,
    ::testing::Values(
        Sender{.name = "45.45 baud at SPEED 45"},
        Sender{.name = "46 baud at SPEED 45", .baud = 46},
        Sender{.name = "13 ms elements at SPEED 75", .speed = 75, .baud = 76.92, .shift_hz = 850},
        Sender{.name = "one stop element", .stop = 1},
        Sender{.name = "two stop elements", .stop = 2},
        Sender{.name = "space tone after words", .space_idle = true},
        Sender{.name = "space tone after words, weak", .space_idle = true, .snr_db = -7},
        Sender{.name = "four transmissions after 0.2 s of mark", .lead_seconds = 0.2, .transmissions = 4},
        // Where a transmission ends the squelch takes a while to close: what it hears meanwhile
        // is not a character unless it holds some of the signal's strength.
        Sender{.name = "six transmissions at 0 dB", .lead_seconds = 0.5, .transmissions = 6, .snr_db = 0},
        Sender{.name = "40 Hz off", .off_hz = 40},
        // Off the set tones the first characters are heard off them, until the spectrum moves
        // the tuning: they are heard again at the new tuning, though the squelch opened only
        // after the move, or closed as the keying began (2-4 codes lost when they were not).
        Sender{.name = "40 Hz off, every code", .off_hz = 40, .worst = 0.001},
        Sender{.name = "50 Hz off, every code", .off_hz = 50, .worst = 0.001},
        Sender{.name = "40 Hz below, every code", .off_hz = -40, .worst = 0.001},
        Sender{.name = "90 Hz below", .off_hz = -90, .worst = 0.015},
        Sender{.name = "two paths fading apart", .snr_db = 6, .worst = 0.03, .two_paths_spread_hz = 1},
        Sender{.name = "space tone 10 dB weaker", .snr_db = -7, .worst = 0.03, .space_weaker_db = 10},
        // A keyer on a serial port's DTR line, a teleprinter, a receiver's filter delaying one
        // tone: each character is read from its own elements.
        Sender{.name = "changes of tone within 2 ms of the grid", .worst = 0.005, .jitter_ms = 2},
        // Weak, each run of equal elements summed whole: 17 of 478 codes wrong, 28 element by
        // element.
        Sender{.name = "changes of tone within 2 ms of the grid, weak", .snr_db = -9, .worst = 0.045, .jitter_ms = 2},
        Sender{.name = "changes of tone within 3 ms, one stop element", .stop = 1, .worst = 0.005, .jitter_ms = 3},
        Sender{.name = "mark elements 4 ms longer", .worst = 0.005, .bias_ms = 4},
        Sender{.name = "space elements 3 ms longer", .worst = 0.005, .bias_ms = -3},
        // Its phase still runs on through each change of tone, turned by the bias.
        Sender{.name = "mark elements 3 ms longer, weak", .snr_db = -9, .worst = 0.03, .bias_ms = 3},
        Sender{.name = "mark elements 0.5 ms longer, weak", .snr_db = -9, .worst = 0.005, .bias_ms = 0.5},
        Sender{.name = "75 baud, 0.6 ms off the grid and 1.2 ms bias", .speed = 75, .baud = 76.92,
               .shift_hz = 850, .worst = 0.005, .jitter_ms = 0.6, .bias_ms = 1.2},
        Sender{.name = "45.45 baud, then 45 baud", .later_baud = 45},
        Sender{.name = "steady, then 2 ms off the grid", .later_jitter_ms = 2},
        Sender{.name = "448 Hz shift, set to 425", .shift_hz = 448, .set_shift_hz = 425, .snr_db = -7},
        Sender{.name = "200 Hz shift, set to 170", .shift_hz = 200, .set_shift_hz = 170, .snr_db = -7},
        // Each tone followed all the way to the sender's: a few hertz of shift left over move a
        // sender's turn of phase at each change of tone.
        Sender{.name = "200 Hz shift, set to 170, mark elements 3 ms longer", .shift_hz = 200,
               .set_shift_hz = 170, .snr_db = -7, .worst = 0.005, .bias_ms = 3},
        Sender{.name = "900 Hz shift, set to 850", .shift_hz = 900, .set_shift_hz = 850, .snr_db = -3},
        // The first characters are heard before the spectrum has placed the space tone 50 Hz
        // off: held back, they are decided again once it has (10 errors when they were not).
        Sender{.name = "900 Hz shift, set to 850, weak", .shift_hz = 900, .set_shift_hz = 850,
               .snr_db = -7, .worst = 0.015},
        // An event every 4 s, each costing at most about the character it falls in (17 in all),
        // and the next one is read in step.
        Sender{.name = "audio stalls", .worst = 0.045, .stall_every_s = 4},
        Sender{.name = "audio lost", .worst = 0.045, .dropout_every_s = 4},
        Sender{.name = "bursts of noise", .worst = 0.045, .burst_every_s = 4},
        // Behind a receiver's narrow filter the noise outside it is cut: the noise in it must
        // not pass for the space tone while only the stop tone sounds (86 of 478 codes wrong
        // when it did).
        Sender{.name = "a 250 Hz filter off the tones' middle, weak", .snr_db = -7, .worst = 0.01,
               .filter_hz = 250, .filter_off_hz = 60}),
    [](const auto& info) {
      std::string name = info.param.name;
      for (char& c : name) if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

}  // namespace
