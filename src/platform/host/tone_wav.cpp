// The WAV recording of the speaker: what a sound card would have played, sample for sample,
// from the first tone on. The file is valid at every moment a signal could end the program.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "platform/host/tone_outputs.h"
#include "platform/machine/machine.h"

namespace pc::host {

namespace {

constexpr std::uint32_t header_bytes = 44;
// RIFF sizes are 32-bit: the recording stops before its chunk size would overflow.
constexpr std::uint32_t max_data_bytes = 0xFFFF'0000u;
constexpr std::uint32_t bytes_per_second = tone_sample_rate * 2;
constexpr std::size_t chunk_samples = 4096;

// The recording the emergency stop finalises; -1 when none is open.
std::atomic<int> emergency_fd{-1};
std::atomic<std::uint32_t> emergency_data_bytes{0};
static_assert(std::atomic<int>::is_always_lock_free &&
              std::atomic<std::uint32_t>::is_always_lock_free);

void put_le16(unsigned char* at, std::uint16_t value) {
  at[0] = static_cast<unsigned char>(value);
  at[1] = static_cast<unsigned char>(value >> 8);
}

void put_le32(unsigned char* at, std::uint32_t value) {
  put_le16(at, static_cast<std::uint16_t>(value));
  put_le16(at + 2, static_cast<std::uint16_t>(value >> 16));
}

// Only the two size fields change once the file exists; async-signal-safe.
bool write_sizes(int fd, std::uint32_t data_bytes) {
  unsigned char riff_size[4];
  unsigned char data_size[4];
  put_le32(riff_size, header_bytes - 8 + data_bytes);
  put_le32(data_size, data_bytes);
  return pwrite(fd, riff_size, 4, 4) == 4 && pwrite(fd, data_size, 4, 40) == 4;
}

bool write_all(int fd, const unsigned char* bytes, std::size_t count) {
  while (count > 0) {
    ssize_t written = write(fd, bytes, count);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    count -= static_cast<std::size_t>(written);
  }
  return true;
}

bool write_header(int fd) {
  unsigned char header[header_bytes];
  std::memcpy(header, "RIFF\0\0\0\0WAVEfmt ", 16);
  put_le32(header + 4, header_bytes - 8);
  put_le32(header + 16, 16);  // format chunk size
  put_le16(header + 20, 1);   // PCM
  put_le16(header + 22, 1);   // mono
  put_le32(header + 24, tone_sample_rate);
  put_le32(header + 28, bytes_per_second);
  put_le16(header + 32, 2);   // bytes per frame
  put_le16(header + 34, 16);  // bits per sample
  std::memcpy(header + 36, "data", 4);
  put_le32(header + 40, 0);
  // Written, not put, so that the samples follow it.
  return write_all(fd, header, header_bytes);
}

class WavOutput final : public ToneOutput {
 public:
  WavOutput(int fd, std::string path, double level)
      : fd_(fd), path_(std::move(path)), renderer_(level) {
    emergency_data_bytes = 0;
    emergency_fd = fd;
  }
  ~WavOutput() override { finish(); }

  void set_tone(unsigned hz, std::uint64_t at_us) override {
    if (fd_ < 0) return;
    if (!started_) {
      if (hz == 0) return;  // the silence before the first tone is not recorded
      started_ = true;
      first_us_ = at_us;
    } else {
      render_until(samples_for_us(static_cast<std::int64_t>(at_us - first_us_)));
    }
    renderer_.change(hz);
  }

  void finish() override {
    if (fd_ < 0) return;
    // A tone still sounding fades out, and so does the last one stopped.
    renderer_.change(0);
    while (fd_ >= 0 && !renderer_.quiet()) render_until(rendered_ + 1);
    if (fd_ < 0) return;
    write_sizes(fd_, data_bytes_);
    close_file();
  }

 private:
  void render_until(std::int64_t sample) {
    std::int16_t samples[chunk_samples];
    while (fd_ >= 0 && rendered_ < sample) {
      std::size_t count = static_cast<std::size_t>(
          std::min<std::int64_t>(sample - rendered_, std::int64_t{chunk_samples}));
      renderer_.render(samples, count);
      rendered_ += static_cast<std::int64_t>(count);
      store(samples, count);
    }
  }

  void store(const std::int16_t* samples, std::size_t count) {
    if (data_bytes_ + 2 * count > max_data_bytes) {
      stop("the recording has reached its largest size");
      return;
    }
    unsigned char bytes[2 * chunk_samples];
    for (std::size_t i = 0; i < count; ++i) {
      put_le16(bytes + 2 * i, static_cast<std::uint16_t>(samples[i]));
    }
    if (!write_all(fd_, bytes, 2 * count)) {
      stop(std::strerror(errno));
      return;
    }
    data_bytes_ += static_cast<std::uint32_t>(2 * count);
    emergency_data_bytes = data_bytes_;
    // A program killed outright still leaves a file whose header covers all but the last second.
    if (data_bytes_ - sized_bytes_ >= bytes_per_second && write_sizes(fd_, data_bytes_)) {
      sized_bytes_ = data_bytes_;
    }
  }

  void stop(const char* reason) {
    write_sizes(fd_, data_bytes_);
    close_file();
    std::string notice = "Recording " + path_ + " stopped: " + reason + ".";
    post_notice(notice.c_str());
  }

  void close_file() {
    // Taken from the emergency stop first, so that it never writes to a closed descriptor.
    emergency_fd = -1;
    close(fd_);
    fd_ = -1;
  }

  int fd_;
  std::string path_;
  ToneRenderer renderer_;
  bool started_ = false;
  std::uint64_t first_us_ = 0;
  std::int64_t rendered_ = 0;
  std::uint32_t data_bytes_ = 0;
  std::uint32_t sized_bytes_ = 0;
};

}  // namespace

std::unique_ptr<ToneOutput> open_wav_output(const std::string& path, double level,
                                            std::string& reason) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    reason = std::string("cannot create the file (") + std::strerror(errno) + ")";
    return nullptr;
  }
  if (!write_header(fd)) {
    reason = std::string("cannot write the file (") + std::strerror(errno) + ")";
    close(fd);
    return nullptr;
  }
  return std::make_unique<WavOutput>(fd, path, level);
}

namespace emergency {
void finalise_wav() {
  int fd = emergency_fd.load();
  if (fd >= 0) write_sizes(fd, emergency_data_bytes.load());
}
}  // namespace emergency

}  // namespace pc::host
