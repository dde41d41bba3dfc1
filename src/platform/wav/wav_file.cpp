/*
 * Turns WAV recordings into a stream of first-channel float samples, and float samples into a
 * 16-bit mono recording. Opening walks the chunks and leaves the file standing on the first
 * sample, so reading simply goes on from there, a frame at a time. Writing appends samples, then
 * brings the sizes in the header up to date. Both factories return nullptr on failure, with the
 * reason in problem.
 */
#include "platform/wav/wav_file.h"
#include "platform/wav/wav_format.h"
#include "platform/files/regular_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

namespace pc::wav {

namespace {

constexpr std::uint16_t format_pcm = 1;
constexpr std::uint16_t format_float = 3;
constexpr std::uint16_t format_extensible = 0xFFFE;

std::uint32_t le16(const unsigned char* at) { return at[0] | at[1] << 8; }
// le16 returns an unsigned 32-bit value, so a high half of 0x8000 or more shifts up without signed
// overflow.
std::uint32_t le32(const unsigned char* at) { return le16(at) | le16(at + 2) << 16; }

}  // namespace

// A recording is a regular file. A FIFO would keep the open waiting for a writer, a device
// would be read for ever; neither is opened.
std::unique_ptr<WavReader> WavReader::open(const std::string& path, std::string& problem) {
  std::unique_ptr<WavReader> reader(new WavReader);
  bool not_regular;
  int fd = open_regular_file(path.c_str(), O_RDONLY | O_CLOEXEC, not_regular);
  if (fd < 0) {
    problem = path + (not_regular ? ": not a regular file" : ": " + std::string(std::strerror(errno)));
    return nullptr;
  }
  reader->file_ = fdopen(fd, "rb");
  if (reader->file_ == nullptr) {
    // The reason is taken before close, which may change errno; the reader does not own fd yet, so
    // it is closed by hand.
    problem = path + ": " + std::strerror(errno);
    ::close(fd);
    return nullptr;
  }
  if (!reader->parse(problem)) {
    problem = path + ": " + problem;
    return nullptr;
  }
  return reader;
}

WavReader::~WavReader() {
  if (file_ != nullptr) std::fclose(file_);
}

// Walks the chunks to the format and the samples; anything else in the file is skipped.
bool WavReader::parse(std::string& problem) {
  unsigned char riff[12];
  if (std::fread(riff, 1, 12, file_) != 12 || std::memcmp(riff, "RIFF", 4) != 0 ||
      std::memcmp(riff + 8, "WAVE", 4) != 0) {
    problem = "not a WAV recording";
    return false;
  }
  bool have_format = false;
  unsigned char chunk[8];
  while (std::fread(chunk, 1, 8, file_) == 8) {
    std::uint32_t size = le32(chunk + 4);
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      unsigned char format[40] = {};
      if (size < 16 || std::fread(format, 1, std::min<std::uint32_t>(size, 40), file_) !=
                           std::min<std::uint32_t>(size, 40)) {
        problem = "its format chunk is cut short";
        return false;
      }
      // Chunks are padded to an even length: a size of 41 skips the one unread byte and one of
      // padding.
      if (size > 40) std::fseek(file_, static_cast<long>(size - 40 + (size & 1)), SEEK_CUR);
      else if (size & 1) std::fseek(file_, 1, SEEK_CUR);
      std::uint32_t tag = le16(format);
      // The extensible form keeps the real tag at offset 24; a shorter chunk keeps 0xFFFE and is
      // refused below.
      if (tag == format_extensible && size >= 26) tag = le16(format + 24);
      channels_ = le16(format + 2);
      rate_ = le32(format + 4);
      unsigned bits = le16(format + 14);
      // Rounds up to whole bytes: 12 bits take 2, 20 bits take 3.
      bytes_per_sample_ = (bits + 7) / 8;
      floating_ = tag == format_float;
      bool pcm_ok = tag == format_pcm && bits >= 8 && bits <= 32;
      bool float_ok = floating_ && bits == 32;
      if (!pcm_ok && !float_ok) {
        problem = "not PCM or 32-bit floating-point audio";
        return false;
      }
      if (channels_ == 0 || rate_ < 8000 || rate_ > 384000) {
        problem = "no channels, or a sample rate outside 8000-384000";
        return false;
      }
      have_format = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!have_format) {
        problem = "its samples come before their format";
        return false;
      }
      // A trailing part of a frame is not counted: 10 bytes of 16-bit stereo make 2 frames. The
      // format checks keep the divisor above zero.
      frames_ = size / (bytes_per_sample_ * channels_);
      return true;
    } else if (std::fseek(file_, static_cast<long>(std::uint64_t{size} + (size & 1)), SEEK_CUR) != 0) {
      break;
    }
  }
  problem = "it has no samples";
  return false;
}

