// The terminal unit's sound card through ALSA, in blocking mode: the worker thread that calls
// it has nothing else to do while a period is on its way.
#include "platform/host/unit/tu_sound_card.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <string>

#include "platform/host/audio/alsa_pcm.h"
#include "platform/host/audio/tone_outputs.h"

namespace pc::host {

namespace {

// Room on both sides for a worker that is a little late: capture does not overrun, and
// playback holds the latency with periods to spare.
constexpr unsigned buffer_us = 300'000;
// Failures in a row that one call recovers from before it takes the device for gone.
constexpr int max_recoveries = 3;

// Counts the emergency stops; a card opened before the latest one plays no more.
std::atomic<unsigned> emergency_stops{0};
static_assert(std::atomic<unsigned>::is_always_lock_free);

const char* direction_name(snd_pcm_stream_t stream) {
  return stream == SND_PCM_STREAM_CAPTURE ? "capture" : "playback";
}

std::string reason(const std::string& device, const std::string& what, int error) {
  return "ALSA device " + device + " " + what + " (" + snd_strerror(error) + ")";
}

// One direction at the rate, mono or else stereo. nullptr and the reason when it cannot be had.
AlsaPcm open_direction(const std::string& device, snd_pcm_stream_t stream, unsigned rate,
                       unsigned& channels, std::string& problem) {
  AlsaPcm pcm;
  // The open does not wait for a device another program holds; the streams themselves block.
  int error =
      pcm.open(device, stream == SND_PCM_STREAM_CAPTURE ? AlsaPcm::capture : AlsaPcm::playback);
  if (error < 0) {
    problem = reason(device, std::string("cannot be opened for ") + direction_name(stream), error);
    return pcm;
  }
  error = snd_pcm_nonblock(pcm, 0);
  if (error >= 0) error = pcm.set_shape(rate, tu_period_us, buffer_us, channels);
  if (error < 0) {
    problem =
        reason(device,
               std::string("cannot ") + (stream == SND_PCM_STREAM_CAPTURE ? "capture" : "play") +
                   " 16-bit sound at " + std::to_string(rate) + " frames a second",
               error);
    return AlsaPcm();
  }
  return pcm;
}

// The latency stays a period short of a full buffer, so a period played always finds room.
snd_pcm_uframes_t latency_frames(unsigned rate, snd_pcm_uframes_t buffer,
                                 snd_pcm_uframes_t period) {
  snd_pcm_uframes_t wanted = std::uint64_t{rate} * tu_playback_latency_us / 1'000'000;
  snd_pcm_uframes_t room = buffer > period ? buffer - period : 1;
  return std::clamp<snd_pcm_uframes_t>(wanted, 1, room);
}

float from_card(std::int16_t sample) { return float(sample) / 32768.0f; }

std::int16_t to_card(float sample) {
  if (std::isnan(sample)) return 0;
  return static_cast<std::int16_t>(std::lrint(std::clamp(sample, -1.0f, 1.0f) * 32767.0f));
}

}  // namespace

std::unique_ptr<TuSoundCard> TuSoundCard::open(const std::string& device, unsigned rate,
                                               std::string& problem) {
  quiet_alsa_library();
  const std::string name = device.empty() ? "default" : device;
  Direction capture;
  Direction playback;
  capture.pcm = open_direction(name, SND_PCM_STREAM_CAPTURE, rate, capture.channels, problem);
  if (capture.pcm == nullptr) return nullptr;
  playback.pcm = open_direction(name, SND_PCM_STREAM_PLAYBACK, rate, playback.channels, problem);
  if (playback.pcm == nullptr) return nullptr;
  // Reads wait for the capture's own period, so each one is a wake-up of the card.
  snd_pcm_uframes_t period = 0;
  snd_pcm_uframes_t playback_buffer = 0;
  snd_pcm_uframes_t unused = 0;
  int error = snd_pcm_get_params(capture.pcm, &unused, &period);
  if (error >= 0) error = snd_pcm_get_params(playback.pcm, &playback_buffer, &unused);
  snd_pcm_uframes_t latency = latency_frames(rate, playback_buffer, period);
  // A stream that runs dry or full stops, so that the next call sees the xrun.
  if (error >= 0) error = capture.pcm.set_start_threshold(1);
  if (error >= 0) error = playback.pcm.set_start_threshold(latency);
  if (error < 0) {
    problem = reason(name, "cannot be set up for the terminal unit", error);
    return nullptr;
  }
  return std::unique_ptr<TuSoundCard>(
      new TuSoundCard(std::move(capture), std::move(playback), period, latency));
}

TuSoundCard::TuSoundCard(Direction capture, Direction playback, std::size_t period_frames,
                         std::size_t latency_frames)
    : capture_(std::move(capture)),
      playback_(std::move(playback)),
      period_frames_(period_frames),
      latency_frames_(latency_frames),
      captured_(period_frames * capture_.channels),
      played_(period_frames * playback_.channels),
      silence_(period_frames * playback_.channels),
      stops_at_open_(emergency_stops.load()) {}

// Dropped, not drained: the transmitter's audio ends with the terminal unit.
TuSoundCard::~TuSoundCard() {
  snd_pcm_drop(playback_.pcm);
  snd_pcm_drop(capture_.pcm);
}

bool TuSoundCard::capture(float* samples) {
  if (!ready()) return false;
  std::size_t done = 0;
  for (int recoveries = 0; done < period_frames_;) {
    snd_pcm_sframes_t got = snd_pcm_readi(capture_.pcm, captured_.data() + done * capture_.channels,
                                          period_frames_ - done);
    // A blocking read gives frames or an error; nothing at all means the device is stuck.
    if (got <= 0) {
      if (!recover(capture_.pcm, got == 0 ? -EIO : got, recoveries)) return false;
      continue;
    }
    done += std::size_t(got);
    recoveries = 0;
  }
  const std::int16_t* frame = captured_.data();
  for (std::size_t i = 0; i < period_frames_; ++i, frame += capture_.channels) {
    samples[i] = capture_.channels == 1 ? from_card(frame[0])
                                        : (from_card(frame[0]) + from_card(frame[1])) / 2;
  }
  return true;
}

bool TuSoundCard::play(const float* samples) {
  if (!ready()) return false;
  if (silenced_) return true;
  bool silent = std::all_of(samples, samples + period_frames_, [](float s) { return s == 0.0f; });
  if (silent && resting_) return true;
  if (resting_ && !start_playing()) return false;
  for (std::size_t i = 0; i < period_frames_; ++i) {
    std::int16_t sample = to_card(samples[i]);
    for (unsigned channel = 0; channel < playback_.channels; ++channel) {
      played_[i * playback_.channels + channel] = sample;
    }
  }
  if (!write(played_.data(), period_frames_)) return false;
  rest_after_silence(silent);
  return true;
}

// False once the card is dead. Capture starts with the first read; playback starts resting.
bool TuSoundCard::ready() {
  if (dead_) return false;
  stopped_in_emergency();
  return true;
}

// Playback starts with the latency in silence, so the card has that much in hand.
bool TuSoundCard::start_playing() {
  if (int error = snd_pcm_prepare(playback_.pcm); error < 0) {
    int recoveries = 0;
    if (!recover(playback_.pcm, error, recoveries)) return false;
  }
  resting_ = false;
  owed_silence_ = latency_frames_;
  silent_frames_ = 0;
  return true;
}

// While there is nothing to play (the receiver's long stretches), the playback stream stops,
// and with it every wake-up it costs the card and the sound server: once the silence written
// has pushed the last sound out of the buffer, the stream is dropped.
void TuSoundCard::rest_after_silence(bool silent) {
  silent_frames_ = silent ? silent_frames_ + period_frames_ : 0;
  if (silent_frames_ < latency_frames_ + period_frames_) return;
  snd_pcm_drop(playback_.pcm);
  resting_ = true;
}

// Writes the silence owed, then the frames. An underrun on the way leaves the stream empty and
// owes the latency again, so the card has that much in hand before what it plays next.
bool TuSoundCard::write(const std::int16_t* frames, std::size_t count) {
  for (int recoveries = 0; owed_silence_ > 0 || count > 0;) {
    snd_pcm_sframes_t written = owed_silence_ > 0
                                    ? snd_pcm_writei(playback_.pcm, silence_.data(),
                                                     std::min(owed_silence_, period_frames_))
                                    : snd_pcm_writei(playback_.pcm, frames, count);
    if (written <= 0) {
      long error = written == 0 ? -EIO : written;
      if (!recover(playback_.pcm, error, recoveries)) return false;
      if (error == -EPIPE) owed_silence_ = latency_frames_;
      continue;
    }
    recoveries = 0;
    if (owed_silence_ > 0) {
      owed_silence_ -= std::size_t(written);
    } else {
      frames += std::size_t(written) * playback_.channels;
      count -= std::size_t(written);
    }
  }
  return true;
}

// An xrun or a suspend prepares the stream again; anything else (an unplugged device's -ENODEV
// or -EBADFD among them) fails the recovery and the card is dead. A signal that ends a wait
// is no fault of the device's and is not counted.
bool TuSoundCard::recover(snd_pcm_t* pcm, long error, int& recoveries) {
  if (error == -EINTR) return true;
  if (++recoveries <= max_recoveries && snd_pcm_recover(pcm, int(error), 1) >= 0) return true;
  dead_ = true;
  return false;
}

// The emergency stop only counts; the stream is dropped here, by the one thread that uses it,
// since snd_pcm_drop takes the library's locks (and a plugin's, a sound server's round trip)
// which a signal handler must not. Each call comes within a period of the last, and a dying
// program's devices are closed, which stops their streams, whether or not it got here first.
bool TuSoundCard::stopped_in_emergency() {
  if (!silenced_ && emergency_stops.load() != stops_at_open_) {
    snd_pcm_drop(playback_.pcm);
    silenced_ = true;
  }
  return silenced_;
}

void tu_sound_cards_emergency_stop() { emergency_stops.fetch_add(1); }

}  // namespace pc::host
