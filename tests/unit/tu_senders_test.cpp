// Signals as stations send them, read with the terminal's settings (the UART's nominal speed,
// its stop length, frequency correction as by default): other rates, stop lengths, the line
// resting on the space tone between words, short transmissions, mistuning, two paths fading
// the tones apart, unequal tones.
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
  double speed;  // the terminal's
  double baud;   // the sender's
  double shift_hz;
  double stop;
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
  keying.seed = 3;
  auto sent = rtty_signal::text_to_codes(rtty_signal::random_text(400, 11));
  rtty_signal::Channel channel;
  channel.fading_spread_hz = sender.two_paths_spread_hz;
  channel.two_paths = sender.two_paths_spread_hz > 0;
  auto samples = rtty_signal::through_channel(sent, keying, channel);
  rtty_signal::add_noise(samples, keying.rate, keying.level, sender.snr_db, 5);

  pc::tu::FskDemodulator receiver(keying.rate, {2125, 2125 + sender.shift_hz});
  receiver.set_timing(pc::tu::FskTiming{sender.speed, 1.5});
  receiver.set_frequency_correction(pc::tu::default_frequency_correction_hz);
  std::vector<pc::tu::DecodedCode> decoded;
  for (std::size_t at = 0; at < samples.size(); at += 480) {
    receiver.feed(samples.data() + at, std::min<std::size_t>(480, samples.size() - at), decoded);
  }
  std::vector<std::uint8_t> codes;
  for (const auto& character : decoded) codes.push_back(character.code);
  EXPECT_LE(rtty_signal::edit_distance(sent, codes), sender.worst * sent.size()) << sender.name;
}

INSTANTIATE_TEST_SUITE_P(
    Tu, TuSenders,
    ::testing::Values(Sender{"45.45 baud at SPEED 45", 45, 45.45, 170, 1.5},
                      Sender{"46 baud at SPEED 45", 45, 46, 170, 1.5},
                      Sender{"13 ms elements at SPEED 75", 75, 76.92, 850, 1.5},
                      Sender{"one stop element", 45, 45.45, 170, 1},
                      Sender{"two stop elements", 45, 45.45, 170, 2},
                      Sender{"space tone after words", 45, 45.45, 170, 1.5, true},
                      Sender{"space tone after words, weak", 45, 45.45, 170, 1.5, true, 1.0, 1, 0, -7},
                      Sender{"four transmissions after 0.2 s of mark", 45, 45.45, 170, 1.5, false, 0.2, 4},
                      Sender{"40 Hz off", 45, 45.45, 170, 1.5, false, 1.0, 1, 40},
                      Sender{"90 Hz below", 45, 45.45, 170, 1.5, false, 1.0, 1, -90, 10, 0.015},
                      Sender{"two paths fading apart", 45, 45.45, 170, 1.5, false, 1.0, 1, 0, 6, 0.03, 1},
                      Sender{"space tone 10 dB weaker", 45, 45.45, 170, 1.5, false, 1.0, 1, 0, -7, 0.03, 0, 10}),
    [](const auto& info) {
      std::string name = info.param.name;
      for (char& c : name) if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

}  // namespace
