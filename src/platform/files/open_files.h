// The text files that are open, as a whole: for the host's signal handlers and for power-on.
#pragma once

namespace pc {

// Async-signal-safe: what was written to open text files (a log being captured) goes to the
// kernel, so a kill loses nothing already written.
void flush_files_from_signal();
// Closes every open text file without writing what waits in its buffer, as a machine that is
// switched on again has no file open.
void close_all_files();

}  // namespace pc
