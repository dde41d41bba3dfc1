// The software terminal unit's modem: what it keys, and what it hears in clean and bad
// conditions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <cstdint>
#include <numbers>
#include <ostream>
#include <vector>

#include "wav/wav_tones.h"
#include "platform/tu/fsk.h"
#include "platform/tu/receiver.h"
#include "rtty_signal.h"

namespace {

using pc::tu::FskDemodulator;
using pc::tu::FskModulator;
using pc::tu::FskTiming;
using pc::tu::FskTones;

constexpr FskTones standard_tones{2125, 2295};

std::vector<std::uint8_t> every_code() {
  std::vector<std::uint8_t> codes;
  for (int round = 0; round < 3; ++round) {
    for (int code = 0; code < 32; ++code) codes.push_back(static_cast<std::uint8_t>((code * 7 + round) & 31));
  }
  return codes;
}

std::vector<std::uint8_t> decode(const std::vector<float>& samples, double rate, FskTones tones,
                                 FskTiming timing, double afc_hz = 0) {
  FskDemodulator receiver(rate, tones);
  receiver.set_timing(timing);
  receiver.set_frequency_correction(afc_hz);
  std::vector<pc::tu::DecodedCode> decoded;
  // In pieces of a sound card's period, as the line feeds it.
  for (std::size_t at = 0; at < samples.size(); at += 480) {
    receiver.feed(samples.data() + at, std::min<std::size_t>(480, samples.size() - at), decoded);
  }
  std::vector<std::uint8_t> codes;
  for (const auto& character : decoded) codes.push_back(character.code);
  return codes;
}

// A second of stop tone, the characters back to back, and a second of stop tone again.
std::vector<float> modulate(const std::vector<std::uint8_t>& codes, double rate, FskTones tones,
                            FskTiming timing) {
  FskModulator modulator(rate, tones, 0.5);
  modulator.set_timing(timing);
  modulator.set_keyed(true);
  std::vector<float> samples(static_cast<std::size_t>(rate));
  modulator.render(samples.data(), samples.size());
  for (std::uint8_t code : codes) modulator.queue(code);
  while (modulator.sending()) {
    std::size_t at = samples.size();
    samples.resize(at + 480);
    modulator.render(samples.data() + at, 480);
  }
  std::size_t at = samples.size();
  samples.resize(at + static_cast<std::size_t>(rate));
  modulator.render(samples.data() + at, samples.size() - at);
  return samples;
}

struct Air {
  double baud;
  double shift;
  double stop;
  unsigned rate;
  bool reverse;
};

void PrintTo(const Air& air, std::ostream* out) {
  *out << air.baud << " baud, " << air.shift << " Hz, " << air.stop << " stop, " << air.rate
       << " Hz" << (air.reverse ? ", reversed" : "");
}

class TuRoundTrip : public ::testing::TestWithParam<Air> {};

// What the modulator keys, the demodulator reads back code for code, at every speed, shift,
// stop length and sample rate, with the tones either way round.
TEST_P(TuRoundTrip, EveryCodeComesBack) {
  const Air air = GetParam();
  FskTones tones{2125, 2125 + air.shift};
  if (air.reverse) std::swap(tones.mark_hz, tones.space_hz);
  FskTiming timing{air.baud, air.stop};
  auto codes = every_code();
  EXPECT_EQ(decode(modulate(codes, air.rate, tones, timing), air.rate, tones, timing), codes);
}

INSTANTIATE_TEST_SUITE_P(Tu, TuRoundTrip,
                         ::testing::Values(Air{45.45, 170, 1.5, 48000, false},
                                           Air{50, 170, 1.5, 48000, true},
                                           Air{56.88, 425, 1.5, 44100, false},
                                           Air{75, 850, 1.5, 48000, false},
                                           Air{45.45, 170, 2, 8000, false},
                                           Air{75, 170, 1, 11025, true}),
                         [](const auto& info) {
                           const Air& air = info.param;
                           return std::to_string(std::lround(air.baud)) + "baud_" +
                                  std::to_string(std::lround(air.shift)) + "Hz_" +
                                  std::to_string(air.rate) + (air.reverse ? "_reversed" : "");
                         });

// Every element boundary of the keyed audio falls on the sample nearest its exact place, and
// the sine runs on through each change of tone without a step.
TEST(TuModulator, ElementsAreSampleExactAndClickFree) {
  for (double baud : {45.45, 75.0}) {
    FskTiming timing{baud, 1.5};
    auto samples = modulate(every_code(), 48000, standard_tones, timing);
    double widest_step = 0;
    for (std::size_t i = 1; i < samples.size(); ++i) {
      widest_step = std::max(widest_step, std::abs(double(samples[i]) - samples[i - 1]));
    }
    EXPECT_LT(widest_step, 0.5 * 2 * std::numbers::pi * 2295 / 48000 * 1.01) << baud;

    // With 1.5 stop elements every other character starts half an element off the grid of
    // whole elements: the grid of half elements holds them all.
    auto placed = wav_tones::place_on_grid(
        wav_tones::find_transitions(wav_tones::as_recording(samples, 48000), 2125, 2295), 500 / baud,
        wav_tones::Origin::first_boundary);
    auto summary = wav_tones::summarise(placed);
    EXPECT_GT(summary.boundaries, 150) << baud;
    EXPECT_LT(summary.worst_deviation_ms, 0.03) << baud;
  }
}

// The transmitter sounds only while keyed, fading in and out over a few milliseconds; what
// was queued waits for the next keying.
TEST(TuModulator, SoundsOnlyWhileKeyed) {
  FskModulator modulator(48000, standard_tones, 0.5);
  std::vector<float> samples(4800);
  modulator.queue(0x1F);
  modulator.render(samples.data(), samples.size());
  for (float sample : samples) ASSERT_EQ(sample, 0.0f);
  EXPECT_TRUE(modulator.sending());

  modulator.set_keyed(true);
  modulator.render(samples.data(), samples.size());
  EXPECT_LT(std::abs(samples[1]), 0.01f);
  float loudest = 0;
  for (float sample : samples) loudest = std::max(loudest, std::abs(sample));
  EXPECT_NEAR(loudest, 0.5f, 0.01f);

  modulator.set_keyed(false);
  modulator.render(samples.data(), samples.size());
  EXPECT_EQ(samples.back(), 0.0f);
  EXPECT_LT(std::abs(samples[0]), 0.51f);
}

struct Channel {
  const char* name;
  double snr_db;
  double fade_space_db;
  bool phase_jumps;
  double offset_hz;
  double afc_hz;
  double clip_at;  // the receiver's audio is hard-limited here; 0 for not
  double worst_error_rate;
  std::size_t characters = 300;
};

void PrintTo(const Channel& channel, std::ostream* out) { *out << channel.name; }

class TuWeakSignal : public ::testing::TestWithParam<Channel> {};

// Random text through a noisy channel: the codes come back with few errors, also with one
// tone faded, from a sender without phase continuity, and off frequency with correction.
TEST_P(TuWeakSignal, DecodesWithFewErrors) {
  const Channel channel = GetParam();
  rtty_signal::Keying keying;
  keying.rate = 8000;
  keying.mark_hz = 2125 + channel.offset_hz;
  keying.space_fade_db = channel.fade_space_db;
  keying.phase_jumps = channel.phase_jumps;
  auto sent = rtty_signal::text_to_codes(rtty_signal::random_text(channel.characters, 5));
  auto samples = rtty_signal::key_tones(sent, keying);
  rtty_signal::add_noise(samples, keying.rate, keying.level, channel.snr_db, 9);
  if (channel.clip_at > 0) {
    for (float& sample : samples) sample = std::clamp<float>(sample, -channel.clip_at, channel.clip_at);
  }
  auto received = decode(samples, keying.rate, standard_tones, FskTiming{}, channel.afc_hz);
  double errors = double(rtty_signal::edit_distance(sent, received)) / sent.size();
  EXPECT_LE(errors, channel.worst_error_rate) << channel.name;
}

INSTANTIATE_TEST_SUITE_P(
    Tu, TuWeakSignal,
    ::testing::Values(Channel{"awgn", -7, 0, false, 0, 0, 0, 0.01},
                      // Only the joint decision from the phase gets this far below 4 %.
                      Channel{"awgn weaker", -9, 0, false, 0, 0, 0, 0.025, 1500},
                      Channel{"faded space", -3, 10, false, 0, 0, 0, 0.02},
                      Channel{"phase jumps", -5, 0, true, 0, 0, 0, 0.02},
                      Channel{"60 Hz off, corrected", -5, 0, false, 60, 100, 0, 0.03},
                      Channel{"clipped hard", 0, 0, false, 0, 0, 0.02, 0.01}),
    [](const auto& info) {
      std::string name = info.param.name;
      for (char& c : name) if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

// Noise alone, silence and a lone carrier print nothing.
TEST(TuSquelch, NothingPrintsWithoutASignal) {
  const unsigned rate = 8000;
  std::vector<float> noise(rate * 120, 0.0f);
  rtty_signal::add_noise(noise, rate, 0.5, 0, 3);
  EXPECT_TRUE(decode(noise, rate, standard_tones, FskTiming{}).empty());
  EXPECT_TRUE(decode(noise, rate, standard_tones, FskTiming{}, 100).empty());

  std::vector<float> silence(rate * 10, 0.0f);
  EXPECT_TRUE(decode(silence, rate, standard_tones, FskTiming{}).empty());

  rtty_signal::Keying keying;
  keying.rate = rate;
  keying.lead_seconds = 5;
  auto carrier = rtty_signal::key_tones({}, keying);
  rtty_signal::add_noise(carrier, rate, keying.level, 0, 4);
  EXPECT_TRUE(decode(carrier, rate, standard_tones, FskTiming{}).empty());
}

// Each code is handed over with the moment its stop element ends.
TEST(TuDemodulator, TellsWhereEachStopEnds) {
  FskTiming timing{45.45, 1.5};
  const double rate = 48000;
  std::vector<std::uint8_t> codes{31, 10, 21, 10, 21, 4};
  auto samples = modulate(codes, rate, standard_tones, timing);
  FskDemodulator receiver(rate, standard_tones);
  receiver.set_timing(timing);
  std::vector<pc::tu::DecodedCode> decoded;
  receiver.feed(samples.data(), samples.size(), decoded);
  ASSERT_EQ(decoded.size(), codes.size());
  const double element = rate / timing.baud;
  for (std::size_t i = 0; i < decoded.size(); ++i) {
    double stop_end = rate + (i + 1) * 7.5 * element;
    EXPECT_NEAR(double(decoded[i].stop_end), stop_end, 0.02 * element) << i;
  }
}

// After the transmitter was on, the receiver starts afresh and reads the next signal.
TEST(TuDemodulator, HearsAgainAfterAReset) {
  FskTiming timing{45.45, 1.5};
  auto codes = every_code();
  auto samples = modulate(codes, 8000, standard_tones, timing);
  FskDemodulator receiver(8000, standard_tones);
  std::vector<pc::tu::DecodedCode> decoded;
  receiver.feed(samples.data(), samples.size() / 2, decoded);
  receiver.reset();
  decoded.clear();
  auto again = modulate(codes, 8000, standard_tones, timing);
  receiver.feed(again.data(), again.size(), decoded);
  ASSERT_EQ(decoded.size(), codes.size());
  for (std::size_t i = 0; i < codes.size(); ++i) EXPECT_EQ(decoded[i].code, codes[i]) << i;
}

// The receiver as the unit runs it, on a sound card's audio a period at a time: no code is
// handed on before its stop element has ended, none is lost, and after a block of our own
// transmission the hunt starts afresh.
TEST(TuReceiver, HandsOnEveryCodeNeverBeforeItsStopAndHuntsAfreshAfterTransmitting) {
  const FskTiming timing{45.45, 1.5};
  const double rate = 48000;
  const std::size_t period = 480;
  const auto codes = every_code();
  const auto samples = modulate(codes, rate, standard_tones, timing);
  pc::tu::Receiver receiver(rate, standard_tones);
  receiver.set_timing(timing);
  EXPECT_LT(receiver.heard_rate(), rate);  // lowered for the demodulator
  std::vector<std::uint8_t> ready;
  const double element = rate / timing.baud;
  for (std::size_t at = 0; at + period <= samples.size(); at += period) {
    receiver.hear(samples.data() + at, period, ready);
    const double heard = double(at + period);
    const double stops_ended = std::max(0.0, std::floor((heard - rate) / (7.5 * element) + 0.02));
    ASSERT_LE(double(ready.size()), stops_ended) << "at sample " << heard;
  }
  receiver.finish(ready);
  EXPECT_EQ(ready, codes);

  ready.clear();
  receiver.pass_over(samples.data() + samples.size() / 2, period);
  for (std::size_t at = 0; at + period <= samples.size(); at += period) {
    receiver.hear(samples.data() + at, period, ready);
  }
  receiver.finish(ready);
  EXPECT_EQ(ready, codes);

  // A short transmission off the set shift, its audio over before the spectrum has placed the
  // tones: the characters held back meanwhile are handed on at the end.
  const FskTones wider{2125, 3025};
  const std::vector<std::uint8_t> few = {25, 10, 16};
  auto short_one = modulate(few, rate, wider, timing);
  short_one.resize(short_one.size() - static_cast<std::size_t>(0.9 * rate));
  pc::tu::Receiver off_shift(rate, {2125, 2975});
  off_shift.set_timing(timing);
  off_shift.set_frequency_correction(pc::tu::default_frequency_correction_hz);
  ready.clear();
  off_shift.hear(short_one.data(), short_one.size(), ready);
  EXPECT_TRUE(ready.empty());
  off_shift.finish(ready);
  EXPECT_EQ(ready, few);

  // Its tuning reaches the demodulator: no start is evidence enough here.
  pc::tu::ReceiverTuning deaf;
  deaf.start_evidence_llr = 1e9;
  pc::tu::Receiver strict(rate, standard_tones, deaf);
  strict.set_timing(timing);
  ready.clear();
  strict.hear(samples.data(), samples.size(), ready);
  strict.finish(ready);
  EXPECT_TRUE(ready.empty());
}

}  // namespace

namespace {

// A sender may leave more stop tone between characters than the line's stop element: a
// longer stop, or its UART fed one character at a time, or pauses of any length.
TEST(TuDemodulator, TakesCharactersAfterAnyLengthOfStopTone) {
  auto sent = rtty_signal::text_to_codes("RYRY CQ CQ DE JA1ABC JA1ABC 599 73 K\n");
  for (double stop : {1.6, 2.0, 2.5, 3.0, 4.0, 9.0}) {
    rtty_signal::Keying keying;
    keying.rate = 8000;
    keying.stop_elements = stop;
    auto samples = rtty_signal::key_tones(sent, keying);
    rtty_signal::add_noise(samples, keying.rate, keying.level, 5, 2);
    EXPECT_EQ(decode(samples, keying.rate, standard_tones, FskTiming{45.45, 1.5}), sent) << stop;
  }
}

}  // namespace
