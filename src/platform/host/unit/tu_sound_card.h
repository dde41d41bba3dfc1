// The sound card of the software terminal unit: the receiver's audio comes in and the
// transmitter's audio goes out through ALSA, a period at a time, on a worker thread's calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/audio/alsa_pcm.h"

namespace pc::host {

// How much audio the unit's worker takes at a time, from a card or a recording heard live.
// Each period is a wake-up of the worker and of a sound server's thread in this process, and
// on a virtual machine a wake-up costs tens of microseconds; a character waits half a period
// on average for the one its stop element ends in. Measured through PulseAudio: 20 ms periods
// cost 1.3 % of a core, 40 ms 0.7 %, for 10 ms more delay on average.
inline constexpr unsigned tu_period_us = 40'000;
// What playback keeps in hand: a worker held up by a busy machine for up to this less a
// period leaves no gap in what goes on the air.
inline constexpr unsigned tu_playback_latency_us = 150'000;

// A sound card's capture and playback, run in lockstep, for the software terminal unit: each
// period captured is answered by one period played, so both run on the card's one clock.
// One thread makes every call, and the card is destroyed once that thread is done with it.
class TuSoundCard {
 public:
  // device: an ALSA PCM name ("default" when empty). Opens capture and playback at `rate`
  // frames per second, mono (a device without mono gets its two channels mixed down on
  // capture and the same sound on both on playback), with a period of about tu_period_us and a
  // playback latency of about tu_playback_latency_us. Capture starts with the first capture.
  // nullptr and an operator-readable reason naming the device and ALSA's error when either
  // direction cannot be had.
  static std::unique_ptr<TuSoundCard> open(const std::string& device, unsigned rate,
                                           std::string& problem);
  ~TuSoundCard();
  std::size_t period_frames() const { return period_frames_; }
  // Blocks until one period of capture is in `samples` (period_frames() floats, -1..1). An
  // overrun is recovered and reading goes on; false once the device has gone away, after
  // which the card is dead and every call gives false.
  [[nodiscard]] bool capture(float* samples);
  // Plays one period (period_frames() floats, clipped to -1..1); an underrun is recovered by
  // putting the latency back as silence first. Playback starts with the first sound, the
  // latency in silence first, and stops again once only silence has been played for the
  // latency: a receiving unit keeps the card's playback idle. False once the device has gone
  // away. After an emergency stop the periods are taken and nothing more is played.
  [[nodiscard]] bool play(const float* samples);
  TuSoundCard(const TuSoundCard&) = delete;
  TuSoundCard& operator=(const TuSoundCard&) = delete;

 private:
  struct Direction {
    AlsaPcm pcm;
    unsigned channels = 1;
  };
  TuSoundCard(Direction capture, Direction playback, std::size_t period_frames,
              std::size_t latency_frames);
  bool ready();
  bool start_playing();
  void rest_after_silence(bool silent);
  bool write(const std::int16_t* frames, std::size_t count);
  bool recover(snd_pcm_t* pcm, long error, int& recoveries);
  bool stopped_in_emergency();

  Direction capture_;
  Direction playback_;
  std::size_t period_frames_;
  std::size_t latency_frames_;
  std::vector<std::int16_t> captured_;  // one period as the card gives it
  std::vector<std::int16_t> played_;    // one period as the card takes it
  std::vector<std::int16_t> silence_;   // one period of it, for the latency
  std::size_t owed_silence_ = 0;        // frames of silence to play before the next period
  std::size_t silent_frames_ = 0;       // played since the last sound
  bool resting_ = true;                 // playback is stopped until there is sound to play
  bool dead_ = false;
  bool silenced_ = false;
  unsigned stops_at_open_;
};

// Async-signal-safe: every open TuSoundCard stops playing within a period (the transmitter's
// audio must not go on while the program dies).
void tu_sound_cards_emergency_stop();

}  // namespace pc::host
