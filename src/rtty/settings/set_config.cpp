// The settings screen: every entry of the settings table with all its choices over the receive
// window, arrows to choose; on leaving, the status row, the derived values and the port follow.
#include "rtty/rtty.h"

namespace {

// Keys arrive as characters, so an arrow is its scan code after a 0; the capital letters with
// the same codes (H, P, K, M) steer as well.
constexpr int UP = 72, DOWN = 80, LEFT = 75, RIGHT = 77;
constexpr int ENTER = 13, ESCAPE = 27;
constexpr int lastrow = configentries - 1;
static_assert(sizeof sbuff >= 76 * 18 * 2, "the receive window must fit the save area");

// The current choice of the selected row stands out from those of the other rows.
constexpr int selectedbg = 12;
constexpr int currentbg = 9;

void drawchoices(int i, bool selected) {
  const configentry& entry = config[i];
  for (int j = 0; j < entry.num; ++j) {
    int bc = 0;
    if (j == entry.condx) bc = selected ? selectedbg : currentbg;
    disp(36 + 7 * j, i + 1, entry.item[j], 15, bc);
  }
}

}  // namespace

bool configkey(int c, int& y) {
  configentry& entry = config[y];
  switch (c) {
    case UP:
      if (y == 0) return false;
      --y;
      return true;
    case DOWN:
      if (y == lastrow) return false;
      ++y;
      return true;
    case LEFT:
      if (entry.condx == 0) return false;
      --entry.condx;
      return true;
    case RIGHT:
      if (entry.condx == entry.num - 1) return false;
      ++entry.condx;
      return true;
    default:
      return false;
  }
}

void set_config() {
  // The type-ahead entry that called us stays where it is for the main loop to remove.
  curx = pc::cursor_x();
  cury = pc::cursor_y();
  pc::save_cells(3, 2, 78, 19, sbuff);
  pc::write_console(curoff);
  pc::clear_window();
  for (int i = 0; i < configentries; ++i) {
    disp(1, i + 1, config[i].menu, 15, 0);
    drawchoices(i, i == 0);
  }

  int y = 0;
  int c;
  do {
    c = pc::read_char();
    int was = y;
    if (configkey(c, y)) {
      drawchoices(was, false);
      drawchoices(y, true);
    }
  } while (c != ESCAPE && c != ENTER);

  pc::window(1, 1, 80, 25);
  dispstatus();
  pc::window(3, 2, 78, 19);
  mark = static_cast<std::int16_t>(space + choicenum(SHIFT));
  pc::unit_shift(static_cast<unsigned>(choicenum(SHIFT)));
  period = static_cast<std::int16_t>(choicenum(ADP));
  crlfpos = static_cast<std::int16_t>(choicenum(ACP));
  weight = bitval[config[SPEED].condx];
  if (config[FUNC].condx == 0) pc::nosound();
  pc::speaker_in_use(config[FUNC].condx != 0);
  reopenport();

  pc::clear_window();
  pc::text_colour(15);
  pc::write_console(curon);
  pc::restore_cells(3, 2, 78, 19, sbuff);
  pc::move_cursor(curx, cury);
}
