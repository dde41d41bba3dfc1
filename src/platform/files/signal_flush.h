// What the host's signal handlers need of the open text files.
#pragma once

namespace pc {

// Async-signal-safe: what was written to open text files (a log being captured) goes to the
// kernel, so a kill loses nothing already written.
void flush_files_from_signal();

}  // namespace pc
