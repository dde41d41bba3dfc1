/*
 * Owns one ALSA PCM handle from opening to closing. The calls build on each other: open, then the
 * hardware shape, then the start threshold.
 */
#include "platform/host/audio/alsa_pcm.h"

#include <alsa/asoundlib.h>

#include <utility>

namespace pc::host {

namespace {

// Each call narrows the configurations left by the one before, and the first negative error skips
// the rest. The times are copies, so the values the device settles on stay here.
int set_hardware(snd_pcm_t* pcm, unsigned rate, unsigned channels, unsigned period_us,
                 unsigned buffer_us) {
  snd_pcm_hw_params_t* hardware = nullptr;
  snd_pcm_hw_params_alloca(&hardware);
  int error = snd_pcm_hw_params_any(pcm, hardware);
  if (error >= 0)
    error = snd_pcm_hw_params_set_access(pcm, hardware, SND_PCM_ACCESS_RW_INTERLEAVED);
  if (error >= 0) error = snd_pcm_hw_params_set_format(pcm, hardware, SND_PCM_FORMAT_S16_LE);
  if (error >= 0) error = snd_pcm_hw_params_set_channels(pcm, hardware, channels);
  if (error >= 0) error = snd_pcm_hw_params_set_rate_resample(pcm, hardware, 1);
  // Direction 0 demands exactly this rate, where the period and buffer times may move to the
  // nearest possible.
  if (error >= 0) error = snd_pcm_hw_params_set_rate(pcm, hardware, rate, 0);
  if (error >= 0)
    error = snd_pcm_hw_params_set_period_time_near(pcm, hardware, &period_us, nullptr);
  if (error >= 0)
    error = snd_pcm_hw_params_set_buffer_time_near(pcm, hardware, &buffer_us, nullptr);
  if (error >= 0) error = snd_pcm_hw_params(pcm, hardware);
  return error;
}

}  // namespace

AlsaPcm::~AlsaPcm() {
  if (pcm_ != nullptr) snd_pcm_close(pcm_);
}

// The stream held here so far passes to other, whose destructor closes it.
AlsaPcm& AlsaPcm::operator=(AlsaPcm&& other) noexcept {
  std::swap(pcm_, other.pcm_);
  return *this;
}

int AlsaPcm::open(const std::string& device, Stream stream) {
  if (pcm_ != nullptr) snd_pcm_close(pcm_);
  pcm_ = nullptr;
  int error = snd_pcm_open(&pcm_, device.c_str(),
                           stream == capture ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK,
                           SND_PCM_NONBLOCK);
  // Keeps the destructor from closing a handle that never opened.
  if (error < 0) pcm_ = nullptr;
  return error < 0 ? error : 0;
}

int AlsaPcm::set_shape(unsigned rate, unsigned period_us, unsigned buffer_us,
                       unsigned& channels) {
  int error = 0;
  // Mono first, then stereo, each from the full configuration space. If both fail, channels is
  // left at 3, so use it only on success.
  for (channels = 1; channels <= 2; ++channels) {
    error = set_hardware(pcm_, rate, channels, period_us, buffer_us);
    if (error >= 0) return 0;
  }
  return error;
}

int AlsaPcm::set_start_threshold(unsigned long start_frames) {
  snd_pcm_sw_params_t* software = nullptr;
  snd_pcm_sw_params_alloca(&software);
  int error = snd_pcm_sw_params_current(pcm_, software);
  // With a threshold of 1, the first frame written starts playback.
  if (error >= 0) error = snd_pcm_sw_params_set_start_threshold(pcm_, software, start_frames);
  if (error >= 0) error = snd_pcm_sw_params(pcm_, software);
  return error < 0 ? error : 0;
}

}  // namespace pc::host
