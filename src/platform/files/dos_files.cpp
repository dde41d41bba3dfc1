// DOS text-mode files and wildcard directory search on the Linux file system. Files come
// from a fixed pool, each with its own buffer over a file descriptor; nothing uses the heap.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <climits>

#include "platform/files/dos_names.h"
#include "platform/files/regular_files.h"
#include "platform/files/open_files.h"
#include "platform/pc.h"

namespace pc {

struct TextFile {
  bool in_use = false;
  bool writing = false;
  bool ended = false;   // reading: end of file, 0x1A or an error seen; nothing more is read
  bool failed = false;  // a read or write failed; writes are refused from then on
  int fd = -1;
  std::size_t start = 0;  // reading: next byte in buffer
  std::size_t end = 0;    // bytes in buffer (reading: read; writing: waiting to be written)
  unsigned char buffer[4096];
};

namespace {

constexpr int pool_size = 8;
TextFile pool[pool_size];

bool valid(const TextFile* file) {
  for (const TextFile& slot : pool) {
    if (&slot == file) return slot.in_use;
  }
  return false;
}

// The file whose buffer is being written out right now: a signal that lands meanwhile must
// not write the same bytes a second time.
TextFile* volatile writing_out = nullptr;

// Writes all waiting bytes to the kernel; on failure the file is marked failed for good.
bool write_out(TextFile* file) {
  struct Mark {
    explicit Mark(TextFile* f) { writing_out = f; }
    ~Mark() { writing_out = nullptr; }
  } mark(file);
  std::size_t done = 0;
  while (done < file->end) {
    const ssize_t wrote = ::write(file->fd, file->buffer + done, file->end - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      if (wrote == 0) errno = EIO;
      file->failed = true;
      file->end = 0;
      return false;
    }
    done += static_cast<std::size_t>(wrote);
  }
  file->end = 0;
  return true;
}

bool put_byte(TextFile* file, unsigned char byte) {
  if (file->end == sizeof file->buffer && !write_out(file)) return false;
  file->buffer[file->end++] = byte;
  return true;
}

bool put(TextFile* file, int code) {
  if (!valid(file) || !file->writing || file->failed) return false;
  const auto byte = static_cast<unsigned char>(code);
  if (byte == '\n' && !put_byte(file, '\r')) return false;
  return put_byte(file, byte);
}

// The next byte of a file read in text mode (CR already dropped), or -1 at its end.
int get_byte(TextFile* file) {
  while (!file->ended) {
    if (file->start == file->end) {
      const ssize_t got = ::read(file->fd, file->buffer, sizeof file->buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        if (got < 0) file->failed = true;
        file->ended = true;
        break;
      }
      file->start = 0;
      file->end = static_cast<std::size_t>(got);
    }
    const unsigned char byte = file->buffer[file->start++];
    if (byte == 0x1A) {
      file->ended = true;
      break;
    }
    if (byte != '\r') return byte;
  }
  return -1;
}

int not_a_regular_file(const struct stat& status, bool& not_regular) {
  not_regular = true;
  errno = S_ISDIR(status.st_mode) ? EISDIR : ENOENT;
  return -1;
}

}  // namespace

// Only a regular file is a file of the program's: a directory, a FIFO, a device or a socket
// is treated as missing. It is not even opened, as opening some devices does something (a
// serial port raises its modem lines), and a FIFO without a writer would keep the open waiting.
int open_regular_file(const char* path, int flags, bool& not_regular) {
  not_regular = false;
  struct stat status;
  if (stat(path, &status) == 0 && !S_ISREG(status.st_mode)) {
    return not_a_regular_file(status, not_regular);
  }
  int fd;
  do {
    // Without waiting, should the name have been swapped for a FIFO meanwhile.
    fd = ::open(path, flags | O_NONBLOCK | O_NOCTTY, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    return not_a_regular_file(status, not_regular);
  }
  return fd;
}

int open_regular_file(const char* path, int flags) {
  bool not_regular;
  return open_regular_file(path, flags, not_regular);
}

TextFile* open_text(const char* name, const char* mode) {
  if (name == nullptr || mode == nullptr) return nullptr;
  // "t" may follow the letter, as DOS programs like to say so; nothing else is accepted.
  if (mode[0] == '\0' || !(mode[1] == '\0' || (mode[1] == 't' && mode[2] == '\0'))) {
    errno = EINVAL;
    return nullptr;
  }
  int flags = O_CLOEXEC;
  switch (mode[0]) {
    case 'r': flags |= O_RDONLY; break;
    case 'w': flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
    case 'a': flags |= O_WRONLY | O_CREAT | O_APPEND; break;
    case 'x': flags |= O_WRONLY | O_CREAT | O_EXCL; break;
    default: errno = EINVAL; return nullptr;
  }
  const bool writing = mode[0] != 'r';

  TextFile* file = nullptr;
  for (TextFile& slot : pool) {
    if (!slot.in_use) {
      file = &slot;
      break;
    }
  }
  if (file == nullptr) {
    errno = EMFILE;
    return nullptr;
  }

  char path[PATH_MAX];
  if (!dos::resolve_name(name, path, sizeof path, writing)) {
    if (errno == 0) errno = ENOENT;
    return nullptr;
  }
  int fd = open_regular_file(path, flags);
  if (fd < 0) return nullptr;

  file->in_use = true;
  file->writing = writing;
  file->ended = false;
  file->failed = false;
  file->fd = fd;
  file->start = 0;
  file->end = 0;
  return file;
}

char* read_line(char* buffer, int size, TextFile* file) {
  if (buffer == nullptr || size < 2 || !valid(file) || file->writing) return nullptr;
  int count = 0;
  while (count < size - 1) {
    const int byte = get_byte(file);
    if (byte < 0) break;
    buffer[count++] = static_cast<char>(byte);
    if (byte == '\n') break;
  }
  buffer[count] = '\0';
  if (file->failed || count == 0) return nullptr;
  return buffer;
}

bool write_char(int code, TextFile* file) { return put(file, code); }

bool write_text(const char* text, TextFile* file) {
  if (text == nullptr || !valid(file) || !file->writing || file->failed) return false;
  for (; *text != '\0'; ++text) {
    if (!put(file, static_cast<unsigned char>(*text))) return false;
  }
  return true;
}

void flush_files_from_signal() {
  int saved = errno;
  for (TextFile& slot : pool) {
    if (!slot.in_use || !slot.writing || slot.failed || &slot == writing_out) continue;
    std::size_t done = 0;
    while (done < slot.end) {
      ssize_t wrote = ::write(slot.fd, slot.buffer + done, slot.end - done);
      if (wrote <= 0) break;
      done += static_cast<std::size_t>(wrote);
    }
    slot.end = 0;
  }
  errno = saved;
}

bool flush_text(TextFile* file) {
  if (!valid(file)) return false;
  if (!file->writing) return !file->failed;
  if (file->failed) return false;
  return write_out(file);
}

bool close_text(TextFile* file) {
  if (!valid(file)) return false;
  bool ok = !file->failed;
  if (file->writing && ok) ok = write_out(file);
  if (::close(file->fd) != 0 && errno != EINTR) ok = false;
  file->in_use = false;
  file->fd = -1;
  return ok;
}

void close_all_files() {
  for (TextFile& slot : pool) {
    if (slot.in_use) ::close(slot.fd);
    slot = TextFile{};
  }
}

// ---- directory search ---------------------------------------------------------------------

namespace {

// Splits a stored pattern into its directory ("" for the current one) and its last component.
void split_pattern(const char* pattern, char* directory, const char*& last) {
  const char* slash = std::strrchr(pattern, '/');
  if (slash == nullptr) {
    directory[0] = '\0';
    last = pattern;
    return;
  }
  std::size_t length = static_cast<std::size_t>(slash - pattern);
  if (length == 0) length = 1;  // the root
  std::memcpy(directory, pattern, length);
  directory[length] = '\0';
  last = slash + 1;
}

bool is_regular_file(const dos::DirectoryReader& reader, const char* entry) {
  const unsigned char type = reader.type();
  if (type == DT_REG) return true;
  if (type != DT_LNK && type != DT_UNKNOWN) return false;
  struct stat status;
  return fstatat(reader.fd(), entry, &status, 0) == 0 && S_ISREG(status.st_mode);
}

}  // namespace

bool find_first(const char* pattern, FileSearch& search) {
  search.name[0] = '\0';
  search.pattern[0] = '\0';
  search.position = 0;
  if (pattern == nullptr) return false;
  const std::size_t length = std::strlen(pattern);
  if (length == 0 || length >= sizeof search.pattern) return false;

  // The directory part is resolved once, case-insensitively; the resolved form is no longer.
  char directory[sizeof search.pattern];
  const char* last;
  split_pattern(pattern, directory, last);
  if (directory[0] != '\0') {
    char resolved[sizeof search.pattern];
    if (!dos::resolve_name(directory, resolved, sizeof resolved, false)) return false;
    const std::size_t directory_length = std::strlen(resolved);
    const std::size_t last_length = std::strlen(last);
    const bool separator = resolved[directory_length - 1] != '/';
    if (directory_length + separator + last_length >= sizeof search.pattern) return false;
    std::memcpy(search.pattern, resolved, directory_length);
    if (separator) search.pattern[directory_length] = '/';
    std::memcpy(search.pattern + directory_length + separator, last, last_length + 1);
  } else {
    std::memcpy(search.pattern, pattern, length + 1);
  }
  return find_next(search);
}

bool find_next(FileSearch& search) {
  search.name[0] = '\0';
  if (search.pattern[0] == '\0' || search.position < 0) return false;
  char directory[sizeof search.pattern];
  const char* last;
  split_pattern(search.pattern, directory, last);
  if (last[0] == '\0') return false;

  dos::DirectoryReader reader(directory);
  if (!reader.is_open()) return false;
  long index = 0;
  while (const char* entry = reader.next()) {
    if (index++ < search.position) continue;
    search.position = index;
    if (std::strlen(entry) >= sizeof search.name) continue;
    if (!dos::matches_pattern(last, entry) || !is_regular_file(reader, entry)) continue;
    std::strcpy(search.name, entry);
    return true;
  }
  return false;
}

}  // namespace pc
