#include "platform/machine/uart.h"

#include <algorithm>

#include "platform/machine/uart_registers.h"

namespace pc {

using namespace uart;

bool Uart::interrupt_output(std::uint64_t now_us) {
  return (modem_control_ & UART_MCR_OUT2) != 0 &&
         (pending_interrupt(now_us) & UART_IIR_NO_INT) == 0;
}

// The identification register by priority: line status (never raised: a character waits on
// its line instead of overrunning, below), received data, holding register empty, modem
// status (never raised: the line reports no modem status changes).
std::uint8_t Uart::pending_interrupt(std::uint64_t now_us) {
  bool empty = holding_empty(now_us);
  if (empty && !was_holding_empty_) holding_interrupt_ = true;
  was_holding_empty_ = empty;
  if ((interrupt_enable_ & UART_IER_RDI) && data_ready_) return UART_IIR_RDI;
  if ((interrupt_enable_ & UART_IER_THRI) && holding_interrupt_) return UART_IIR_THRI;
  return UART_IIR_NO_INT;
}

std::uint8_t Uart::read(int offset, std::uint64_t now_us) {
  bool latch = (line_control_ & UART_LCR_DLAB) != 0;
  switch (offset) {
    case UART_RX:
      if (latch) return divisor_low_;
      data_ready_ = false;
      return receive_buffer_;
    case UART_IER:
      return latch ? divisor_high_ : interrupt_enable_;
    case UART_IIR: {
      std::uint8_t id = pending_interrupt(now_us);
      if (id == UART_IIR_THRI) holding_interrupt_ = false;
      return id;
    }
    case UART_LCR:
      return line_control_;
    case UART_MCR:
      return modem_control_;
    case UART_LSR: {
      std::uint8_t status = 0;
      if (data_ready_) status |= UART_LSR_DR;
      if (holding_empty(now_us)) status |= UART_LSR_THRE | UART_LSR_TEMT;
      return status;
    }
    case UART_MSR:
      return 0;
    case UART_SCR:
      return scratch_;
    default:
      return 0xFF;
  }
}

void Uart::write(int offset, std::uint8_t value, std::uint64_t now_us) {
  bool latch = (line_control_ & UART_LCR_DLAB) != 0;
  switch (offset) {
    case UART_TX:
      if (latch) {
        divisor_low_ = value;
        return;
      }
      // The holding register and the shift register are one here: the register is busy
      // for a whole character, so a sender that waits for it is paced as the line is.
      busy_until_us_ = now_us + character_time_us();
      holding_interrupt_ = false;
      was_holding_empty_ = false;
      line_->send(value);
      return;
    case UART_IER:
      if (latch) {
        divisor_high_ = value;
      } else {
        interrupt_enable_ = value & 0x0F;
        // Enabling the interrupt with the register empty raises it at once, as the 8250 does.
        if ((value & UART_IER_THRI) && holding_empty(now_us)) holding_interrupt_ = true;
      }
      return;
    case UART_LCR:
      line_control_ = value;
      // The line takes new settings when the divisor latch is closed again.
      if ((value & UART_LCR_DLAB) == 0) reconfigure();
      return;
    case UART_MCR:
      // Loopback (bit 4) is not modelled: the terminal never tests its UART; it reads back 0.
      modem_control_ = value & (UART_MCR_OUT2 | UART_MCR_OUT1 | UART_MCR_RTS | UART_MCR_DTR);
      line_->set_modem_lines(value & UART_MCR_DTR, value & UART_MCR_RTS);
      return;
    case UART_SCR:
      scratch_ = value;
      return;
    default:
      return;  // the identification register (FIFO control on a 16550) has nothing to set
  }
}

// A host delivers characters in bursts that a wire would have spaced out: a pseudo-terminal
// hands over all that was written at once, a recording decoded ahead of time all it found. So
// a character waits on the line while the buffer is full (a real UART would overrun), and the
// receiver takes the next one only once a character could have come over the wire since the
// last; what waits stays in the line (the host's own buffer, or the unit's).
void Uart::take_arrival(std::uint64_t now_us) {
  if (!can_take(now_us)) return;
  std::uint8_t character;
  if (!line_->receive(character)) return;
  receive_buffer_ = character;
  data_ready_ = true;
  receiver_ready_us_ = now_us + reception_time_us();
}

std::uint64_t Uart::next_event_us(std::uint64_t now_us) const {
  std::uint64_t next = holding_empty(now_us) ? ~std::uint64_t{0} : busy_until_us_;
  if (now_us < receiver_ready_us_) next = std::min(next, receiver_ready_us_);
  return next;
}

LineSettings line_settings(unsigned divisor_latch, std::uint8_t line_control) {
  LineSettings s{};
  // The 16-bit counter takes a latch of 0 as 65536.
  s.divisor = divisor_latch == 0 ? 65536 : divisor_latch;
  s.baud = double(UART_BASE_BAUD) / s.divisor;
  s.data_bits = 5 + (line_control & UART_LCR_WLEN);
  const bool stop_bit = (line_control & UART_LCR_STOP) != 0;
  s.stop_bits = !stop_bit ? 1.0 : s.data_bits == 5 ? 1.5 : 2.0;
  s.parity = (line_control & UART_LCR_PARITY) != 0;
  s.even_parity = (line_control & UART_LCR_EPAR) != 0;
  s.stick_parity = (line_control & UART_LCR_SPAR) != 0;
  s.break_on = (line_control & UART_LCR_SBC) != 0;
  return s;
}

LineSettings Uart::settings() const {
  return line_settings(unsigned(divisor_high_) << 8 | divisor_low_, line_control_);
}

// Start bit, data bits, parity and stop bits, in microseconds, counted in half bits so that
// 1.5 stop bits come out exact.
std::uint64_t Uart::character_time_us() const {
  LineSettings s = settings();
  unsigned half_bits = 2 * (1 + s.data_bits + (s.parity ? 1 : 0)) + unsigned(2 * s.stop_bits);
  return std::uint64_t(half_bits) * s.divisor * 1'000'000 / (2 * UART_BASE_BAUD);
}

// A receiver is ready for the next start bit once it has sampled the middle of the stop bit:
// start, data and parity bits and half a bit. That is shorter than the frame the sender sends
// (the whole stop element), so a sender a little faster than the programmed rate, or with
// shorter stops, is never outrun.
std::uint64_t Uart::reception_time_us() const {
  LineSettings s = settings();
  unsigned half_bits = 2 * (1 + s.data_bits + (s.parity ? 1 : 0)) + 1;
  return std::uint64_t(half_bits) * s.divisor * 1'000'000 / (2 * UART_BASE_BAUD);
}

// Unlike a UART whose cable is plugged back in, the new line gets DTR dropped even when the
// program left it on: DTR keys the transmitter, and a keying cut off by a lost device stays off
// until the program keys again.
void Uart::attach(Line& line) {
  line_ = &line;
  reconfigure();
  line_->set_modem_lines(false, modem_control_ & UART_MCR_RTS);
}

bool Uart::dtr() const { return modem_control_ & UART_MCR_DTR; }

void Uart::reconfigure() { line_->configure(settings()); }

}  // namespace pc
