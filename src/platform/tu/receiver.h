// The unit's receiver as the terminal and the recording tool run it: the audio lowered to the
// rate the demodulator needs, the demodulator, and the characters it decided held until their
// stop element has ended, as a hardware unit's receiver hands them on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/tu/decimator.h"
#include "platform/tu/fsk.h"

namespace pc::tu {

class Receiver {
 public:
  // audio_rate: of the audio heard, before decimation.
  Receiver(double audio_rate, FskTones tones, const ReceiverTuning& tuning = {});
  void set_timing(const FskTiming& timing);
  void set_frequency_correction(double max_offset_hz);
  // New tones: the receiver hunts afresh, and what it had decided but not yet handed on is
  // lost, as a hardware unit retuned loses the character it was on.
  void set_tones(FskTones tones);

  // Hears a block of audio and appends to `ready` the codes whose stop element has ended.
  void hear(const float* audio, std::size_t count, std::vector<std::uint8_t>& ready);
  // A block heard while our own transmitter was on (half duplex): only lowered in rate, for
  // the tuning indicator; the next block heard starts the hunt afresh.
  void pass_over(const float* audio, std::size_t count);
  // The codes decided whose stop has not yet ended, appended to `ready`: the audio is over.
  void finish(std::vector<std::uint8_t>& ready);

  // The last block as the demodulator heard it, and at what rate.
  const std::vector<float>& heard() const { return heard_; }
  double heard_rate() const { return audio_rate_ / decimator_.factor(); }
  unsigned decimation() const { return decimator_.factor(); }
  const FskDemodulator& demodulator() const { return *demodulator_; }

 private:
  void lower_rate(const float* audio, std::size_t count);

  ReceiverTuning tuning_;
  double audio_rate_;
  FskTones tones_;
  FskTiming timing_;
  double max_offset_hz_ = 0;
  Decimator decimator_;
  std::optional<FskDemodulator> demodulator_;
  std::vector<float> heard_;
  std::vector<DecodedCode> decided_;  // by the demodulator, in the last block
  std::vector<DecodedCode> pending_;  // decided, waiting for their stop to end
  bool transmitted_ = false;          // the last block was our own transmitter's
};

}  // namespace pc::tu
