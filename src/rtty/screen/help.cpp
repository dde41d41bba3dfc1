// The help screen over the receive window, and the quit prompt on the message row.
#include <cctype>
#include <cstdio>

#include "rtty/rtty.h"

// Box lines are line-drawing codes; the F1 line holds one full-width blank (0x81 0x40).
const char help[16][80] = {
    "\x01\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06 CONTROL \x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x02      \x01\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06 PRELOAD \x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x02",
    "\x05 F1   TOGGLE RX/TX       \x81\x40    \x05      \x05 ALT+C    CALLSIGN             \x05",
    "\x05 F2   CHANGE BAUD RATE         \x05      \x05 ALT+N    NAME                 \x05",
    "\x05 F3   UNSHIFT ON SPACE         \x05      \x05 ALT+R    RST                  \x05",
    "\x05 F4   DIDDLE                   \x05      \x05 ALT+Q    QTH                  \x05",
    "\x05 F5   AUTOMATIC DIDDLE CONTROL \x05      \x05 ALT+1-0  SEND RTTYn.TXT FILE  \x05",
    "\x05 F6   AUTOMATIC CARIDGE RETURN \x05      \x03\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x04",
    "\x05 F7   KEYBOARD ON SEND         \x05                                       ",
    "\x05 F8   START/STOP LOG CAPTURING \x05      \x01\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06 MACRO \x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x02",
    "\x03\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x04      \x05 CTRL+C   CQ                   \x05",
    "                                       \x05 CTRL+D   DE + CALLSIGN        \x05",
    "\x01\x06\x06\x06\x06\x06\x06\x06\x06 HELP & CONFIG \x06\x06\x06\x06\x06\x06\x06\x06\x02      \x05 CTRL+Q   QBF                  \x05",
    "\x05 F9   HELP - THIS SCREEN       \x05      \x05 CTRL+R   RY ONLY              \x05",
    "\x05 F10  CONFIGURATION            \x05      \x05 CTRL+T   CURRENT DATE/TIME    \x05",
    "\x03\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x04      \x05 CTRL+Y   RY + CALLSIGN        \x05",
    "     [Hit Any key to Return]           \x03\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x04",
};

// The keys this terminal has beyond those of the first page, in its style; PgDn shows it.
const char morehelp[16][80] = {
    "\x01\x06\x06\x06\x06\x06\x06\x06\x06 BUILT-IN UNIT \x06\x06\x06\x06\x06\x06\x06\x06\x02      \x01\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06 SENDING \x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x02",
    "\x05 F11/F12       TUNE -/+ 10 HZ  \x05      \x05 ESC      STOP MESSAGE SENDING \x05",
    "\x05 SHIFT+F11/F12 TUNE -/+ 100 HZ \x05      \x03\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x04",
    "\x05 CTRL+F11      REVERSE ON/OFF  \x05                                       ",
    "\x05 CTRL+F12      AFC 100-25/OFF  \x05      \x01\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06 LOG \x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x02",
    "\x05 ALT+F11/F12   AS CTRL+F11/F12 \x05      \x05 ALT+L    LOG QSO (ADIF)       \x05",
    "\x05 MOUSE CLICK   TUNE TO POINTER \x05      \x03\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x04",
    "\x03\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x04                                       ",
    "                                                                        ",
    "                                                                        ",
    "                                                                        ",
    "                                                                        ",
    "                                                                        ",
    "                                                                        ",
    "                                                                        ",
    "     [PgUp Back, Hit Any key to Return]                                 ",
};

const char* const quitmsg = "Would you like to quit program ? (Y/N) : ";

namespace {

constexpr int PGUP = 73, PGDN = 81;  // scan codes

// Each page is drawn on a window cleared as the receive window clears, in white.
void showpage(const char (*page)[80]) {
  pc::text_colour(15);
  pc::clear_window();
  for (int i = 0; i < 16; ++i) disp(3, i + 2, page[i], 11, 0);
}

}  // namespace

void disp_help() {
  curx = pc::cursor_x();
  cury = pc::cursor_y();
  pc::save_cells(3, 2, 78, 19, sbuff);
  pc::write_console(curoff);
  const char (*page)[80] = help;
  for (;;) {
    showpage(page);
    // A key without a character comes as 0 and then its scan code: both are consumed. PgDn
    // and PgUp turn the page; any other key returns.
    int scan = pc::read_char() == 0 ? pc::read_char() : 0;
    if (page == help && scan == PGDN) {
      page = morehelp;
    } else if (page == morehelp && scan == PGUP) {
      page = help;
    } else {
      break;
    }
  }
  pc::window(3, 2, 78, 19);
  pc::clear_window();
  pc::write_console(curon);
  pc::restore_cells(3, 2, 78, 19, sbuff);
  pc::move_cursor(curx, cury);
  pc::text_colour(15);
}

int quit() {
  curx = pc::cursor_x();
  cury = pc::cursor_y();
  if (transmitting == 1) return 0;
  pc::window(1, 1, 80, 25);
  pc::text_colour(10);
  pc::move_cursor(2, 25);
  pc::put_text(quitmsg);
  int answer = std::toupper(pc::read_char());
  // A key without a character answers no, and its scan code goes with it: left for the next
  // read it would answer the next quit prompt by itself (Alt+2 reads as "y").
  if (answer == 0) pc::read_char();
  std::snprintf(fbuff, sizeof fbuff, "%s%c", quitmsg, answer);
  pc::move_cursor(2, 25);
  pc::put_text(fbuff);
  pc::delay_ms(500);
  disp(1, 25, discre, 15, 0);
  pc::window(3, 2, 78, 19);
  pc::move_cursor(curx, cury);
  return answer == 'Y' ? 1 : 0;
}
