// An ALSA PCM stream, opened and shaped the one way the program's sound card users need:
// 16-bit interleaved frames at a rate, mono or else stereo. Closed with its owner.
#pragma once

#include <string>

typedef struct _snd_pcm snd_pcm_t;

namespace pc::host {

class AlsaPcm {
 public:
  AlsaPcm() = default;
  ~AlsaPcm();
  AlsaPcm(AlsaPcm&& other) noexcept : pcm_(other.pcm_) { other.pcm_ = nullptr; }
  AlsaPcm& operator=(AlsaPcm&& other) noexcept;
  AlsaPcm(const AlsaPcm&) = delete;
  AlsaPcm& operator=(const AlsaPcm&) = delete;

  enum Stream { playback, capture };

  // The stream for ALSA's calls; nullptr until opened.
  operator snd_pcm_t*() const { return pcm_; }

  // Opened without blocking, so that a device another program holds is refused at once
  // instead of keeping the open waiting. 0, or ALSA's (negative) error.
  int open(const std::string& device, Stream stream);
  // The frames at the rate (the plug layer resamples when the device has another), with a
  // period and a buffer as near the times as the device allows; channels is 1, or 2 for a
  // device without mono. 0, or ALSA's error.
  int set_shape(unsigned rate, unsigned period_us, unsigned buffer_us, unsigned& channels);
  // The stream starts once start_frames are in hand. 0, or ALSA's error.
  int set_start_threshold(unsigned long start_frames);

 private:
  snd_pcm_t* pcm_ = nullptr;
};

}  // namespace pc::host
