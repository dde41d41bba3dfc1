// A UART's line on a host serial device or a pseudo-terminal. The transmitter is keyed by DTR,
// so every way this line can end (close, kill, unplug) leaves DTR dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/machine/line.h"

namespace pc::host {

enum class HostParity { none, odd, even, mark, space };

// The framing the host device is given for what the program wrote to the UART.
struct HostLineSettings {
  unsigned speed;       // bits per second
  unsigned data_bits;   // 5-8
  bool two_stop_bits;   // 1.5 stop bits when the character has 5 data bits
  HostParity parity;
  bool operator==(const HostLineSettings&) const = default;
};

// The UART's rate rounded to the nearest bit per second.
HostLineSettings host_settings(const LineSettings& settings);

class SerialLine final : public pc::Line {
 public:
  // nullptr with an operator-readable reason when the path is no usable serial device, or
  // `in_use` when another program has it. The line is this program's alone (flock and the
  // driver's exclusive mode) and starts raw, with DTR and RTS dropped; the settings it had are
  // given back when it closes.
  static std::unique_ptr<SerialLine> open(const char* path, std::string& problem);
  static constexpr const char* in_use = "in use by another program";
  ~SerialLine() override;
  SerialLine(const SerialLine&) = delete;
  SerialLine& operator=(const SerialLine&) = delete;

  void send(std::uint8_t character) override;
  void configure(const LineSettings& settings) override;
  void set_modem_lines(bool dtr, bool rts) override;
  bool receive(std::uint8_t& character) override;
  int wait_descriptor() const override { return fd_; }
  bool present() const override { return fd_ >= 0; }

  // False on a pseudo-terminal, which has no DTR or RTS.
  bool has_modem_lines() const { return modem_lines_; }

 private:
  SerialLine(int fd, int slot);
  void close_device();
  void apply_modem_lines();
  bool fill_buffer();
  void lose_device();

  int fd_;
  int slot_;  // where the settings it was found with are kept
  bool modem_lines_ = true;
  bool dtr_ = false;
  bool rts_ = false;
  bool break_on_ = false;
  bool configured_ = false;
  HostLineSettings applied_{};
  std::uint8_t buffer_[256];
  std::size_t buffered_ = 0;
  std::size_t next_ = 0;
};

// Drops DTR and RTS on every open SerialLine. Async-signal-safe, for the safety steps.
void drop_all_dtr_from_signal();
// Gives every open SerialLine its settings back as they were found, and the exclusive mode up.
// Async-signal-safe, for the safety steps, after the DTR drop.
void restore_all_lines_from_signal();

// The host device of COM1-COM8 (index 0-7): $MORVANTI_COMn when set, else /dev/ttyS0-3 for
// COM1-COM4; nullptr when the port has no device.
const char* com_device(int com_index);

}  // namespace pc::host
