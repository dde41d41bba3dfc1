// The far side of a UART: what carries its characters and its modem-control lines. The UART
// model never touches the host; a line backend (a host serial device, a pseudo-terminal, the
// simulation's recording line) stands behind this interface.
#pragma once

#include <cstdint>

namespace pc {

// What the UART's divisor latch and line control register ask of the line, worked out once
// by the UART.
struct LineSettings {
  unsigned divisor;          // the divisor latch, 1-65536 (a latch of 0 counts 65536)
  double baud;               // 115200 / divisor
  unsigned data_bits;        // 5-8
  double stop_bits;          // 1, or with the stop bit set 1.5 for 5-bit words and 2 otherwise
  bool parity;               // parity enabled
  bool even_parity;
  bool stick_parity;
  bool break_on;
};

class Line {
 public:
  virtual ~Line() = default;
  // A character leaves the UART now; it is on the wire for one character time.
  virtual void send(std::uint8_t character) = 0;
  virtual void configure(const LineSettings& settings) = 0;
  virtual void set_modem_lines(bool dtr, bool rts) = 0;
  // The next character that has arrived from the far side, without waiting.
  virtual bool receive(std::uint8_t& character) = 0;
  // A descriptor that becomes readable when a character arrives, for a host that sleeps in
  // poll(2); -1 when there is none.
  virtual int wait_descriptor() const { return -1; }
  // When the next character will arrive by itself (the simulation knows); max when unknown.
  virtual std::uint64_t next_arrival_us() const { return ~std::uint64_t{0}; }
  // False once the device has gone away (a USB adapter unplugged): the UART reads as absent.
  virtual bool present() const { return true; }
};

}  // namespace pc
