// The WAV recording of the speaker: what a sound card would have played, sample for sample,
// from the first tone on. The file is valid at every moment a signal could end the program.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "platform/host/audio/tone_outputs.h"
#include "platform/machine/machine.h"
#include "platform/wav/wav_format.h"

namespace pc::host {

namespace {

using wav::max_data_bytes;
using wav::put_le16;
using wav::write_all;
using wav::write_sizes;
constexpr std::uint32_t bytes_per_second = tone_sample_rate * 2;
constexpr std::size_t chunk_samples = 4096;

// The recording the emergency stop finalises; -1 when none is open.
std::atomic<int> emergency_fd{-1};
std::atomic<std::uint32_t> emergency_data_bytes{0};
static_assert(std::atomic<int>::is_always_lock_free &&
              std::atomic<std::uint32_t>::is_always_lock_free);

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
    post_speaker_notice(recording_stopped_notice(path_, reason).c_str());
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
                                            std::string& problem) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    problem = std::string("cannot create the file (") + std::strerror(errno) + ")";
    return nullptr;
  }
  if (!wav::write_header(fd, tone_sample_rate)) {
    problem = std::string("cannot write the file (") + std::strerror(errno) + ")";
    close(fd);
    return nullptr;
  }
  return std::make_unique<WavOutput>(fd, path, level);
}

namespace emergency {
// The header is made to cover what the file holds: a signal that comes between a write of
// samples and their count would otherwise leave the last ones outside it.
void finalise_wav() {
  int fd = emergency_fd.load();
  if (fd < 0) return;
  std::uint32_t data_bytes = emergency_data_bytes.load();
  struct stat file {};
  if (fstat(fd, &file) == 0 && file.st_size >= off_t{wav::header_bytes}) {
    const auto held = static_cast<std::uint64_t>(file.st_size - off_t{wav::header_bytes});
    data_bytes = static_cast<std::uint32_t>(std::min<std::uint64_t>(held, max_data_bytes) & ~1ull);
  }
  write_sizes(fd, data_bytes);
}
}  // namespace emergency

}  // namespace pc::host
