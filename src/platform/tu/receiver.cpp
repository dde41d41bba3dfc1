/*
 * Passes each audio block through the decimator into the demodulator and queues the codes it
 * decides until the samples heard reach the end of their stop. Timing and frequency correction are
 * also kept here, because new tones build a new demodulator that must be given them again. Blocks
 * passed over refresh heard_ but do not reach the demodulator.
 */
#include "platform/tu/receiver.h"

#include <cmath>

namespace pc::tu {

namespace {

double shift_of(FskTones tones) { return std::abs(tones.space_hz - tones.mark_hz); }

}  // namespace

Receiver::Receiver(double audio_rate, FskTones tones, const ReceiverTuning& tuning)
    : tuning_(tuning),
      audio_rate_(audio_rate),
      tones_(tones),
      decimator_(receiver_decimation(audio_rate, shift_of(tones))) {
  demodulator_.emplace(heard_rate(), tones, tuning_);
}

void Receiver::set_timing(const FskTiming& timing) {
  timing_ = timing;
  demodulator_->set_timing(timing);
}

void Receiver::set_frequency_correction(double max_offset_hz) {
  max_offset_hz_ = max_offset_hz;
  demodulator_->set_frequency_correction(max_offset_hz);
}

void Receiver::set_tones(FskTones tones) {
  // A wider shift needs more of the audio's bandwidth.
  const unsigned factor = receiver_decimation(audio_rate_, shift_of(tones));
  const bool rate_changed = factor != decimator_.factor();
  // This comes before the demodulator is rebuilt, since heard_rate() divides by the decimator's
  // factor.
  if (rate_changed) decimator_ = Decimator(factor);
  if (!rate_changed && tones.mark_hz == tones_.mark_hz && tones.space_hz == tones_.space_hz) {
    return;
  }
  tones_ = tones;
  demodulator_.emplace(heard_rate(), tones, tuning_);
  demodulator_->set_timing(timing_);
  demodulator_->set_frequency_correction(max_offset_hz_);
  // Their stop_end was counted by the demodulator just replaced, and hear() would compare it with
  // the new one's count.
  pending_.clear();
}

void Receiver::lower_rate(const float* audio, std::size_t count) {
  heard_.clear();
  decimator_.feed(audio, count, heard_);
}

void Receiver::hear(const float* audio, std::size_t count, std::vector<std::uint8_t>& ready) {
  lower_rate(audio, count);
  // The reset waits for the first block heard after transmitting, so it is done once however many
  // blocks were passed over; a finish() before then still hands on the pending codes.
  if (transmitted_) {
    demodulator_->reset();
    pending_.clear();
    transmitted_ = false;
  }
  decided_.clear();
  demodulator_->feed(heard_.data(), heard_.size(), decided_);
  pending_.insert(pending_.end(), decided_.begin(), decided_.end());
  std::size_t due = 0;
  // Stops at the first code not yet due, which keeps the order: with 1000 samples heard, stops
  // ending at 900 and 1700 release only the first.
  while (due < pending_.size() && pending_[due].stop_end <= demodulator_->samples_heard()) {
    ready.push_back(pending_[due].code);
    ++due;
  }
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(due));
}

void Receiver::pass_over(const float* audio, std::size_t count) {
  lower_rate(audio, count);
  transmitted_ = true;
}

void Receiver::finish(std::vector<std::uint8_t>& ready) {
  decided_.clear();
  demodulator_->finish(decided_);
  pending_.insert(pending_.end(), decided_.begin(), decided_.end());
  for (const DecodedCode& code : pending_) ready.push_back(code.code);
  pending_.clear();
}

}  // namespace pc::tu
