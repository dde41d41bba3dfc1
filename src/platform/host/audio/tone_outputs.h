// The host's speakers for the machine's tone changes: a sound card through ALSA, the PC
// speaker through the input layer, a WAV recording, or nothing. MORVANTI_AUDIO chooses one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/pc/tone.h"

namespace pc::host {

constexpr unsigned tone_sample_rate = 48000;

// The sample of the timeline that a moment us microseconds after the timeline's origin falls
// on, rounded to the nearest; whole milliseconds are whole samples. Negative moments work too.
std::int64_t samples_for_us(std::int64_t us);

// A phase-continuous sine that follows tone changes sample by sample. A change of frequency
// keeps the phase running, so the signal has no step; a burst starts and ends with a raised-
// cosine ramp laid after the change, so the elements inside a burst keep their full length.
class ToneRenderer {
 public:
  static constexpr int ramp_samples = 96;  // 2 ms

  explicit ToneRenderer(double level);
  // From the next rendered sample on, the tone is hz; 0 fades to silence.
  void change(unsigned hz);
  void render(std::int16_t* out, std::size_t count);
  // Nothing sounds and no ramp is running: what follows is zeros until the next change.
  bool quiet() const { return hz_ == 0 && ramp_ == 0; }

 private:
  double amplitude_;
  unsigned hz_ = 0;   // the tone asked for; 0 while fading or silent
  double step_ = 0;   // cycles per sample of the tone sounding or fading
  double phase_ = 0;  // cycles, in [0, 1)
  int ramp_ = 0;      // 0 silent .. ramp_samples full level
};

// MORVANTI_AUDIO_LEVEL: a fraction of full scale from 0.0 to 1.0; nothing gives the default,
// and so does anything else, told in `problem`.
double audio_level(const char* setting, std::string& problem);
double audio_level(const char* setting);

// What the operator is told when a recording of what was sent (the tones, or the built-in
// unit's audio) had to stop.
std::string recording_stopped_notice(const std::string& path, const char* reason);

// Each opener gives nullptr and the reason when the output cannot be had.
std::unique_ptr<ToneOutput> open_wav_output(const std::string& path, double level,
                                            std::string& problem);
std::unique_ptr<ToneOutput> open_alsa_output(const std::string& device, double level,
                                             std::string& problem);
// An empty device finds the PC speaker among the input devices.
std::unique_ptr<ToneOutput> open_pc_speaker(const std::string& device, std::string& problem);
std::unique_ptr<ToneOutput> make_silent_output();

// What MORVANTI_AUDIO asks for.
struct ToneSetting {
  enum class Kind { none, alsa, pcspkr, wav };
  Kind kind = Kind::none;
  std::string argument;  // device or file; empty for the default device
  std::string notice;    // why nothing is played, when the setting itself says so
};
ToneSetting parse_tone_setting(const char* value);
// ALSA would print its complaints on the terminal the program draws on: they are dropped.
void quiet_alsa_library();

// Opens what the setting asks for; when that fails, a silent output and a notice naming the
// setting (value is MORVANTI_AUDIO as given, nullptr when unset) and the reason. Never nullptr.
std::unique_ptr<ToneOutput> open_tone_output(const ToneSetting& setting, const char* value,
                                             double level, std::string& notice);
// The program's speaker from MORVANTI_AUDIO and MORVANTI_AUDIO_LEVEL; it lives until the
// program ends. The notice is empty unless the operator must be told something.
ToneOutput* open_tone_output(std::string& notice);

// Async-signal-safe: makes the recording's header match what was written and silences the
// sound card and the PC speaker.
void tone_outputs_emergency_stop();

// The emergency stop's part for each kind of output; each is async-signal-safe.
namespace emergency {
void finalise_wav();
void silence_alsa();
void silence_pc_speaker();
}  // namespace emergency

}  // namespace pc::host
