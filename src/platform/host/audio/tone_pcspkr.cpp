// The PC speaker itself, as Linux offers it: an input device that takes tone events. It
// sounds the moment it is told, so each change is written when the machine makes it.
#include <fcntl.h>
#include <glob.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/audio/tone_outputs.h"
#include "platform/machine/machine.h"

namespace pc::host {

namespace {

// The speaker the emergency stop silences; -1 when none is open.
std::atomic<int> emergency_fd{-1};

// Async-signal-safe.
bool write_tone(int fd, unsigned hz) {
  input_event event{};
  event.type = EV_SND;
  event.code = SND_TONE;
  event.value = static_cast<int>(hz);
  return write(fd, &event, sizeof event) == static_cast<ssize_t>(sizeof event);
}

int open_for_tones(const std::string& path) {
  return open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
}

std::vector<std::string> matching_paths(const char* pattern) {
  std::vector<std::string> paths;
  glob_t found{};
  if (glob(pattern, 0, nullptr, &found) == 0) {
    for (std::size_t i = 0; i < found.gl_pathc; ++i) paths.emplace_back(found.gl_pathv[i]);
  }
  globfree(&found);
  return paths;
}

bool named_pc_speaker(const std::string& path, int& open_error) {
  int fd = open_for_tones(path);
  if (fd < 0) {
    open_error = errno;
    return false;
  }
  char name[64] = {};
  bool speaker =
      ioctl(fd, EVIOCGNAME(sizeof name - 1), name) >= 0 && std::strcmp(name, "PC Speaker") == 0;
  close(fd);
  return speaker;
}

// The speaker's own link by its place on the machine, or else the event device of that name.
std::string find_pc_speaker(std::string& problem) {
  for (const std::string& link : matching_paths("/dev/input/by-path/*-event-spkr")) return link;
  int open_error = 0;
  for (const std::string& path : matching_paths("/dev/input/event*")) {
    if (named_pc_speaker(path, open_error)) return path;
  }
  problem = "no PC speaker among the input devices";
  if (open_error != 0) {
    problem += std::string(" that could be opened (") + std::strerror(open_error) + ")";
  }
  return {};
}

class PcSpeaker final : public ToneOutput {
 public:
  PcSpeaker(int fd, std::string path) : fd_(fd), path_(std::move(path)) { emergency_fd = fd; }
  ~PcSpeaker() override { finish(); }

  void set_tone(unsigned hz, std::uint64_t) override {
    if (fd_ < 0 || write_tone(fd_, hz) || errno == EAGAIN) return;
    std::string notice =
        "PC speaker " + path_ + ": " + std::strerror(errno) + "; AFSK tones are no longer played.";
    close_device();
    post_speaker_notice(notice.c_str());
  }

  void finish() override {
    if (fd_ < 0) return;
    write_tone(fd_, 0);
    close_device();
  }

 private:
  void close_device() {
    emergency_fd = -1;
    close(fd_);
    fd_ = -1;
  }

  int fd_;
  std::string path_;
};

}  // namespace

std::unique_ptr<ToneOutput> open_pc_speaker(const std::string& device, std::string& problem) {
  std::string path = device.empty() ? find_pc_speaker(problem) : device;
  if (path.empty()) return nullptr;
  int fd = open_for_tones(path);
  if (fd < 0) {
    problem = "cannot open " + path + " (" + std::strerror(errno) + ")";
    return nullptr;
  }
  return std::make_unique<PcSpeaker>(fd, path);
}

namespace emergency {
void silence_pc_speaker() {
  int fd = emergency_fd.load();
  if (fd >= 0) write_tone(fd, 0);
}
}  // namespace emergency

}  // namespace pc::host
