// DOS file-name rules on a Linux file system: wildcard matching of a name against a DOS
// pattern, case-insensitive lookup of an existing path, and a heap-free directory reader.
// Used by dos_files.cpp; the matching is pure and the lookup only reads directories.
#pragma once

#include <cstddef>

namespace pc::dos {

// ASCII letters compare without case; every other byte must be equal.
bool same_name(const char* a, const char* b);

// DOS wildcard match of one name (no directory part), case-insensitive. Both are split at
// their last dot into name and extension parts (no dot: empty extension). In each part "*"
// matches the rest of the part (pattern characters after it are ignored, as in DOS) and "?"
// one character, or none while only "?"s (and perhaps a final "*") are left in the pattern
// part. A pattern without a dot matches only names without an extension, except that "*"
// (like "*.*") matches every name. An empty pattern matches nothing.
bool matches_pattern(const char* pattern, const char* name);

// Finds the host path that a DOS program means by name: the name itself when it exists,
// otherwise each component looked up case-insensitively in its directory (the exact
// spelling first, then the case-insensitive match that sorts first byte-wise; a component
// that is followed by more must be a directory). When allow_missing_last is set, a last
// component with no match is kept as given (for creating). Repeated slashes collapse; a
// trailing slash stays. Writes the path to out and returns true, or false when it cannot be
// found or does not fit out_size.
bool resolve_name(const char* name, char* out, std::size_t out_size, bool allow_missing_last);

// Reads a directory's entries in the kernel's order (as readdir gives them) into a buffer of
// its own, without the heap.
class DirectoryReader {
 public:
  explicit DirectoryReader(const char* path);  // "" means the current directory
  ~DirectoryReader();
  DirectoryReader(const DirectoryReader&) = delete;
  DirectoryReader& operator=(const DirectoryReader&) = delete;

  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // The next entry's name (including "." and ".."), or nullptr at the end or on an error.
  const char* next();
  // The entry's d_type (DT_REG, DT_DIR, DT_LNK, DT_UNKNOWN, ...) for the last next().
  unsigned char type() const { return type_; }

 private:
  int fd_ = -1;
  long length_ = 0;
  long offset_ = 0;
  unsigned char type_ = 0;
  alignas(8) char buffer_[4096];
};

}  // namespace pc::dos
