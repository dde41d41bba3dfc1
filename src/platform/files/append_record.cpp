// Records appended to a file that other programs read, a log of contacts: each one reaches
// the file whole, in one write, or not at all.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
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
// Another copy holds the lock only for one write and its sync; a lock held longer than this
// (another program sitting on the file) fails the record, which the next try writes.
constexpr int lock_tries = 200;
constexpr long lock_wait_ns = 10'000'000;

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

// Two copies of the program logging into one file: the lock spans the look at the file's
// size, which decides on the header, and the write, so a new file gets one header and two
// records never interleave. A file system without locks is written as before.
bool lock_file(int fd) {
  for (int tries = 0; tries < lock_tries; ++tries) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOSYS) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    timespec wait{0, lock_wait_ns};
    nanosleep(&wait, nullptr);
  }
  return false;
}

}  // namespace

bool append_record(const char* name, const char* header, const char* text) {
  if (name == nullptr || header == nullptr || text == nullptr) return false;
  int fd = open_for_appending(name);
  if (fd < 0) return false;
  struct stat status;
  bool ok = lock_file(fd) && fstat(fd, &status) == 0;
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
  ::close(fd);  // and with it the lock
  return ok;
}

}  // namespace pc
