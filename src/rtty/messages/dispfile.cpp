// The message file browser: one file at a time in the receive window, Left and Right to page
// through RTTY0.TXT to RTTY9.TXT, Enter to send the one on view, Esc to leave.
#include <cstdio>
#include <cstring>

#include "rtty/rtty.h"

namespace {

constexpr std::uint16_t KEY_LEFT = 0x4B00;
constexpr std::uint16_t KEY_RIGHT = 0x4D00;
constexpr std::uint16_t KEY_ENTER = 0x1C0D;
constexpr int LINEEND = 27;  // the glyph of the Enter key marks every line end
static_assert(sizeof sbuff >= 76 * 18 * 2, "the receive window must fit the save area");

void drawlegend(int x, const char* text, int fc, int bc) {
  pc::move_cursor(x, 1);
  pc::text_colour(fc);
  pc::background_colour(bc);
  pc::put_text(text);
}

void drawkey(int x, int glyph) {
  std::snprintf(fbuff, sizeof fbuff, " %c ", glyph);
  drawlegend(x, fbuff, 0, 14);
}

void drawpage(int n) {
  pc::clear_window();
  char name[64];
  std::snprintf(name, sizeof name, "RTTY%d.TXT", n);
  std::snprintf(fbuff, sizeof fbuff, " %s (ALT+%d) ", name, n);
  drawlegend(1, fbuff, 0, 14);
  drawkey(28, 31);
  drawlegend(32, "PREVIOUS", 10, 0);
  drawkey(43, 30);
  drawlegend(47, "NEXT", 10, 0);
  drawkey(54, LINEEND);
  drawlegend(58, "SEND", 10, 0);
  drawlegend(65, " ESC ", 0, 14);
  // CANCEL ends in the last column, so the cursor has wrapped; the text starts on row 4.
  drawlegend(71, "CANCEL\r\r\n\n", 10, 0);

  pc::TextFile* file = pc::open_text(name, "r");
  if (file == nullptr) return;
  pc::text_colour(15);
  while (readmsgline(file)) {
    // The text between line ends goes to the console in one piece.
    char* run = fbuff;
    while (char* end = std::strchr(run, '\n')) {
      *end = '\0';
      pc::put_text(run);
      pc::text_colour(10);
      pc::put_char(LINEEND);
      pc::put_text("\r\n");
      pc::text_colour(15);
      run = end + 1;
    }
    pc::put_text(run);
  }
  pc::close_text(file);
}

}  // namespace

void dispfile() {
  // The type-ahead entry that called us stays where it is for the main loop to remove.
  int n = 0;
  curx = pc::cursor_x();
  cury = pc::cursor_y();
  pc::save_cells(3, 2, 78, 19, sbuff);
  pc::write_console(curoff);
  std::uint16_t key;
  do {
    drawpage(n);
    key = pc::read_key();
    if (key == KEY_LEFT && n > 0) --n;
    if (key == KEY_RIGHT && n < 9) ++n;
  } while (key != KEY_ESC && key != KEY_ENTER);
  pc::window(3, 2, 78, 19);
  pc::write_console(curon);
  pc::clear_window();
  pc::restore_cells(3, 2, 78, 19, sbuff);
  pc::move_cursor(curx, cury);
  pc::text_colour(15);
  pc::background_colour(0);
  if (key == KEY_ENTER) sendtextfile(n);
}