float WavReader::sample_at(const unsigned char* frame) const {
  if (floating_) {
    std::uint32_t bits = le32(frame);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    // NaN and infinities become silence; clamp alone would let NaN through.
    return std::isfinite(value) ? std::clamp(value, -1.0f, 1.0f) : 0.0f;
  }
  // 8-bit samples are unsigned around 128: 0 gives -1, 128 gives 0.
  if (bytes_per_sample_ == 1) return (frame[0] - 128) / 128.0f;
  // Little-endian two's complement of 2-4 bytes, placed at the top of a 32-bit word.
  std::uint32_t word = 0;
  // The sign lands in bit 31 at every width: the 16-bit bytes 00 40 shift by 16 and 24 to
  // 0x40000000, which gives 0.5.
  for (unsigned i = 0; i < bytes_per_sample_; ++i) word |= std::uint32_t{frame[i]} << (8 * (4 - bytes_per_sample_ + i));
  return static_cast<float>(static_cast<std::int32_t>(word) / 2147483648.0);
}

std::size_t WavReader::read(float* samples, std::size_t count) {
  std::size_t frame_bytes = bytes_per_sample_ * channels_;
  std::vector<unsigned char> bytes(frame_bytes * std::min<std::size_t>(count, 4096));
  std::size_t done = 0;
  while (done < count && frames_read_ < frames_) {
    // Never more than the buffer holds, nor past the data chunk, where other chunks may follow.
    std::size_t want = std::min<std::uint64_t>({count - done, 4096, frames_ - frames_read_});
    std::size_t got = std::fread(bytes.data(), frame_bytes, want, file_);
    for (std::size_t i = 0; i < got; ++i) samples[done + i] = sample_at(&bytes[i * frame_bytes]);
    done += got;
    frames_read_ += got;
    // A file shorter than its header says ends where its bytes end.
    if (got < want) frames_ = frames_read_;
  }
  return done;
}

std::unique_ptr<WavWriter> WavWriter::create(const std::string& path, unsigned rate,
                                             std::string& problem) {
  std::unique_ptr<WavWriter> writer(new WavWriter);
  writer->fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (writer->fd_ < 0 || !write_header(writer->fd_, rate)) {
    // errno is read before the return destroys the writer, whose close may change it.
    problem = path + ": " + std::strerror(errno);
    return nullptr;
  }
  return writer;
}

WavWriter::~WavWriter() {
  if (fd_ >= 0) ::close(fd_);
}

bool WavWriter::write(const float* samples, std::size_t count) {
  // At the size limit count becomes 0, and the call still succeeds.
  count = std::min<std::size_t>(count, (max_data_bytes - data_bytes_) / 2);
  std::vector<unsigned char> bytes(count * 2);
  for (std::size_t i = 0; i < count; ++i) {
    float value = std::clamp(samples[i], -1.0f, 1.0f);
    // 1 gives 32767, -1 gives -32767, and 0.5 rounds to 16384.
    put_le16(&bytes[2 * i], static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(value * 32767))));
  }
  if (!write_all(fd_, bytes.data(), bytes.size())) return false;
  // Counted only once all the bytes are out, so the header never promises unwritten samples.
  data_bytes_ += static_cast<std::uint32_t>(bytes.size());
  // The sizes go to fixed offsets with pwrite, which leaves the file position at the end for the
  // next write.
  return write_sizes(fd_, data_bytes_);
}

}  // namespace pc::wav
