// An 8250/16450 UART (no FIFO) behind the port bus. It talks to the outside only through its
// Line, and one function decides its interrupt output from the register state.
#pragma once

#include <cstdint>

#include "platform/machine/line.h"

namespace pc {

// The line settings of a divisor latch and a line control register value.
LineSettings line_settings(unsigned divisor_latch, std::uint8_t line_control);

class Uart {
 public:
  explicit Uart(Line& line) : line_(&line) {}

  std::uint8_t read(int offset, std::uint64_t now_us);
  void write(int offset, std::uint8_t value, std::uint64_t now_us);
  // Takes a character that has arrived on the line into the receive buffer when it is free,
  // at most one in the time a character takes to come over the wire: the line holds the
  // rest, as a wire would still be carrying them.
  void take_arrival(std::uint64_t now_us);
  // The interrupt output as it reaches the bus: gated by OUT2, as on the PC.
  bool interrupt_output(std::uint64_t now_us);
  // The next moment the registers change by themselves (the holding register empties, or
  // the receiver is ready for the next character).
  std::uint64_t next_event_us(std::uint64_t now_us) const;
  // True while the receive buffer is free for the next character of the line.
  bool buffer_free() const { return !data_ready_; }
  // True while the receiver would take the next character of the line now.
  bool can_take(std::uint64_t now_us) const {
    return buffer_free() && now_us >= receiver_ready_us_;
  }
  // When the receiver is ready for the next character, as far as the line's pace goes.
  std::uint64_t receiver_ready_us() const { return receiver_ready_us_; }
  Line& line() { return *line_; }
  bool dtr() const;
  // A device that came back: the new line gets the settings and RTS in force, DTR dropped.
  void attach(Line& line);

 private:
  std::uint8_t pending_interrupt(std::uint64_t now_us);
  bool holding_empty(std::uint64_t now_us) const { return now_us >= busy_until_us_; }
  std::uint64_t character_time_us() const;
  std::uint64_t reception_time_us() const;
  LineSettings settings() const;
  void reconfigure();

  Line* line_;
  std::uint8_t receive_buffer_ = 0;
  std::uint8_t interrupt_enable_ = 0;
  std::uint8_t line_control_ = 0;
  std::uint8_t modem_control_ = 0;
  std::uint8_t scratch_ = 0;
  std::uint8_t divisor_low_ = 0x0C;  // 9600 baud, as a BIOS leaves it
  std::uint8_t divisor_high_ = 0;
  bool data_ready_ = false;
  bool holding_interrupt_ = false;  // "holding register empty" pending, cleared by IIR or TX
  bool was_holding_empty_ = true;
  std::uint64_t busy_until_us_ = 0;
  std::uint64_t receiver_ready_us_ = 0;
};

}  // namespace pc
