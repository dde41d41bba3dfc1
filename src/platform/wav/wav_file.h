// WAV files: recordings the software terminal unit decodes as if heard live, the audio it
// would have sent, and the tones of AFSK recorded instead of played.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace pc::wav {

// Reads PCM (8, 16, 24 or 32 bits) and floating-point recordings at any rate, one channel
// (the first) of as many as the file has, as samples in -1..1.
class WavReader {
 public:
  // nullptr and the reason when the file cannot be read or is not audio.
  static std::unique_ptr<WavReader> open(const std::string& path, std::string& problem);
  ~WavReader();
  WavReader(const WavReader&) = delete;
  WavReader& operator=(const WavReader&) = delete;

  unsigned rate() const { return rate_; }
  std::uint64_t frames() const { return frames_; }
  // The layout this program writes.
  bool pcm16_mono() const { return !floating_ && bytes_per_sample_ == 2 && channels_ == 1; }
  // Up to count samples; fewer only at the end of the recording.
  std::size_t read(float* samples, std::size_t count);

 private:
  WavReader() = default;
  bool parse(std::string& problem);
  float sample_at(const unsigned char* frame) const;

  std::FILE* file_ = nullptr;
  unsigned rate_ = 0;
  unsigned channels_ = 0;
  unsigned bytes_per_sample_ = 0;
  bool floating_ = false;
  std::uint64_t frames_ = 0;
  std::uint64_t frames_read_ = 0;
};

// 16-bit mono PCM; the header is brought up to date after every write, so the file is whole
// whenever the program stops.
class WavWriter {
 public:
  static std::unique_ptr<WavWriter> create(const std::string& path, unsigned rate,
                                           std::string& problem);
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // Samples beyond -1..1 are clipped. False, with errno telling why, when the disk refused them.
  [[nodiscard]] bool write(const float* samples, std::size_t count);

 private:
  WavWriter() = default;
  int fd_ = -1;
  std::uint32_t data_bytes_ = 0;
};

}  // namespace pc::wav
