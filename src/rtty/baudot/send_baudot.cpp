// Sending a character as 5-bit codes through the serial port, where the terminal unit keys
// the transmitter; the shift code goes first whenever the character needs the other case.
#include <cctype>

#include "rtty/rtty.h"

// Neither shift, so the first letter or figure after start-up always gets its shift code.
char last_state = 99;

void send_baudot(char ch1) {
  int p = config[PORT].condx;
  char e = ch1;
  int i = table3index(ch1);
  if (i < 0 || table3[i].baudot == SHIFTCODE) {
    state = 0;
    return;
  }
  state = static_cast<char>(table3[i].state);
  int code = table3[i].baudot;
  switch (code) {
    case CR:
      // A carriage return takes its line feed along, in whatever case is in force.
      pc::print("\r");
      xmitchar(p, CR);
      code = LF;
      e = '\n';
      break;
    case FIGS:
      state = FIGS;
      dispshift(FIGS);
      break;
    case LF:
    case LTRS:
      // A line feed on its own goes out as LTRS, which also feeds the line on a teleprinter.
      code = LTRS;
      state = LTRS;
      dispshift(LTRS);
      break;
    default:
      break;
  }
  if (state != last_state && (state == FIGS || state == LTRS)) {
    xmitchar(p, state);
    last_state = state;
    dispshift(state);
  }
  xmitchar(p, code);
  int shown = std::toupper(static_cast<unsigned char>(e));
  pc::put_char(shown);
  logchar(shown);
}
