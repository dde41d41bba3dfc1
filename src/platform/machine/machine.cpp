#include "platform/machine/machine.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>

#include "platform/core.h"
#include "platform/edge.h"
#include "platform/machine/uart.h"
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

PicPair controllers;
std::array<std::unique_ptr<Uart>, com_ports> uarts;
std::array<InterruptHandler, 256> vectors;
bool interrupts_enabled = true;
bool in_handler = false;

// What the operator has been told of each card that has no working device.
enum class Told : std::uint8_t { nothing, due, done };
std::array<Told, com_ports> told{};
std::array<char[160], com_ports> absent_description{};
bool notices_due = false;
constexpr int max_posted = 8;
char posted[max_posted][200];
int posted_count = 0;
CardFitter card_fitter = nullptr;
std::array<bool, com_ports> fitting_tried{};

// A device that went away is looked for again, once a second, as long as the card is in use.
constexpr std::uint64_t refit_interval_us = 1'000'000;
std::array<std::uint64_t, com_ports> next_refit_us{};

void fit_card(int com) {
  if (uarts[com] || fitting_tried[com] || card_fitter == nullptr) return;
  fitting_tried[com] = true;
  if (Line* line = card_fitter(com)) install_uart(com, *line);
}

void post_back_notice(int com) {
  char text[80];
  std::snprintf(text, sizeof text, "COM%d: the serial device is back.", com + 1);
  post_notice(text);
}

void tell_operator(int com) {
  if (told[com] != Told::nothing) return;
  told[com] = Told::due;
  notices_due = true;
}

// What a BIOS leaves at a hardware interrupt's vector: acknowledge and return.
void default_handler() {
  port_out(pic::PIC2_COMMAND, pic::PIC_EOI);
  port_out(pic::PIC1_COMMAND, pic::PIC_EOI);
}

struct VectorsAtPowerOn {
  VectorsAtPowerOn() { vectors.fill(default_handler); }
} vectors_at_power_on;

int card_at(std::uint16_t address) {
  for (int com = 0; com < com_ports; ++com) {
    int distance = address - com_cards[com].base;
    if (distance >= 0 && distance < uart_registers) return com;
  }
  return -1;
}

bool working(int com) { return uarts[com] && uarts[com]->line().present(); }

void refit(int com, std::uint64_t now) {
  if (card_fitter == nullptr || now < next_refit_us[com]) return;
  next_refit_us[com] = now + refit_interval_us;
  Line* line = card_fitter(com);
  if (line == nullptr) return;
  uarts[com]->attach(*line);
  told[com] = Told::nothing;
  post_back_notice(com);
}

Uart* uart_at(std::uint16_t address, int& offset) {
  int com = card_at(address);
  if (com < 0) return nullptr;
  fit_card(com);
  if (!working(com)) {
    if (uarts[com] || absent_description[com][0] != '\0') tell_operator(com);
    return nullptr;
  }
  offset = address - com_cards[com].base;
  return uarts[com].get();
}

void update_interrupt_lines(std::uint64_t now) {
  for (int com = 0; com < com_ports; ++com) {
    if (!uarts[com]) continue;
    bool level = uarts[com]->line().present() && uarts[com]->interrupt_output(now);
    controllers.set_line(com_cards[com].line, level);
  }
}

std::uint64_t now_us() { return edge().now_us(); }

}  // namespace

void install_uart(int com, Line& line) { uarts[com] = std::make_unique<Uart>(line); }

void set_card_fitter(CardFitter fitter) { card_fitter = fitter; }

void mark_absent(int com, const char* description) {
  std::snprintf(absent_description[com], sizeof absent_description[com], "%s", description);
}

void post_notice(const char* text) {
  if (posted_count == max_posted) return;
  std::snprintf(posted[posted_count++], sizeof posted[0], "%s", text);
  notices_due = true;
}

void show_machine_notices() {
  if (!notices_due) return;
  notices_due = false;
  for (int i = 0; i < posted_count; ++i) console_notice(posted[i]);
  posted_count = 0;
  for (int com = 0; com < com_ports; ++com) {
    if (told[com] != Told::due) continue;
    told[com] = Told::done;
    char text[200];
    if (uarts[com]) {
      std::snprintf(text, sizeof text, "COM%d: the serial device went away; the port is absent.",
                    com + 1);
    } else {
      std::snprintf(text, sizeof text, "COM%d: %s", com + 1, absent_description[com]);
    }
    console_notice(text);
  }
}

void service_machine() {
  for (;;) {
    std::uint64_t now = now_us();
    for (int com = 0; com < com_ports; ++com) {
      if (working(com)) {
        uarts[com]->take_arrival(now);
      } else if (uarts[com]) {
        tell_operator(com);  // the device went away
        refit(com, now);
      }
    }
    update_interrupt_lines(now);
    if (!interrupts_enabled || in_handler) return;
    int vector = controllers.acknowledge();
    if (vector < 0) return;
    // A handler runs with interrupts disabled, as after the processor took the interrupt.
    in_handler = true;
    interrupts_enabled = false;
    vectors[vector]();
    interrupts_enabled = true;
    in_handler = false;
  }
}

std::uint8_t port_in(std::uint16_t address) {
  service_machine();
  if (controllers.handles(address)) return controllers.read(address);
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
  if (controllers.handles(address)) {
    controllers.write(address, value);
  } else {
    int offset = 0;
    if (Uart* uart = uart_at(address, offset)) uart->write(offset, value, now_us());
    update_interrupt_lines(now_us());
  }
  service_machine();
}

InterruptHandler get_vector(int number) { return vectors[number & 0xFF]; }

void set_vector(int number, InterruptHandler handler) {
  note_activity();
  vectors[number & 0xFF] = handler;
}

void disable_interrupts() { interrupts_enabled = false; }

void enable_interrupts() {
  interrupts_enabled = true;
  service_machine();
}

int line_descriptors(int* descriptors, int max) {
  int count = 0;
  for (auto& uart : uarts) {
    // A line whose UART cannot take a character would wake the host for nothing.
    if (!uart || !uart->can_take() || count == max) continue;
    int fd = uart->line().wait_descriptor();
    if (fd >= 0) descriptors[count++] = fd;
  }
  return count;
}

std::uint64_t next_device_event_us() {
  std::uint64_t now = now_us();
  std::uint64_t next = no_deadline;
  for (int com = 0; com < com_ports; ++com) {
    if (!uarts[com]) continue;
    next = std::min(next, uarts[com]->next_event_us(now));
    // A device that went away is looked for again even while the program waits for input.
    if (!working(com) && card_fitter != nullptr) next = std::min(next, next_refit_us[com]);
  }
  return next;
}

std::uint64_t next_line_arrival_us() {
  std::uint64_t next = no_deadline;
  for (auto& uart : uarts) {
    if (uart && uart->can_take()) next = std::min(next, uart->line().next_arrival_us());
  }
  return next;
}

const PicPair& interrupt_controllers() { return controllers; }

}  // namespace pc
