// What the fuzz targets share: putting the terminal's tables back between runs, writing an
// input into the station's directory, the size of the station's records, and failing loudly.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "rtty/rtty.h"
#include "support/station.h"

namespace fuzz {

// The settings and QSO tables as they stood at one moment.
struct Tables {
  configentry config[configentries];
  inforecord info[inforecords];

  void keep() {
    std::memcpy(config, ::config, sizeof config);
    std::memcpy(info, ::info, sizeof info);
  }
  void restore() const {
    std::memcpy(::config, config, sizeof config);
    std::memcpy(::info, info, sizeof info);
  }
};

// A broken invariant ends the run as a finding.
inline void require(bool ok, const char* target, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "%s invariant broken: %s\n", target, what);
  std::abort();
}

inline void write_file(const char* name, const std::uint8_t* data, std::size_t size,
                       const char* target) {
  int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  require(fd >= 0, target, "the input file cannot be written");
  for (std::size_t done = 0; done < size;) {
    ssize_t n = ::write(fd, data + done, size - done);
    require(n > 0, target, "the input file cannot be written");
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

// Everything the station's lines and speaker have recorded; a fresh station now and then keeps
// the records from growing without end.
inline std::size_t recorded(test::Station& station) {
  std::size_t records = station.speaker().changes().size();
  for (int com = 0; com < comports; ++com) {
    records += station.line(com).configurations().size() +
               station.line(com).modem_changes().size() + station.line(com).sent().size();
  }
  return records;
}

}  // namespace fuzz
