// The mouse module over the resident driver.
#include "rtty/mouse/mouse.h"

#include "platform/pc.h"

std::uint16_t mousestatus = 0;

namespace {
constexpr std::uint16_t EQUIP_POINTER = 0x0004;  // BIOS equipment list: pointing device
}  // namespace

int mouseinit() {
  int buttons = 0;
  if (!pc::mouse_reset(buttons)) {
    mousestatus |= MOUSE_PASSON | MOUSE_NODRIVER;
    return 0;
  }
  if ((pc::equipment_word() & EQUIP_POINTER) != 0) {
    mousestatus |= MOUSE_PASSON | MOUSE_DEVICE;
    return 1;
  }
  // A mouse the BIOS does not list (one on a serial port) still answers position requests,
  // but the pointer is never shown.
  return -1;
}

void mouseshow() {
  if ((mousestatus & MOUSE_PASSON) == 0 || (mousestatus & MOUSE_SHOWN) != 0) return;
  pc::mouse_show();
  mousestatus |= MOUSE_SHOWN;
}

void mousehidd() {
  if ((mousestatus & MOUSE_PASSON) == 0 || (mousestatus & MOUSE_SHOWN) == 0) return;
  pc::mouse_hide();
  mousestatus &= static_cast<std::uint16_t>(~MOUSE_SHOWN);
}

void getmouse(int* x, int* y, int* stat) { *stat = pc::mouse_position(*x, *y); }
