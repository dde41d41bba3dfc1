// Port decoding and interrupt dispatch: the COM cards' UARTs and the interrupt controllers
// behind the port bus, and the vector table.
#include <algorithm>
#include <array>

#include "platform/pc/core.h"
#include "platform/pc/edge.h"
#include "platform/machine/com_devices.h"
#include "platform/machine/machine.h"
#include "platform/pc.h"

namespace pc {

namespace {

// The jumpers of the eight COM cards: I/O base and interrupt line, as the terminal's port
// table expects them.
struct ComCard {
  std::uint16_t base;
  int line;
};
constexpr std::array<ComCard, com_ports> com_cards = {{
    {0x3F8, 4}, {0x2F8, 3}, {0x3E8, 10}, {0x3E0, 11}, {0x2F0, 12}, {0x2E8, 15}, {0x2E0, 0},
    {0x260, 0},
}};
constexpr int uart_registers = 8;

// What a BIOS leaves at a hardware interrupt's vector: acknowledge and return.
void default_handler() {
  port_out(pic::PIC2_COMMAND, pic::PIC_EOI);
  port_out(pic::PIC1_COMMAND, pic::PIC_EOI);
}

struct Board {
  Board() { vectors.fill(default_handler); }
  PicPair controllers;
  std::array<InterruptHandler, 256> vectors;
  bool interrupts_enabled = true;
  bool in_handler = false;
};
Board board;

int card_at(std::uint16_t address) {
  for (int com = 0; com < com_ports; ++com) {
    int distance = address - com_cards[com].base;
    if (distance >= 0 && distance < uart_registers) return com;
  }
  return -1;
}

Uart* uart_at(std::uint16_t address, int& offset) {
  int com = card_at(address);
  if (com < 0) return nullptr;
  offset = address - com_cards[com].base;
  return uart_in_use(com);
}

void update_interrupt_lines(std::uint64_t now) {
  for (int com = 0; com < com_ports; ++com) {
    Uart* uart = fitted_uart(com);
    if (!uart) continue;
    bool level = device_working(com) && uart->interrupt_output(now);
    board.controllers.set_line(com_cards[com].line, level);
  }
}

std::uint64_t now_us() { return edge().now_us(); }

}  // namespace

void service_machine() {
  for (;;) {
    std::uint64_t now = now_us();
    for (int com = 0; com < com_ports; ++com) {
      if (device_working(com)) {
        fitted_uart(com)->take_arrival(now);
      } else if (fitted_uart(com)) {
        look_for_lost_device(com, now);
      }
    }
    update_interrupt_lines(now);
    if (!board.interrupts_enabled || board.in_handler) return;
    int vector = board.controllers.acknowledge();
    if (vector < 0) return;
    // A handler runs with interrupts disabled, as after the processor took the interrupt.
    board.in_handler = true;
    board.interrupts_enabled = false;
    board.vectors[vector]();
    board.interrupts_enabled = true;
    board.in_handler = false;
  }
}

std::uint8_t port_in(std::uint16_t address) {
  service_machine();
  if (board.controllers.handles(address)) return board.controllers.read(address);
  int offset = 0;
  Uart* uart = uart_at(address, offset);
  if (!uart) return 0xFF;
  std::uint8_t value = uart->read(offset, now_us());
  // Reading the receive buffer drops the interrupt output; the controller must see that
  // edge, or the next character could not raise a new request.
  update_interrupt_lines(now_us());
  return value;
}

void port_out(std::uint16_t address, std::uint8_t value) {
  note_activity();
  if (board.controllers.handles(address)) {
    board.controllers.write(address, value);
  } else {
    int offset = 0;
    if (Uart* uart = uart_at(address, offset)) uart->write(offset, value, now_us());
    update_interrupt_lines(now_us());
  }
  service_machine();
}

InterruptHandler get_vector(int number) { return board.vectors[number & 0xFF]; }

void set_vector(int number, InterruptHandler handler) {
  note_activity();
  board.vectors[number & 0xFF] = handler;
}

void disable_interrupts() { board.interrupts_enabled = false; }

void enable_interrupts() {
  board.interrupts_enabled = true;
  service_machine();
}

int line_descriptors(int* descriptors, int max) {
  int count = 0;
  for (int com = 0; com < com_ports && count < max; ++com) {
    Uart* uart = fitted_uart(com);
    // A line whose UART cannot take a character would wake the host for nothing.
    if (!uart || !uart->line().present() || !uart->can_take(now_us())) continue;
    int fd = uart->line().wait_descriptor();
    if (fd >= 0) descriptors[count++] = fd;
  }
  return count;
}

std::uint64_t next_device_event_us() {
  std::uint64_t now = now_us();
  std::uint64_t next = no_deadline;
  for (int com = 0; com < com_ports; ++com) {
    Uart* uart = fitted_uart(com);
    if (!uart) continue;
    next = std::min(next, uart->next_event_us(now));
    // A device that went away is looked for again even while the program waits for input.
    next = std::min(next, next_device_search_us(com));
  }
  return next;
}

std::uint64_t next_line_arrival_us() {
  std::uint64_t next = no_deadline;
  for (int com = 0; com < com_ports; ++com) {
    Uart* uart = fitted_uart(com);
    // A character that arrives before the receiver is ready is taken when it is.
    if (uart && uart->buffer_free()) {
      next = std::min(next, std::max(uart->line().next_arrival_us(), uart->receiver_ready_us()));
    }
  }
  return next;
}

const PicPair& interrupt_controllers() { return board.controllers; }

void reset_machine() { board = {}; }

}  // namespace pc
