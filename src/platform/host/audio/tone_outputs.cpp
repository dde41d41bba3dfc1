// The sine every sampled output shares, and the choice of output from the environment.
#include "platform/host/audio/tone_outputs.h"
#include "platform/host/process/environment.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>

namespace pc::host {

namespace {

// Turns tone changes into faded 16-bit samples, and turns the audio setting's text into one opened
// output. At start-up, the one-argument open_tone_output reads the environment, has
// parse_tone_setting sort the text into a kind and an argument, and passes both to its overload,
// which falls back to a silent output if open_kind yields nothing. Failures travel as text for the
// operator. A ToneRenderer carries its phase and ramp from call to call, so change and render must
// follow the order of the timeline.
constexpr std::int64_t us_per_second = 1'000'000;

// Integer division truncates towards zero, so a negative numerator with a remainder needs one
// less: -5 / 2 gives -2, corrected to -3. The denominator must be positive.
std::int64_t floor_divide(std::int64_t numerator, std::int64_t denominator) {
  std::int64_t quotient = numerator / denominator;
  return (numerator % denominator != 0 && numerator < 0) ? quotient - 1 : quotient;
}

// Raised cosine from 0 to 1 over the ramp: no step in level and none in its slope at either end.
const std::array<double, ToneRenderer::ramp_samples + 1>& ramp_gains() {
  static const auto gains = [] {
    std::array<double, ToneRenderer::ramp_samples + 1> table{};
    for (int i = 0; i <= ToneRenderer::ramp_samples; ++i) {
      table[i] = 0.5 - 0.5 * std::cos(std::numbers::pi * i / ToneRenderer::ramp_samples);
    }
    return table;
  }();
  return gains;
}

class SilentOutput final : public ToneOutput {
 public:
  void set_tone(unsigned, std::uint64_t) override {}
};

bool starts_with(const std::string& text, const char* prefix) {
  return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// "name" or "name:argument"; false for anything else.
bool split_kind(const std::string& value, const char* name, std::string& argument) {
  // The argument is written only on a match, and only the first colon splits: "alsa:hw:0" gives
  // "hw:0". Both "wav" and "wav:" match with an empty argument.
  std::size_t length = std::strlen(name);
  if (value == name) {
    argument.clear();
    return true;
  }
  if (!starts_with(value, name) || value.size() <= length || value[length] != ':') return false;
  argument = value.substr(length + 1);
  return true;
}

std::unique_ptr<ToneOutput> open_kind(const ToneSetting& setting, double level,
                                      std::string& problem) {
  switch (setting.kind) {
    case ToneSetting::Kind::alsa:
      return open_alsa_output(setting.argument.empty() ? "default" : setting.argument, level,
                              problem);
    case ToneSetting::Kind::pcspkr:
      return open_pc_speaker(setting.argument, problem);
    case ToneSetting::Kind::wav:
      return open_wav_output(setting.argument, level, problem);
    case ToneSetting::Kind::none:
      break;
  }
  return make_silent_output();
}

}  // namespace

std::int64_t samples_for_us(std::int64_t us) {
  // Adding half before the floor rounds to nearest on both sides of zero: -20 us is -0.96 samples,
  // and -460,000 / 1,000,000 floors to -1 where truncation would give 0.
  return floor_divide(us * tone_sample_rate + us_per_second / 2, us_per_second);
}

ToneRenderer::ToneRenderer(double level) : amplitude_(level * 32767.0) {}

void ToneRenderer::change(unsigned hz) {
  // A change to 0 leaves step_ alone, so the fade-out continues at the old frequency. A tone that
  // arrives during the fade keeps the phase and climbs from the current ramp position.
  if (hz != 0) {
    // A burst starts on the crest, so its very first ramp sample is already non-zero and the
    // recording shows exactly where the burst began.
    if (quiet()) phase_ = 0.25;
    step_ = double(hz) / tone_sample_rate;
  }
  hz_ = hz;
}

void ToneRenderer::render(std::int16_t* out, std::size_t count) {
  const auto& gains = ramp_gains();
  for (std::size_t i = 0; i < count; ++i) {
    if (hz_ != 0) {
      // The ramp moves before the sample is computed, so a burst from silence opens with gains[1]
      // and reaches full level on its 96th sample.
      if (ramp_ < ramp_samples) ++ramp_;
    } else if (ramp_ > 0) {
      --ramp_;
    }
    double value = amplitude_ * gains[ramp_] * std::sin(2 * std::numbers::pi * phase_);
    out[i] = static_cast<std::int16_t>(std::lround(value));
    // Wrapping keeps the phase small, so a long tone loses no precision.
    if (ramp_ != 0) {
      phase_ += step_;
      phase_ -= std::floor(phase_);
    }
  }
}

std::string recording_stopped_notice(const std::string& path, const char* reason) {
  return "Recording " + path + " stopped: " + reason + ".";
}

double audio_level(const char* setting, std::string& problem) {
  return read_number(setting::audio_level, setting, problem);
}

double audio_level(const char* setting) {
  std::string problem;
  return audio_level(setting, problem);
}

std::unique_ptr<ToneOutput> make_silent_output() { return std::make_unique<SilentOutput>(); }

// Unset, the tones go to ALSA's default device, as the built-in unit's audio does: on a desktop
// it reaches PipeWire or PulseAudio, which may have no ALSA card of their own to list.
ToneSetting parse_tone_setting(const char* value) {
  ToneSetting setting;
  if (value == nullptr || *value == '\0') {
    setting.kind = ToneSetting::Kind::alsa;
    return setting;
  }
  std::string text = value;
  // The kind is none by default, so this return and the rejected settings below all lead to the
  // silent output.
  if (text == "none") return setting;
  if (split_kind(text, "alsa", setting.argument)) {
    setting.kind = ToneSetting::Kind::alsa;
  } else if (split_kind(text, "pcspkr", setting.argument)) {
    setting.kind = ToneSetting::Kind::pcspkr;
  } else if (split_kind(text, "wav", setting.argument) && !setting.argument.empty()) {
    setting.kind = ToneSetting::Kind::wav;
  } else if (split_kind(text, "wav", setting.argument)) {
    setting.argument.clear();
    setting.notice = "MORVANTI_AUDIO=" + text +
                     ": a recording needs a file name (wav:FILE); AFSK tones are not played.";
  } else {
    setting.argument.clear();
    setting.notice = "MORVANTI_AUDIO=" + text +
                     ": not alsa[:DEVICE], pcspkr[:EVENT-DEVICE], wav:FILE or none; AFSK tones "
                     "are not played.";
  }
  return setting;
}

std::unique_ptr<ToneOutput> open_tone_output(const ToneSetting& setting, const char* value,
                                             double level, std::string& notice) {
  // The parser's notice survives when opening succeeds, as it does for kind none; a failed opening
  // replaces it.
  notice = setting.notice;
  std::string problem;
  std::unique_ptr<ToneOutput> output = open_kind(setting, level, problem);
  if (output) return output;
  if (value == nullptr || *value == '\0') {
    notice = "No sound card found: " + problem +
             "; AFSK tones are not played (set MORVANTI_AUDIO, see --help).";
  } else {
    notice =
        std::string("MORVANTI_AUDIO=") + value + ": " + problem + "; AFSK tones are not played.";
  }
  return make_silent_output();
}

ToneOutput* open_tone_output(std::string& notice) {
  static std::unique_ptr<ToneOutput> speaker;
  notice.clear();
  // Later calls get the same output and an empty notice, without reading the environment again.
  // The static keeps ownership, so callers must not delete the pointer.
  if (speaker) return speaker.get();
  const char* value = environment_value(setting::audio.name);
  ToneSetting setting = parse_tone_setting(value);
  std::string problem;
  double level = audio_level(environment_value(setting::audio_level.name), problem);
  speaker = open_tone_output(setting, value, level, notice);
  if (!problem.empty()) notice += (notice.empty() ? "" : " ") + problem;
  return speaker.get();
}

void tone_outputs_emergency_stop() {
  emergency::finalise_wav();
  emergency::silence_alsa();
  emergency::silence_pc_speaker();
}

}  // namespace pc::host
