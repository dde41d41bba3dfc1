// Drawing outside the receive window without disturbing its cursor.
#include <cstring>

#include "rtty/rtty.h"

// Draws text on the full 80 by 25 screen or in the current window, then hands the receive window
// back. leavewindow keeps the cursor in curx and cury and returnwindow restores it, so a second
// leavewindow before the return would overwrite the saved position. disp draws in whatever window
// is current, while dispmenu brackets itself with the pair.
int curx, cury;

void leavewindow() {
  curx = pc::cursor_x();
  cury = pc::cursor_y();
  pc::window(1, 1, 80, 25);
}

void returnwindow() {
  pc::window(3, 2, 78, 19);
  pc::move_cursor(curx, cury);
  pc::text_colour(15);
}

void disp(int x, int y, const char* text, int fc, int bc) {
  pc::move_cursor(x, y);
  pc::text_colour(fc);
  pc::background_colour(bc);
  pc::put_text(text);
}

void newsline(const char* text, int c) {
  // One short of the receive window's 76 columns: a full row would wrap and leave one empty.
  constexpr int width = 75;
  if (pc::cursor_x() != 1) pc::put_text("\n\r");
  pc::text_colour(c);
  const char* rest = text;
  for (;;) {
    int length = static_cast<int>(std::strlen(rest));
    if (length <= width) break;
    // A row ends at its last blank, or full where a word is wider than the window.
    int cut = width;
    while (cut > 0 && rest[cut] != ' ') --cut;
    if (cut == 0) cut = width;
    pc::print("%.*s\n\r", cut, rest);
    rest += cut;
    while (*rest == ' ') ++rest;
  }
  pc::put_text(rest);
  pc::text_colour(15);
  pc::put_text("\n\r");
}

void dispmenu(int x, int y, const char* text, int c) {
  leavewindow();
  pc::move_cursor(x, y);
  pc::text_colour(c);
  pc::put_text(text);
  returnwindow();
}

// Needs the full-screen window on entry, since row 25 lies outside the receive window. It blocks
// for a second and leaves the cursor at the window's top left, not at curx and cury.
void flashmessage(int x, const char* text, int c) {
  disp(x, 25, text, c, 0);
  pc::move_cursor(3, 2);
  pc::delay_ms(1000);
  disp(1, 25, discre, 0, 0);
  pc::window(3, 2, 78, 19);
  pc::text_colour(15);
  pc::set_break_check(false);
  pc::move_cursor(1, 1);
}

void dispswitch(int x, int entry) {
  bool on = config[entry].condx != 0;
  disp(x, 23, on ? onmsg : ofmsg, on ? 10 : 12, 0);
}

void dispstatus() {
  disp(19, 23, choicetext(SPEED), 10, 0);
  dispswitch(29, UOS);
  dispswitch(39, DIDDLE);
  dispswitch(49, ADC);
  dispswitch(60, ACR);
  dispswitch(70, KOS);
}

void menuswitch(int x, int entry) {
  if (config[entry].condx != 0) {
    dispmenu(x, 23, onmsg, 10);
  } else {
    dispmenu(x, 23, ofmsg, 12);
  }
}

void dispshift(int cs) {
  leavewindow();
  disp(76, 23, cs == LTRS ? "LTR" : "FIG", logfile != nullptr ? 10 : 15, 0);
  returnwindow();
}
