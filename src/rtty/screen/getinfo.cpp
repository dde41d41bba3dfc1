// Entry of the QSO records on the message row, typed or picked off the receive window with
// the mouse.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "rtty/rtty.h"

namespace {
constexpr int enter = 13;
constexpr int esc = 27;
constexpr int backspace = 8;
constexpr int inputrow = 25;  // inptext echoes here, wherever its prompt stands
constexpr int inforow = 21;

// Call-sign-like characters only.
bool accepted(int c) {
  return c == ' ' || c == '/' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
         (c >= 'A' && c <= 'Z');
}

// Columns 3-78, rows 2-19.
bool inreceivewindow() { return 1 < mcx && mcx < 78 && 0 < mcy && mcy < 19; }
}  // namespace

void getinfo(int n) {
  inforecord& record = info[n];
  MouseON();
  leavewindow();
  int px = curx;
  int py = cury;
  if (n != MYCALL) {
    std::snprintf(fbuff, sizeof fbuff, "%*s", static_cast<int>(record.limit), "");
    disp(record.xloc, inforow, fbuff, 15, 0);
  }
  // The hardware cursor stays in the receive text while the operator types on row 25.
  if (inptext(2, inputrow, px + 2, py + 1, record.limit, record.text, 15) == enter) {
    char before[sizeof record.buff];
    std::memcpy(before, record.buff, sizeof before);
    // Every limit in use leaves the whole text room in the record.
    std::size_t length = strnlen(textbuff, sizeof record.buff - 1);
    std::memcpy(record.buff, textbuff, length);
    record.buff[length] = '\0';
    if (n == HISCALL) qsocall(before);
  }
  if (n != MYCALL) {
    disp(1, inputrow, discre, 15, 0);
    disp(record.xloc, inforow, record.buff, 10, 0);
  }
  returnwindow();
  MouseOFF();
}

int inptext(int x, int y, int px, int py, int limit, const char* text, int col) {
  if (limit > static_cast<int>(sizeof textbuff) - 1) limit = sizeof textbuff - 1;
  if (limit < 1) limit = 1;
  int promptlen = static_cast<int>(std::strlen(text));
  int cptr = 0;
  int key = -1;  // nothing yet: only the operator ends the input
  disp(x, y, text, col, 0);
  disp(x + promptlen, y, "_", 15, 0);
  pc::move_cursor(px, py);
  textbuff[0] = '\0';
  while (key != enter && key != esc) {
    if (GetmouseXY() == 1 && inreceivewindow()) {
      getmousetext(limit, textbuff);
      disp(promptlen + 2, inputrow, textbuff, col, 0);
      key = enter;
      // A key typed while the button was held stays for the main loop: taken here it would
      // land on top of the word just picked.
      continue;
    }
    if (!pc::key_waiting()) continue;
    key = pc::read_key() % 128;
    if (key == backspace) {
      if (cptr > 0) {
        disp(x + promptlen + cptr - 1, y, "_ ", 15, 0);
        textbuff[--cptr] = '\0';
      }
    } else if (accepted(key)) {
      if (cptr == limit) {
        textbuff[cptr - 1] = static_cast<char>(key);
      } else {
        textbuff[cptr++] = static_cast<char>(key);
      }
      textbuff[cptr] = '\0';
      for (char* c = textbuff; *c != '\0'; ++c) *c = static_cast<char>(std::toupper(*c));
      disp(promptlen + 2, inputrow, textbuff, col, 0);
      if (cptr < limit) disp(x + promptlen + cptr, y, "_", col, 0);
    }
    pc::move_cursor(px, py);
  }
  disp(1, y, discre, 15, 0);
  return textbuff[0] == '\0' ? esc : key;
}

void getmousetext(int limit, char* text) {
  if (limit > static_cast<int>(sizeof sbuff) - 1) limit = sizeof sbuff - 1;
  int tp = 0;
  // Column 79 of the window rows is a blank margin, so a word stops within its row; the
  // screen edge bounds a pick that started anywhere else.
  while (mcx < pc::screen_columns && mcy < pc::screen_rows) {
    std::uint8_t cell[2];
    pc::save_cells(mcx + 1, mcy + 1, mcx + 1, mcy + 1, cell);
    if (cell[0] == ' ' || tp == limit) break;
    sbuff[tp++] = cell[0];
    ++mcx;
  }
  sbuff[tp] = '\0';
  while (GetmouseXY() != 0) {
  }
  std::memcpy(text, sbuff, static_cast<std::size_t>(tp) + 1);
}
