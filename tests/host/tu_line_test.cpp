// The software terminal unit's line on audio held in memory: what it hears reaches the UART in
// order and only once each stop element is over, at the rate the UART is set to; what the UART
// sends while DTR is on is keyed so that a receiver reads it back, and nothing otherwise; the
// receiver is deaf while the transmitter is on; audio that goes away takes the line with it; and
// a recording on disk is heard from its start once the terminal has set the line up.
#include "platform/host/audio/tone_outputs.h"
#include "platform/host/unit/tu_line.h"
#include "platform/machine/uart.h"
#include "platform/wav/wav_file.h"
#include "platform/machine/uart_registers.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>

#include <csignal>
#include <cstring>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "rtty_signal.h"
#include "support/temp_directory.h"
#include "wav/wav_tones.h"

namespace {

using namespace uart;
using pc::host::TuLine;
using pc::host::TuSettings;
using pc::host::TuTuning;

// What passes between the test and the audio the line owns. The worker is held at the start of
// an exchange once it has had the periods the test allowed, so the test sees the line exactly as
// it is after that much audio, however fast or slow the worker runs.
struct Air {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<float> heard;    // then silence
  std::size_t allowed = 0;     // periods the worker may have
  std::size_t served = 0;
  bool held = false;           // the worker waits for more to be allowed
  bool released = false;       // the test is over: the worker runs free
  std::size_t gone_at = ~std::size_t{0};  // the exchange that finds the audio gone
  std::vector<float> spoken;
  std::vector<bool> keyed;     // each period's
};

class MemoryAudio final : public pc::host::TuAudio {
 public:
  MemoryAudio(std::shared_ptr<Air> air, unsigned rate, std::size_t period)
      : air_(std::move(air)), rate_(rate), period_(period) {}
  unsigned rate() const override { return rate_; }
  std::size_t period() const override { return period_; }

  bool exchange(float* heard, const float* spoken, bool keyed) override {
    std::unique_lock lock(air_->mutex);
    air_->held = true;
    air_->changed.notify_all();
    air_->changed.wait(lock, [this] { return air_->released || air_->served < air_->allowed; });
    air_->held = false;
    if (air_->released) {
      std::fill(heard, heard + period_, 0.0f);
      return true;
    }
    if (air_->served == air_->gone_at) return false;
    for (std::size_t i = 0, at = air_->served * period_; i < period_; ++i, ++at) {
      heard[i] = at < air_->heard.size() ? air_->heard[at] : 0.0f;
    }
    air_->spoken.insert(air_->spoken.end(), spoken, spoken + period_);
    air_->keyed.push_back(keyed);
    ++air_->served;
    return true;
  }

 private:
  std::shared_ptr<Air> air_;
  unsigned rate_;
  std::size_t period_;
};

constexpr auto patience = std::chrono::seconds(2);

rtty_signal::Keying keying(unsigned rate, double baud = 45.45, double stop = 1.5) {
  rtty_signal::Keying keying;
  keying.rate = rate;
  keying.baud = baud;
  keying.stop_elements = stop;
  return keying;
}

std::vector<std::uint8_t> demodulate(const std::vector<float>& audio, unsigned rate,
                                     const pc::tu::FskTiming& timing,
                                     pc::tu::FskTones tones = TuSettings{}.tones()) {
  pc::tu::FskDemodulator demodulator(rate, tones);
  demodulator.set_timing(timing);
  std::vector<pc::tu::DecodedCode> decoded;
  demodulator.feed(audio.data(), audio.size(), decoded);
  std::vector<std::uint8_t> codes;
  for (const auto& code : decoded) codes.push_back(code.code);
  return codes;
}

bool readable(int descriptor, int timeout_ms) {
  pollfd wait{descriptor, POLLIN, 0};
  return poll(&wait, 1, timeout_ms) == 1;
}

class TuLineTest : public ::testing::Test {
 protected:
  void start(unsigned rate, std::size_t period, TuSettings settings = {}) {
    rate_ = rate;
    period_ = period;
    std::string problem;
    line_ = TuLine::create(std::make_unique<MemoryAudio>(air_, rate, period), settings, problem);
    ASSERT_TRUE(line_) << problem;
  }
  void TearDown() override { stop(); }
  // A worker held at the gate would never see that it must stop: it runs free to the end.
  void stop() {
    if (!line_) return;
    {
      std::lock_guard lock(air_->mutex);
      air_->released = true;
    }
    air_->changed.notify_all();
    line_.reset();
  }

