// Opening the files of the program on the host: regular files only.
#pragma once

namespace pc {

// The descriptor of the regular file at the host path, opened with the flags (0666 when it
// is created) without ever waiting; -1 with errno EISDIR for a directory and ENOENT for any
// other kind of file, which is not even opened, and then not_regular set.
int open_regular_file(const char* path, int flags, bool& not_regular);
int open_regular_file(const char* path, int flags);

}  // namespace pc
