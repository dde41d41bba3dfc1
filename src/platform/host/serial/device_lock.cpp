#include "platform/host/serial/device_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "platform/host/serial/serial_line.h"

namespace pc::host {

namespace {

constexpr std::size_t longest_name = 200;

bool is_directory(const std::string& path) {
  struct stat info {};
  return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The key with every byte that is not plainly a file name's written as %XX, so that no two
// keys share a file; a very long one is cut and told apart by its hash.
std::string file_name(const std::string& key) {
  std::string name = "morvanti-";
  for (unsigned char c : key) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == '.' || c == '-' || c == '_' || c == ',';
    if (plain) {
      name += static_cast<char>(c);
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      name += escaped;
    }
  }
  if (name.size() > longest_name) {
    name.resize(longest_name);
    name += "-" + std::to_string(std::hash<std::string>{}(key));
  }
  return name + ".lock";
}

long read_holder(int fd) {
  char text[24] = {};
  ssize_t n = pread(fd, text, sizeof text - 1, 0);
  if (n <= 0) return 0;
  long pid = std::strtol(text, nullptr, 10);
  return pid > 0 ? pid : 0;
}

void write_owner(int fd) {
  char text[24];
  int length = std::snprintf(text, sizeof text, "%ld\n", static_cast<long>(getpid()));
  if (ftruncate(fd, 0) == 0) (void)!pwrite(fd, text, static_cast<std::size_t>(length), 0);
}

// The file is removed as the lock is let go, so none is left behind. One opened just before
// that removal is locked to no avail: the lock holds only while the path is still that file.
bool still_at(int fd, const std::string& path) {
  struct stat opened {};
  struct stat named {};
  return fstat(fd, &opened) == 0 && stat(path.c_str(), &named) == 0 &&
         opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

}  // namespace

std::string lock_directory() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && is_directory(runtime)) return runtime;
  std::string own = "/run/user/" + std::to_string(getuid());
  return is_directory(own) ? own : "/tmp";
}

std::unique_ptr<DeviceLock> DeviceLock::take(const std::string& key, long& holder) {
  holder = 0;
  std::string path = lock_directory() + "/" + file_name(key);
  for (int attempt = 0; attempt < 5; ++attempt) {
    // Never through a link: in /tmp another user could have put one there.
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) break;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      bool held = errno == EWOULDBLOCK;
      if (held) holder = read_holder(fd);
      close(fd);
      if (held) return nullptr;
      break;
    }
    if (still_at(fd, path)) {
      write_owner(fd);
      return std::unique_ptr<DeviceLock>(new DeviceLock(fd, path));
    }
    close(fd);
  }
  return std::unique_ptr<DeviceLock>(new DeviceLock(-1, ""));
}

DeviceLock::~DeviceLock() {
  if (fd_ < 0) return;
  unlink(path_.c_str());
  close(fd_);
}

std::string in_use_by(long holder) {
  std::string text = SerialLine::in_use;
  if (holder > 0) text += " (PID " + std::to_string(holder) + ")";
  return text;
}

}  // namespace pc::host