  // Heard after what is still to be heard, or from the next period on.
  void hear(const std::vector<float>& samples) {
    std::lock_guard lock(air_->mutex);
    air_->heard.resize(std::max(air_->heard.size(), air_->served * period_), 0.0f);
    air_->heard.insert(air_->heard.end(), samples.begin(), samples.end());
  }
  // Lets the worker have this many more periods and waits until it has had them all.
  [[nodiscard]] bool run(std::size_t periods) {
    std::unique_lock lock(air_->mutex);
    air_->allowed += periods;
    air_->changed.notify_all();
    return air_->changed.wait_for(lock, patience,
                                  [this] { return air_->held && air_->served == air_->allowed; });
  }
  [[nodiscard]] bool run_seconds(double seconds) {
    return run(static_cast<std::size_t>(std::ceil(seconds * rate_ / period_)));
  }
  // Runs through whatever is still to be heard, and a second of silence.
  [[nodiscard]] bool run_out() {
    std::size_t left;
    {
      std::lock_guard lock(air_->mutex);
      std::size_t served = air_->served * period_;
      left = air_->heard.size() > served ? air_->heard.size() - served : 0;
    }
    return run((left + period_ - 1) / period_) && run_seconds(1);
  }
  // Keys the transmitter, sends the codes at 45.45 baud after a second of the stop tone and
  // unkeys once they are out: the audio from the keying on (empty when the worker stalled).
  std::vector<float> key_and_send(const std::vector<std::uint8_t>& codes) {
    line_->set_modem_lines(true, false);
    if (!run_seconds(1)) return {};
    for (std::uint8_t code : codes) line_->send(code);
    if (!run_seconds(double(codes.size()) * 7.5 / 45.45 + 0.3)) return {};
    line_->set_modem_lines(false, false);
    if (!run(2)) return {};
    const auto keyed_at = std::find(air_->keyed.begin(), air_->keyed.end(), true);
    const std::size_t from = std::size_t(keyed_at - air_->keyed.begin()) * period_;
    return std::vector<float>(air_->spoken.begin() + std::ptrdiff_t(from), air_->spoken.end());
  }
  std::vector<std::uint8_t> received() {
    std::vector<std::uint8_t> codes;
    for (std::uint8_t code; line_->receive(code);) codes.push_back(code);
    return codes;
  }

