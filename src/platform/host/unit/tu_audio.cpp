// Where the software terminal unit's audio comes from and goes to: a sound card, or a
// recording heard as if live with the sent audio recorded.

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "platform/host/audio/tone_outputs.h"
#include "platform/host/process/host_clock.h"
#include "platform/host/serial/device_lock.h"
#include "platform/host/unit/tu_line.h"
#include "platform/host/unit/tu_sound_card.h"
#include "platform/wav/wav_file.h"

namespace pc::host {

namespace {

constexpr unsigned sound_card_rate = 48000;

class SoundCardAudio final : public TuAudio {
 public:
  SoundCardAudio(std::unique_ptr<TuSoundCard> card, std::unique_ptr<DeviceLock> lock)
      : card_(std::move(card)), lock_(std::move(lock)) {}
  unsigned rate() const override { return sound_card_rate; }
  std::size_t period() const override { return card_->period_frames(); }
  // Capture and playback run on the card's one clock: each period heard is answered by one
  // period played.
  bool exchange(float* heard, const float* spoken, bool) override {
    return card_->capture(heard) && card_->play(spoken);
  }

 private:
  std::unique_ptr<TuSoundCard> card_;
  std::unique_ptr<DeviceLock> lock_;  // released once the card is closed
};

// A recording heard, once the terminal has set the line up, at its own pace on the host's clock
// (or as fast as it can be read, while nothing is sent), then silence; what is sent is recorded
// from the first keying on, silence included, as a sound card would have played it.
class WavAudio final : public TuAudio {
 public:
  WavAudio(std::unique_ptr<pc::wav::WavReader> input, std::unique_ptr<pc::wav::WavWriter> output,
           const std::string& output_path, bool fast)
      : input_(std::move(input)),
        output_(std::move(output)),
        output_path_(output_path),
        fast_(fast) {}
  unsigned rate() const override { return input_->rate(); }
  std::size_t period() const override {
    return std::size_t(std::uint64_t{input_->rate()} * tu_period_us / 1'000'000);
  }

  bool exchange(float* heard, const float* spoken, bool keyed) override {
    if (!keep_pace(keyed)) return false;
    std::size_t got = input_->read(heard, period());
    std::fill(heard + got, heard + period(), 0.0f);
    if (got < period()) input_done_ = true;
    if (keyed) recording_ = true;
    if (recording_ && output_ && !output_->write(spoken, period())) {
      notice_ = recording_stopped_notice(output_path_, std::strerror(errno));
      output_.reset();
    }
    return true;
  }

  std::string take_notice() override { return std::exchange(notice_, std::string()); }
  bool waits_for_the_line() const override { return true; }

 private:
  // False when the host's clock cannot be slept on: the audio is then gone.
  bool keep_pace(bool keyed) {
    bool paced = !fast_ || keyed || input_done_;
    if (!paced) {
      pace_origin_ns_ = 0;
      return true;
    }
    std::uint64_t now = monotonic_ns();
    if (pace_origin_ns_ == 0) {
      pace_origin_ns_ = now;
      periods_ = 0;
    }
    ++periods_;
    return sleep_until_ns(pace_origin_ns_ + periods_ * period() * 1'000'000'000u / rate());
  }

  std::unique_ptr<pc::wav::WavReader> input_;
  std::unique_ptr<pc::wav::WavWriter> output_;
  std::string output_path_;
  std::string notice_;
  bool fast_;
  bool input_done_ = false;
  bool recording_ = false;
  std::uint64_t pace_origin_ns_ = 0;
  std::uint64_t periods_ = 0;
};

}  // namespace

std::unique_ptr<TuAudio> open_tu_audio(const TuDevice& device, const TuSettings& settings,
                                       std::string& problem) {
  if (device.kind == TuDevice::Kind::sound_card) {
    // A second terminal on the card would send into the first one's transmission.
    long holder = 0;
    auto lock = DeviceLock::take(
        "soundcard:" + (device.device.empty() ? std::string("default") : device.device), holder);
    if (!lock) {
      problem = in_use_by(holder);
      return nullptr;
    }
    auto card = TuSoundCard::open(device.device, sound_card_rate, problem);
    if (!card) return nullptr;
    return std::make_unique<SoundCardAudio>(std::move(card), std::move(lock));
  }
  auto input = pc::wav::WavReader::open(device.input, problem);
  if (!input) return nullptr;
  if (input->rate() < 2.5 * std::max(settings.tones().mark_hz, settings.tones().space_hz)) {
    problem = device.input + ": its sample rate is too low for the tones";
    return nullptr;
  }
  std::unique_ptr<pc::wav::WavWriter> output;
  if (!device.output.empty()) {
    output = pc::wav::WavWriter::create(device.output, input->rate(), problem);
    if (!output) return nullptr;
  }
  return std::make_unique<WavAudio>(std::move(input), std::move(output), device.output,
                                    settings.fast);
}

}  // namespace pc::host
