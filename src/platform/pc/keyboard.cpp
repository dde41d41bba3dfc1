// The BIOS keyboard service, and the machine's sense of being idle: a poll that finds nothing,
// when nothing at all happened since the previous empty poll, lets the edge sleep until input
// arrives or a device model next changes, instead of spinning.
#include "platform/console/console.h"
#include "platform/pc/edge.h"
#include "platform/machine/machine.h"
#include "platform/pc.h"
#include "platform/pc/core.h"

namespace pc {

namespace {
struct Keyboard {
  bool key_held = false;
  std::uint16_t held_key = 0;
  int pending_scan_code = -1;  // read_char gives a key without a character in two parts
  std::uint64_t activity = 0;
  std::uint64_t activity_at_empty_poll = ~std::uint64_t{0};
  int quiet_polls = 0;
  std::uint64_t shown_version = ~std::uint64_t{0};
  std::uint64_t shown_at_us = 0;
};
Keyboard keyboard;
constexpr std::uint64_t busy_refresh_us = 20'000;

bool hold_arrived_key() {
  if (!keyboard.key_held) keyboard.key_held = edge().take_key(keyboard.held_key);
  return keyboard.key_held;
}
}  // namespace

void note_activity() {
  ++keyboard.activity;
  service_machine();
}

void show_screen() {
  if (console().version() == keyboard.shown_version) return;
  keyboard.shown_version = console().version();
  keyboard.shown_at_us = edge().now_us();
  edge().show(console());
}

void show_screen_if_due() {
  if (console().version() != keyboard.shown_version &&
      edge().now_us() - keyboard.shown_at_us >= busy_refresh_us) {
    show_screen();
  }
}

bool key_waiting() {
  service_machine();
  show_machine_notices();
  if (hold_arrived_key()) return true;
  edge().poll_tick();
  // A loop that polls may be about to go on (a sender finding the register free polls once
  // on its way); only a poll that finds nothing, twice over with nothing else happening in
  // between, is a program that waits.
  keyboard.quiet_polls =
      keyboard.activity == keyboard.activity_at_empty_poll ? keyboard.quiet_polls + 1 : 0;
  keyboard.activity_at_empty_poll = keyboard.activity;
  if (keyboard.quiet_polls >= 2) {
    keyboard.quiet_polls = 0;
    show_screen();
    note_input_wait();
    edge().idle_until(next_device_event_us());
    service_machine();
  } else {
    show_screen_if_due();
  }
  return hold_arrived_key();
}

std::uint16_t read_key() {
  note_activity();
  while (!hold_arrived_key()) {
    show_screen();
    note_input_wait();
    // The UARTs go on receiving while a screen waits for its key.
    std::uint64_t device_event = next_device_event_us();
    if (device_event != no_deadline) {
      edge().idle_until(device_event);
    } else {
      edge().wait_for_key();
    }
    service_machine();
  }
  keyboard.key_held = false;
  return keyboard.held_key;
}

int read_char() {
  if (keyboard.pending_scan_code >= 0) {
    int scan = keyboard.pending_scan_code;
    keyboard.pending_scan_code = -1;
    return scan;
  }
  std::uint16_t key = read_key();
  int character = key & 0xFF;
  if (character == 0) keyboard.pending_scan_code = key >> 8;
  return character;
}

void reset_keyboard() { keyboard = {}; }

}  // namespace pc