  std::shared_ptr<Air> air_ = std::make_shared<Air>();
  std::unique_ptr<TuLine> line_;
  unsigned rate_ = 0;
  std::size_t period_ = 0;
};

TEST_F(TuLineTest, HeardCodesArriveInOrderEachOnceItsStopIsOver) {
  // At the sound card's rate, 2 ms at a time: each arrival is seen to within 2 ms.
  // Two stop elements, so that a character is known well before its stop is over.
  start(48000, 96);
  line_->configure(pc::line_settings(2534, UART_LCR_WLEN6 | UART_LCR_STOP));
  const auto codes = rtty_signal::text_to_codes("RY CQ 73");
  const rtty_signal::Keying signal = keying(48000, 115200.0 / 2534, 2.0);
  hear(rtty_signal::key_tones(codes, signal));
  const double element = signal.rate / signal.baud;
  const double character = (6 + signal.stop_elements) * element;
  auto stop_end = [&](std::size_t k) {
    return signal.lead_seconds * signal.rate + (k + 1) * character;
  };

  std::vector<std::uint8_t> got;
  std::vector<double> arrived_at;
  const auto periods = static_cast<std::size_t>(stop_end(codes.size()) / period_);
  for (std::size_t period = 0; period < periods; ++period) {
    ASSERT_TRUE(run(1)) << "period " << period;
    bool woken = readable(line_->wait_descriptor(), 0);
    for (std::uint8_t code : received()) {
      EXPECT_TRUE(woken) << "a code waited with the descriptor not readable";
      got.push_back(code);
      arrived_at.push_back(double((period + 1) * period_));
    }
  }
  ASSERT_EQ(got, codes);
  // The first characters may be held while the receiver places the tones, for at most so long
  // from the start of the transmission; from then on each arrives within a character of its
  // stop.
  const double held_at_most =
      signal.lead_seconds * signal.rate + pc::tu::ReceiverTuning{}.placing_hold_elements * element;
  EXPECT_LE(arrived_at.front(), held_at_most);
  for (std::size_t k = 0; k < codes.size(); ++k) {
    // A sixteenth of an element for the receiver's timing; early by more is before the stop.
    EXPECT_GE(arrived_at[k] + element / 16, stop_end(k)) << "code " << k;
    EXPECT_LE(arrived_at[k], std::max(stop_end(k), arrived_at.front()) + character) << "code " << k;
  }
}

struct Rate {
  const char* name;
  unsigned divisor;
  std::uint8_t line_control;
  double stop_elements;
};
void PrintTo(const Rate& c, std::ostream* out) { *out << c.name; }

class TuLineRate : public TuLineTest, public ::testing::WithParamInterface<Rate> {};

TEST_P(TuLineRate, HearsAndKeysAtTheRateTheUartIsSetTo) {
  const Rate& rate = GetParam();
  start(8000, 80);
  const pc::LineSettings settings = pc::line_settings(rate.divisor, rate.line_control);
  line_->configure(settings);
  const double baud = settings.baud;
  const auto codes = rtty_signal::text_to_codes("THE QUICK 123");
  hear(rtty_signal::key_tones(codes, keying(8000, baud, rate.stop_elements)));
  ASSERT_TRUE(run_out());
  EXPECT_EQ(received(), codes);

  line_->set_modem_lines(true, false);
  ASSERT_TRUE(run_seconds(1));  // the stop tone, for the far receiver to open on
  for (std::uint8_t code : codes) line_->send(code);
  ASSERT_TRUE(run_seconds(codes.size() * (6 + rate.stop_elements) / baud + 0.2));
  line_->set_modem_lines(false, false);
  ASSERT_TRUE(run(2));
  EXPECT_EQ(demodulate(air_->spoken, 8000, {baud, rate.stop_elements}), codes);
}

INSTANTIATE_TEST_SUITE_P(
    TuLine, TuLineRate,
    ::testing::Values(Rate{"Baud45", 2534, UART_LCR_WLEN5 | UART_LCR_STOP, 1.5},
                      Rate{"Baud75", 1536, UART_LCR_WLEN5 | UART_LCR_STOP, 1.5},
                      Rate{"Baud50OneStop", 2304, UART_LCR_WLEN5, 1.0},
                      Rate{"Baud100TwoStops", 1152, UART_LCR_WLEN6 | UART_LCR_STOP, 2.0}),
    [](const auto& info) { return std::string(info.param.name); });

struct Speed {
  const char* name;
  unsigned divisor;
  double element_ms;  // keyed
};
void PrintTo(const Speed& c, std::ostream* out) { *out << c.name; }

class TuLineSpeed : public TuLineTest, public ::testing::WithParamInterface<Speed> {};

// At the terminal's speeds the unit keys the band's element lengths, whatever the divisor
// comes to; yet a character never takes longer than the UART needs to hand it over, so a long
// transmission does not fall behind the line. Other rates are keyed as the UART gives them.
TEST_P(TuLineSpeed, KeysTheBandsElementLengths) {
  const Speed& speed = GetParam();
  start(8000, 80);
  const pc::LineSettings settings =
      pc::line_settings(speed.divisor, UART_LCR_WLEN5 | UART_LCR_STOP);
  line_->configure(settings);
  line_->set_modem_lines(true, false);
  ASSERT_TRUE(run_seconds(0.3));
  // Y keys a change of tone at every element from its start to its stop.
  constexpr int characters = 20;
  for (int i = 0; i < characters; ++i) line_->send(21);
  const double line_character_ms = 7.5 / settings.baud * 1000;
  ASSERT_TRUE(run_seconds(characters * line_character_ms / 1000 + 0.3));
  line_->set_modem_lines(false, false);
  ASSERT_TRUE(run(2));

  const auto found = wav_tones::find_transitions(wav_tones::as_recording(air_->spoken, 8000), 2125, 2295);
  std::vector<double> boundaries;
  for (const auto& transition : found) {
    if (transition.element_boundary()) boundaries.push_back(transition.at_ms);
  }
  ASSERT_EQ(boundaries.size(), std::size_t(characters * 6));
  double elements_ms = 0;
  for (int k = 0; k < characters; ++k) {
    elements_ms += boundaries[std::size_t(k * 6 + 5)] - boundaries[std::size_t(k * 6)];
  }
  EXPECT_NEAR(elements_ms / (characters * 5), speed.element_ms, 0.02);
  const double character_ms = (boundaries.back() - boundaries.front() - 5 * speed.element_ms) /
                              (characters - 1);
  EXPECT_LE(character_ms, line_character_ms + 0.02);
  EXPECT_GE(character_ms, 7 * speed.element_ms);  // a stop of one element at least
}

INSTANTIATE_TEST_SUITE_P(
    TuLine, TuLineSpeed,
    ::testing::Values(Speed{"Baud45", 2560, 22}, Speed{"Baud45Point45", 2534, 22},
                      Speed{"Baud50", 2304, 20}, Speed{"Baud56", 2057, 18},
                      Speed{"Baud75", 1536, 13}, Speed{"Baud100", 1152, 10}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TuLineTest, KeysWhatIsSentWhileDtrIsOnAndOtherwiseIsSilent) {
  start(8000, 80);
  const auto lost = rtty_signal::text_to_codes("LOST");
  const auto sent = rtty_signal::text_to_codes("RYRY DE 5");
  for (std::uint8_t code : lost) line_->send(code);
  ASSERT_TRUE(run_seconds(0.2));
  line_->set_modem_lines(true, false);
  ASSERT_TRUE(run_seconds(1));
  for (std::uint8_t code : sent) line_->send(code);
  ASSERT_TRUE(run_seconds(sent.size() * 7.5 / 45.45 + 0.2));
  line_->set_modem_lines(false, false);
  ASSERT_TRUE(run_seconds(0.2));

  EXPECT_EQ(demodulate(air_->spoken, 8000, pc::tu::FskTiming{}), sent);
  // Unkeyed periods are silent, but for the first, in which the level ramps down.
  std::size_t keyed_periods = 0;
  for (std::size_t period = 0; period < air_->keyed.size(); ++period) {
    keyed_periods += air_->keyed[period];
    if (air_->keyed[period] || (period > 0 && air_->keyed[period - 1])) continue;
    for (std::size_t i = period * period_; i < (period + 1) * period_; ++i) {
      ASSERT_EQ(air_->spoken[i], 0.0f) << "period " << period << " sample " << i;
    }
  }
  EXPECT_GT(keyed_periods, 100u);
}

constexpr double character_seconds = 7.5 / 45.45;

struct Duplex {
  const char* name;
  bool keyed;
  double keyed_at_seconds;  // into the first signal, until its end
  std::size_t first_heard;  // of its codes
};
void PrintTo(const Duplex& c, std::ostream* out) { *out << c.name; }

class TuLineDuplex : public TuLineTest, public ::testing::WithParamInterface<Duplex> {};

TEST_P(TuLineDuplex, HearsNothingWhileTheTransmitterIsOnThenStartsAfresh) {
  start(8000, 80);
  const auto first = rtty_signal::text_to_codes("FIRST 1");
  const auto second = rtty_signal::text_to_codes("SECOND 2");
  const auto first_audio = rtty_signal::key_tones(first, keying(8000));
  hear(first_audio);
  hear(rtty_signal::key_tones(second, keying(8000)));
  const std::size_t keyed_from = std::size_t(GetParam().keyed_at_seconds * 8000) / period_;
  ASSERT_TRUE(run(keyed_from));
  line_->set_modem_lines(GetParam().keyed, false);
  ASSERT_TRUE(run(first_audio.size() / period_ - keyed_from));
  line_->set_modem_lines(false, false);
  ASSERT_TRUE(run_out());
  const std::size_t first_heard = std::min(GetParam().first_heard, first.size());
  std::vector<std::uint8_t> expected(first.begin(), first.begin() + first_heard);
  expected.insert(expected.end(), second.begin(), second.end());
  EXPECT_EQ(received(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    TuLine, TuLineDuplex,
    ::testing::Values(Duplex{"NeverKeyed", false, 0, ~std::size_t{0}},
                      Duplex{"KeyedThroughTheFirst", true, 0, 0},
                      // What was half heard when the transmitter came on is forgotten.
                      Duplex{"KeyedMidCharacter", true, 1 + 2.5 * character_seconds, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TuLineTest, AudioGoneTakesTheLineAndWakesTheHost) {
  start(8000, 80);
  ASSERT_TRUE(run(3));
  EXPECT_TRUE(line_->present());
  EXPECT_FALSE(readable(line_->wait_descriptor(), 0));
  {
    std::lock_guard lock(air_->mutex);
    air_->gone_at = 5;
    air_->allowed = 10;
  }
  air_->changed.notify_all();
  EXPECT_TRUE(readable(line_->wait_descriptor(), 2000));
  EXPECT_FALSE(line_->present());
  std::uint8_t code;
  EXPECT_FALSE(line_->receive(code));
}

// The terminal's shift (850 Hz here): the unit hears and keys on it, at the audio rate a shift
// so wide needs; a shift MORVANTI_TU_SHIFT set stays as it was.
TEST_F(TuLineTest, FollowsTheTerminalsShiftUnlessItsOwnSettingFixedIt) {
  start(48000, 960);
  const auto codes = rtty_signal::text_to_codes("RYRY CQ DE JA1ABC");
  rtty_signal::Keying wide = keying(48000);
  wide.shift_hz = 850;
  line_->follow_terminal_shift(850);
  hear(rtty_signal::key_tones(codes, wide));
  ASSERT_TRUE(run_out());
  EXPECT_EQ(received(), codes);
  TuTuning view;
  line_->tuning(view);
  EXPECT_EQ(view.tones.space_hz, 2975);
  EXPECT_EQ(view.rate, 48000);  // not decimated: the space tone is too high for it

  EXPECT_EQ(demodulate(key_and_send(codes), 48000, {}, {2125, 2975}), codes);

  stop();
  TuSettings fixed;
  fixed.shift_set = true;
  start(48000, 960, fixed);
  line_->follow_terminal_shift(850);
  EXPECT_EQ(line_->panel().shift_hz, 170);
}

// The front panel turned while the line runs: the receiver hears at once on the new tones
// (reversed ones too), the transmitter keys them from its next keying on, not mid-air.
TEST_F(TuLineTest, PanelTurnedWhileRunningRetunesTheReceiverAndThenTheTransmitter) {
  start(48000, 960);
  const auto codes = rtty_signal::text_to_codes("RYRY CQ DE JA1ABC");
  rtty_signal::Keying off_tune = keying(48000);
  off_tune.mark_hz = 2325;  // 200 Hz above the unit's tones, beyond any correction
  hear(rtty_signal::key_tones(codes, off_tune));
  ASSERT_TRUE(run_out());
  EXPECT_NE(received(), codes);

  line_->set_panel(2325, false, 0);
  EXPECT_EQ(line_->panel().mark_hz, 2325);
  hear(rtty_signal::key_tones(codes, off_tune));
  ASSERT_TRUE(run_out());
  EXPECT_EQ(received(), codes);

  // Reversed: the tones of a station that sends them the other way round.
  rtty_signal::Keying upside_down = keying(48000);
  upside_down.mark_hz = 2495;
  upside_down.shift_hz = -170;
  line_->set_panel(2325, true, 0);
  hear(rtty_signal::key_tones(codes, upside_down));
  ASSERT_TRUE(run_out());
  EXPECT_EQ(received(), codes);

  TuTuning view;
  line_->tuning(view);
  EXPECT_EQ(view.tones.mark_hz, 2495);
  EXPECT_EQ(view.tones.space_hz, 2325);
  EXPECT_EQ(view.rate, 12000);  // decimated
  EXPECT_EQ(view.audio.size(), 1024u);

  EXPECT_EQ(demodulate(key_and_send(codes), 48000, {}, {2495, 2325}), codes);
}

// A recording on disk, the line made from it as the terminal makes it.
class TuWavLine : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    device_ = {pc::host::TuDevice::Kind::wav, "", directory_.path("in.wav"), ""};
  }
  void TearDown() override { line_.reset(); }
  void record(const std::vector<float>& audio, unsigned rate) {
    std::string problem;
    auto file = pc::wav::WavWriter::create(device_.input, rate, problem);
    ASSERT_TRUE(file) << problem;
    ASSERT_TRUE(file->write(audio.data(), audio.size()));
  }
  void open(bool fast) {
    TuSettings settings;
    settings.fast = fast;
    std::string problem;
    auto audio = pc::host::open_tu_audio(device_, settings, problem);
    ASSERT_TRUE(audio) << problem;
    line_ = TuLine::create(std::move(audio), settings, problem);
    ASSERT_TRUE(line_) << problem;
  }
  // What the line hands the UART until `count` codes have come or the time is up.
  std::vector<std::uint8_t> received(std::size_t count, double seconds) {
    std::vector<std::uint8_t> codes;
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    while (codes.size() < count && std::chrono::steady_clock::now() < deadline) {
      if (!readable(line_->wait_descriptor(), 50)) continue;
      for (std::uint8_t code; line_->receive(code);) codes.push_back(code);
    }
    return codes;
  }

  test::TempDirectory directory_{"morvanti-tu-line"};
  pc::host::TuDevice device_;
  std::unique_ptr<TuLine> line_;
};

// The terminal starts as it always does: the line at its built-in 45 baud, a while later at the
// settings file's rate, and only then does it wait for what the line brings. A recording is
// heard only from then on, from its first sample and at that rate, paced or read at once.
TEST_P(TuWavLine, RecordingIsHeardFromItsStartOnceTheTerminalHasSetTheLineUp) {
  const bool fast = GetParam();
  const auto codes = rtty_signal::text_to_codes("RYRY CQ K");
  rtty_signal::Keying signal = keying(8000, 75);
  signal.lead_seconds = 0.3;
  const std::vector<float> audio = rtty_signal::key_tones(codes, signal);
  record(audio, 8000);
  open(fast);
  line_->configure(pc::line_settings(2534, UART_LCR_WLEN5 | UART_LCR_STOP));
  std::this_thread::sleep_for(std::chrono::milliseconds(600));  // past the lead-in
  line_->configure(pc::line_settings(1536, UART_LCR_WLEN5 | UART_LCR_STOP));
  line_->program_waits();
  EXPECT_EQ(received(codes.size(), double(audio.size()) / 8000 + 2), codes);
}

INSTANTIATE_TEST_SUITE_P(TuLine, TuWavLine, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Fast" : "Paced"; });

// A recording of what is sent that the disk refuses stops with the same notice as the tone
// recorder's, and the unit goes on hearing.
TEST(TuWavAudio, RecordingRefusedByTheDiskStopsWithANotice) {
  const test::TempDirectory directory("morvanti-tu-audio");
  pc::host::TuDevice device{pc::host::TuDevice::Kind::wav, "", directory.path("in.wav"),
                            directory.path("out.wav")};
  std::string problem;
  {
    auto input = pc::wav::WavWriter::create(device.input, 8000, problem);
    ASSERT_TRUE(input) << problem;
    const std::vector<float> silence(8000, 0.0f);
    ASSERT_TRUE(input->write(silence.data(), silence.size()));
  }
  auto audio = pc::host::open_tu_audio(device, TuSettings{}, problem);
  ASSERT_TRUE(audio) << problem;

  // A file size limit stands in for a full disk: writes past it fail with EFBIG.
  rlimit previous{};
  getrlimit(RLIMIT_FSIZE, &previous);
  auto previous_handler = signal(SIGXFSZ, SIG_IGN);
  rlimit small = previous;
  small.rlim_cur = 1000;
  setrlimit(RLIMIT_FSIZE, &small);
  std::vector<float> heard(audio->period()), spoken(audio->period(), 0.5f);
  std::vector<std::string> notices;
  for (int i = 0; i < 10; ++i) {
    EXPECT_TRUE(audio->exchange(heard.data(), spoken.data(), true));
    if (std::string notice = audio->take_notice(); !notice.empty()) notices.push_back(notice);
  }
  setrlimit(RLIMIT_FSIZE, &previous);
  signal(SIGXFSZ, previous_handler);

  EXPECT_EQ(notices, std::vector<std::string>{
                         pc::host::recording_stopped_notice(device.output, std::strerror(EFBIG))});
}

}  // namespace

namespace {

// A second terminal on the unit's card would send into the first one's transmission: the card
// is refused to it, with the owner named, until the first lets it go.
TEST(TuSoundCardAudio, ACardInUseIsRefusedWithItsOwnerNamed) {
  const pc::host::TuDevice card{pc::host::TuDevice::Kind::sound_card, "null", "", ""};
  std::string problem;
  auto first = pc::host::open_tu_audio(card, TuSettings{}, problem);
  ASSERT_TRUE(first) << problem;
  EXPECT_FALSE(pc::host::open_tu_audio(card, TuSettings{}, problem));
  EXPECT_EQ(problem, "in use by another program (PID " + std::to_string(getpid()) + ")");
  first.reset();
  EXPECT_TRUE(pc::host::open_tu_audio(card, TuSettings{}, problem)) << problem;
}

}  // namespace
