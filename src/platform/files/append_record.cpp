// Records appended to a file that other programs read, a log of contacts: each one reaches
// the file whole, in one write, or not at all.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/files/dos_names.h"
#include "platform/files/regular_files.h"
#include "platform/pc.h"

namespace pc {

namespace {

constexpr std::size_t largest_record = 4096;

int open_for_appending(const char* name) {
  char path[PATH_MAX];
  if (!dos::resolve_name(name, path, sizeof path, true)) return -1;
  return open_regular_file(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC);
}

// A short write (a full disk) would leave half a record for the next one to run into: what
// of it landed at the end of the file is taken off again.
void take_back(int fd, ssize_t wrote) {
  off_t end = lseek(fd, 0, SEEK_CUR);
  struct stat status;
  if (end >= wrote && fstat(fd, &status) == 0 && status.st_size == end) {
    (void)!ftruncate(fd, end - wrote);
  }
}

}  // namespace

bool append_record(const char* name, const char* header, const char* text) {
  if (name == nullptr || header == nullptr || text == nullptr) return false;
  int fd = open_for_appending(name);
  if (fd < 0) return false;
  struct stat status;
  bool ok = fstat(fd, &status) == 0;
  char buffer[largest_record];
  std::size_t length = 0;
  if (ok) {
    std::size_t header_length = status.st_size == 0 ? std::strlen(header) : 0;
    std::size_t text_length = std::strlen(text);
    ok = header_length + text_length <= sizeof buffer;
    if (ok) {
      std::memcpy(buffer, header, header_length);
      std::memcpy(buffer + header_length, text, text_length);
      length = header_length + text_length;
    }
  }
  if (ok) {
    ssize_t wrote;
    do {
      wrote = ::write(fd, buffer, length);
    } while (wrote < 0 && errno == EINTR);
    ok = wrote == static_cast<ssize_t>(length);
    if (!ok && wrote > 0) take_back(fd, wrote);
  }
  ok = ok && fdatasync(fd) == 0;
  ::close(fd);
  return ok;
}

}  // namespace pc
