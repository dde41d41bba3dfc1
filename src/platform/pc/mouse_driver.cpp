// The resident mouse driver on a text screen, as the program's calls find it: a reset, a show
// count, and the position and buttons that the attached hardware last reported.
#include <algorithm>

#include "platform/console/console.h"
#include "platform/pc/core.h"
#include "platform/pc/edge.h"
#include "platform/machine/machine.h"
#include "platform/pc/mouse_hardware.h"
#include "platform/pc.h"

namespace pc {

namespace {
constexpr int cell_units = 8;
constexpr int max_x = (screen_columns - 1) * cell_units;
constexpr int max_y = (screen_rows - 1) * cell_units;
constexpr int mouse_buttons = 3;  // the terminal reports left, middle and right

MouseHardware* hardware = nullptr;

struct MouseDriver {
  bool installed = false;  // a reset found the hardware
  int show_count = -1;     // visible at 0
  int mouse_x = 0;
  int mouse_y = 0;
  int held_buttons = 0;

  // A loop that only asks for the position (waiting for the buttons to come up) would spin; two
  // answers in a row that found nothing new, with nothing drawn in between, let the machine
  // sleep until input arrives, as an empty keyboard poll does.
  int quiet_reads = 0;
  int last_x = -1, last_y = -1, last_buttons = -1;
  std::uint64_t last_version = 0;
};
MouseDriver driver;

bool visible() { return driver.installed && driver.show_count == 0; }

void tell_pointer_changed() {
  if (hardware != nullptr) hardware->pointer_changed();
}

bool nothing_new() {
  bool same = driver.mouse_x == driver.last_x && driver.mouse_y == driver.last_y &&
              driver.held_buttons == driver.last_buttons &&
              console().version() == driver.last_version;
  driver.last_x = driver.mouse_x;
  driver.last_y = driver.mouse_y;
  driver.last_buttons = driver.held_buttons;
  driver.last_version = console().version();
  return same;
}
}  // namespace

void connect_mouse(MouseHardware* attached) {
  hardware = attached;
  driver.installed = false;
  driver.show_count = -1;
  driver.held_buttons = 0;
}

bool mouse_reset(int& buttons) {
  note_activity();
  bool was_visible = visible();
  driver.installed = hardware != nullptr;
  buttons = driver.installed ? mouse_buttons : 0;
  if (!driver.installed) return false;
  // The driver hides the pointer and puts it in the middle of the screen.
  driver.show_count = -1;
  driver.mouse_x = screen_columns / 2 * cell_units;
  driver.mouse_y = screen_rows / 2 * cell_units;
  hardware->set_reporting(MouseReporting::presses);
  if (was_visible) tell_pointer_changed();
  return true;
}

void mouse_show() {
  note_activity();
  if (!driver.installed || driver.show_count >= 0) return;
  if (++driver.show_count == 0) {
    hardware->set_reporting(MouseReporting::motion);
    tell_pointer_changed();
  }
}

void mouse_hide() {
  note_activity();
  if (!driver.installed) return;
  if (--driver.show_count == -1) {
    hardware->set_reporting(MouseReporting::presses);
    tell_pointer_changed();
  }
}

int mouse_position(int& x, int& y) {
  service_machine();
  if (!driver.installed) {
    x = y = 0;
    return 0;
  }
  hardware->update();
  edge().poll_tick();
  if (!nothing_new()) {
    driver.quiet_reads = 0;
  } else if (++driver.quiet_reads >= 2) {
    driver.quiet_reads = 0;
    show_screen();
    edge().idle_until(next_device_event_us());
    service_machine();
    hardware->update();
  }
  x = driver.mouse_x;
  y = driver.mouse_y;
  return driver.held_buttons;
}

void mouse_moved(int x, int y, int buttons) {
  if (!driver.installed) return;
  int column = driver.mouse_x / cell_units;
  int row = driver.mouse_y / cell_units;
  driver.mouse_x = std::clamp(x, 0, max_x);
  driver.mouse_y = std::clamp(y, 0, max_y);
  driver.held_buttons = buttons & 7;
  if (visible() && (driver.mouse_x / cell_units != column || driver.mouse_y / cell_units != row)) {
    tell_pointer_changed();
  }
}

bool mouse_pointer_cell(int& column, int& row) {
  if (!visible()) return false;
  column = driver.mouse_x / cell_units + 1;
  row = driver.mouse_y / cell_units + 1;
  return true;
}

// This machine's list holds only what the program may ask about: 80x25 colour as the initial
// video mode (bits 4-5 = 10) and the pointing device.
std::uint16_t equipment_word() {
  std::uint16_t word = 0x0020;
  if (hardware != nullptr && hardware->listed_in_equipment()) word |= 0x0004;
  return word;
}

void reset_mouse_driver() { driver = {}; }

}  // namespace pc
