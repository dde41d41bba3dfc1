// Breaking long lines: at a blank past the ACR position, or past column 70 in any case. While
// transmitting the break goes on the air, so the other station's printout breaks there too.
#include "rtty/rtty.h"

namespace {
constexpr int hardlimit = 70;
}

void autoreturn(char ch) {
  if (config[ACR].condx == 0) return;
  int c = pc::cursor_x();
  if ((c > crlfpos && ch == ' ') || c > hardlimit) {
    if (transmitting != 0) {
      if (config[FUNC].condx != 0) {
        send_afsk('\r');
      } else {
        send_baudot('\r');
      }
    } else {
      pc::print("\r\n");
    }
  }
}
