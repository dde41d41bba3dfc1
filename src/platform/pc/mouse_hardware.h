// What stands behind the mouse driver: the terminal emulator's mouse reporting on the host, or
// the scripted pointer of the simulation. The driver itself (show count, position, buttons)
// lives in the machine and is the same for both; the hardware only moves it.
#pragma once

namespace pc {

// Which reports the driver wants from the terminal.
enum class MouseReporting {
  presses,  // button presses and releases, each with its position
  motion,   // every movement as well, so a visible pointer can follow
};

class MouseHardware {
 public:
  virtual ~MouseHardware() = default;
  // The BIOS equipment list names the device as a pointing device. A mouse on a serial port
  // works through its driver all the same, but the BIOS does not list it.
  virtual bool listed_in_equipment() const { return true; }
  virtual void set_reporting(MouseReporting reporting) = 0;
  // The driver is about to answer a position request: hand it what has arrived by now.
  virtual void update() {}
  // The visible pointer appeared, went away or moved to another cell.
  virtual void pointer_changed() {}
};

// The mouse attached from now on; nullptr when there is none, and then a driver reset finds
// no driver.
void connect_mouse(MouseHardware* hardware);
// The hardware reports a position in the driver's units and the buttons held (bit 0 left,
// bit 1 right, bit 2 middle). Positions off the 80x25 screen are taken to its nearest edge.
void mouse_moved(int x, int y, int buttons);
// The cell (1-based) the visible pointer is on; false while the driver does not show it.
bool mouse_pointer_cell(int& column, int& row);

}  // namespace pc
