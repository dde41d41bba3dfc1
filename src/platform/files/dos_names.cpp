/*
 * Applies DOS naming habits to a case-sensitive file system. Pattern matching cuts pattern and
 * name into two parts each and compares them pairwise, touching no files. Path resolution tries
 * the path as given, then rebuilds it in the caller's buffer from left to right, so each directory
 * scanned is already spelled as it is on disk. The scan goes through a reader that walks raw
 * kernel records in its own buffer, and both sides share one ASCII-only case folding.
 */
#include "platform/files/dos_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>

namespace pc::dos {

namespace {

constexpr std::size_t max_component = 255;

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// One part (name or extension) of a DOS pattern against the same part of a name.
bool match_part(const char* pattern, std::size_t pattern_length, const char* name,
                std::size_t name_length) {
  // n counts the name characters consumed. Without a "*" the two parts advance in step, so "AB"
  // against "abc" leaves the loop with n at 2 of 3 and fails.
  std::size_t n = 0;
  for (std::size_t p = 0; p < pattern_length; ++p) {
    const char c = pattern[p];
    if (c == '*') return true;
    if (n == name_length) {
      // The name part is used up: what is left may only be "?"s, perhaps ending in "*".
      for (; p < pattern_length; ++p) {
        if (pattern[p] == '*') return true;
        if (pattern[p] != '?') return false;
      }
      return true;
    }
    if (c != '?' && lower(c) != lower(name[n])) return false;
    ++n;
  }
  return n == name_length;
}

// Splits at the last dot: the part before it and the part after it (empty without a dot).
void split(const char* text, std::size_t& base_length, const char*& extension,
           std::size_t& extension_length) {
  const std::size_t length = std::strlen(text);
  const char* dot = std::strrchr(text, '.');
  if (dot == nullptr) {
    base_length = length;
    extension = text + length;
    extension_length = 0;
  } else {
    base_length = static_cast<std::size_t>(dot - text);
    extension = dot + 1;
    extension_length = length - base_length - 1;
  }
}

bool is_directory_entry(const DirectoryReader& reader, const char* entry) {
  const unsigned char type = reader.type();
  if (type == DT_DIR) return true;
  // A link or an entry of unknown type needs a stat. Flags 0 make it follow links, so a link to a
  // directory counts and a dangling one does not.
  if (type != DT_LNK && type != DT_UNKNOWN) return false;
  struct stat status;
  return fstatat(reader.fd(), entry, &status, 0) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

bool same_name(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    if (lower(*a) != lower(*b)) return false;
  }
  // True only if both strings ended together, so equal names have equal lengths; resolve_name
  // sizes its copies by this.
  return *a == *b;
}

bool matches_pattern(const char* pattern, const char* name) {
  if (pattern[0] == '\0') return false;
  if (std::strcmp(pattern, "*") == 0) return true;
  std::size_t pattern_base, pattern_extension_length, name_base, name_extension_length;
  const char* pattern_extension;
  const char* name_extension;
  split(pattern, pattern_base, pattern_extension, pattern_extension_length);
  split(name, name_base, name_extension, name_extension_length);
  return match_part(pattern, pattern_base, name, name_base) &&
         match_part(pattern_extension, pattern_extension_length, name_extension,
                    name_extension_length);
}

bool resolve_name(const char* name, char* out, std::size_t out_size, bool allow_missing_last) {
  if (name == nullptr || name[0] == '\0' || out == nullptr) return false;
  const std::size_t length = std::strlen(name);
  if (length >= out_size) return false;
  struct stat status;
  // Links are not followed, so a dangling link counts as existing and its path is returned
  // unchanged.
  if (fstatat(AT_FDCWD, name, &status, AT_SYMLINK_NOFOLLOW) == 0) {
    std::memcpy(out, name, length + 1);
    return true;
  }

  // A case-insensitive match has the same length as its name, so the path built here is
  // never longer than the name (repeated slashes only shorten it).
  std::size_t used = 0;
  if (name[0] == '/') out[used++] = '/';
  out[used] = '\0';
  const char* cursor = name;
  while (true) {
    while (*cursor == '/') ++cursor;
    if (*cursor == '\0') break;
    const char* end = std::strchr(cursor, '/');
    if (end == nullptr) end = cursor + std::strlen(cursor);
    const std::size_t component_length = static_cast<std::size_t>(end - cursor);
    const char* rest = end;
    while (*rest == '/') ++rest;
    const bool last = *rest == '\0';
    if (component_length > max_component) return false;
    char component[max_component + 1];
    std::memcpy(component, cursor, component_length);
    component[component_length] = '\0';
    cursor = end;

    // With "/data" in out, used is 5 and "log" starts at 6; directly after the root slash, or at
    // the start of a relative path, no separator is added.
    const bool needs_separator = used > 0 && out[used - 1] != '/';
    const std::size_t start = used + (needs_separator ? 1 : 0);
    // Keeps one byte for the terminator.
    if (start + component_length >= out_size) return false;

    // The exact spelling, when there is such an entry.
    if (needs_separator) out[used] = '/';
    std::memcpy(out + start, component, component_length + 1);
    const bool exact = std::strcmp(component, ".") == 0 || std::strcmp(component, "..") == 0 ||
                       fstatat(AT_FDCWD, out, &status, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exact) {
      out[used] = '\0';  // the directory searched so far
      char best[max_component + 1];
      bool found = false;
      {
        DirectoryReader reader(out);
        while (const char* entry = reader.next()) {
          if (!same_name(entry, component)) continue;
          if (!last && !is_directory_entry(reader, entry)) continue;
          // Directory order is arbitrary, so keeping the smallest spelling makes the result
          // repeatable: "README" wins over "Readme" because "E" sorts before "e".
          if (found && std::strcmp(entry, best) >= 0) continue;
          std::strcpy(best, entry);  // same length as component
          found = true;
        }
      }
      if (!found && !(last && allow_missing_last)) return false;
      // Puts back the slash that the terminator replaced for the scan.
      if (needs_separator) out[used] = '/';
      std::memcpy(out + start, found ? best : component, component_length + 1);
    }
    used = start + component_length;
  }
  // There is room for this slash: the rebuilt path lacks one the name had, and the name fits
  // out_size.
  if (name[length - 1] == '/' && used > 0 && out[used - 1] != '/') {
    out[used++] = '/';
    out[used] = '\0';
  }
  return true;
}

DirectoryReader::DirectoryReader(const char* path) {
  // On failure fd_ is negative and next() yields nothing, so an unreadable directory looks like
  // one without a match.
  fd_ = open(path[0] == '\0' ? "." : path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

DirectoryReader::~DirectoryReader() {
  if (fd_ >= 0) close(fd_);
}

const char* DirectoryReader::next() {
  if (fd_ < 0) return nullptr;
  if (offset_ >= length_) {
    const ssize_t got = getdents64(fd_, buffer_, sizeof buffer_);
    if (got <= 0) {
      length_ = offset_ = 0;
      return nullptr;
    }
    length_ = got;
    offset_ = 0;
  }
  char* record = buffer_ + offset_;
  unsigned short record_length;
  std::memcpy(&record_length, record + offsetof(struct dirent64, d_reclen), sizeof record_length);
  std::memcpy(&type_, record + offsetof(struct dirent64, d_type), sizeof type_);
  offset_ += record_length;
  // The name points into buffer_, and a later next() may refill that, so callers must copy what
  // they keep.
  return record + offsetof(struct dirent64, d_name);
}

}  // namespace pc::dos
