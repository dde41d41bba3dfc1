// The terminal's side of the mouse: one show for the whole of a QSO entry, and the pointer
// position in text cells.
#include "rtty/mouse/mouse.h"
#include "rtty/rtty.h"

int mx, my;    // driver units
int mcx, mcy;  // 0-based cells
int mscnt;

void MouseInitialize() { mouseinit(); }

void MouseON() {
  if (mscnt == 1) return;
  if (++mscnt == 1) mouseshow();
}

void MouseOFF() {
  if (--mscnt == 0) mousehidd();
}

int GetmouseXY() {
  int stat = 0;
  getmouse(&mx, &my, &stat);
  mcx = mx / 8;
  mcy = my / 8;
  return stat;
}
