// The one WAV layout this program writes: a 44-byte header for 16-bit mono PCM, then the
// samples. Every function here is async-signal-safe, so a signal handler can make a recording
// whole as it stops.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace pc::wav {

constexpr std::uint32_t header_bytes = 44;
// RIFF sizes are 32-bit: a recording stops before its size would overflow.
constexpr std::uint32_t max_data_bytes = 0xFFFF'0000u;

inline void put_le16(unsigned char* at, std::uint16_t value) {
  at[0] = static_cast<unsigned char>(value);
  at[1] = static_cast<unsigned char>(value >> 8);
}

inline void put_le32(unsigned char* at, std::uint32_t value) {
  put_le16(at, static_cast<std::uint16_t>(value));
  put_le16(at + 2, static_cast<std::uint16_t>(value >> 16));
}

[[nodiscard]] inline bool write_all(int fd, const unsigned char* bytes, std::size_t count) {
  while (count > 0) {
    ssize_t written = ::write(fd, bytes, count);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    count -= static_cast<std::size_t>(written);
  }
  return true;
}

// The header of an empty recording; only its two sizes change as samples follow.
[[nodiscard]] inline bool write_header(int fd, std::uint32_t rate) {
  unsigned char header[header_bytes];
  std::memcpy(header, "RIFF\0\0\0\0WAVEfmt ", 16);
  put_le32(header + 4, header_bytes - 8);
  put_le32(header + 16, 16);        // format chunk size
  put_le16(header + 20, 1);         // PCM
  put_le16(header + 22, 1);         // mono
  put_le32(header + 24, rate);
  put_le32(header + 28, rate * 2);  // bytes per second
  put_le16(header + 32, 2);         // bytes per frame
  put_le16(header + 34, 16);        // bits per sample
  std::memcpy(header + 36, "data", 4);
  put_le32(header + 40, 0);
  return write_all(fd, header, header_bytes);
}

inline bool write_sizes(int fd, std::uint32_t data_bytes) {
  unsigned char riff_size[4];
  unsigned char data_size[4];
  put_le32(riff_size, header_bytes - 8 + data_bytes);
  put_le32(data_size, data_bytes);
  return pwrite(fd, riff_size, 4, 4) == 4 && pwrite(fd, data_size, 4, 40) == 4;
}

}  // namespace pc::wav
