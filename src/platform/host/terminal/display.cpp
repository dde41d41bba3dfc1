#include "platform/host/terminal/display.h"

#include <langinfo.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <cwchar>
#include <string>

#include "platform/console/glyphs.h"
#include "platform/pc/mouse_hardware.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#if __has_include(<ncursesw/curses.h>)
#include <ncursesw/curses.h>
#else
#include <curses.h>
#endif

namespace pc::host {
namespace {

constexpr char mouse_reporting_off[] = "\033[?1000l\033[?1002l\033[?1003l\033[?1006l";

// What restore_terminal_from_signal needs, prepared while it is still safe to prepare it.
termios user_modes;
char reset_sequence[512];
std::size_t reset_length = 0;
volatile std::sig_atomic_t restore_armed = 0;

void append_reset(const char* text) {
  for (; *text != '\0'; ++text) {
    if (text[0] == '$' && text[1] == '<') {  // a terminfo padding delay, not terminal output
      const char* end = std::strchr(text, '>');
      if (end != nullptr) {
        text = end;
        continue;
      }
    }
    if (reset_length + 1 < sizeof reset_sequence) reset_sequence[reset_length++] = *text;
  }
}

void append_capability(const char* name) {
  const char* value = tigetstr(name);
  if (value != nullptr && value != reinterpret_cast<const char*>(-1)) append_reset(value);
}

void prepare_reset_sequence() {
  reset_length = 0;
  append_reset(mouse_reporting_off);
  append_capability("sgr0");
  append_capability("cnorm");
  append_capability("rmcup");
}

void write_all(const char* text, std::size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(STDOUT_FILENO, text, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    text += written;
    length -= static_cast<std::size_t>(written);
  }
}

bool codeset_is_utf8() {
  const char* codeset = nl_langinfo(CODESET);
  return std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0;
}

// ncurses decides at start-up whether it writes UTF-8, from LC_CTYPE.
bool choose_unicode() {
  if (codeset_is_utf8()) return true;
  std::setlocale(LC_CTYPE, "C.UTF-8");
  return codeset_is_utf8();
}

// Whatever ncurses' raw mode leaves set, the program's key decoder must see every byte as typed:
// Ctrl+Q/Ctrl+S, Ctrl+C/Ctrl+Z/Ctrl+\, Ctrl+V and CR included.
void make_input_raw() {
  termios modes;
  if (tcgetattr(STDIN_FILENO, &modes) != 0) return;
  modes.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ISTRIP | INLCR | IGNCR | ICRNL | BRKINT);
  modes.c_lflag &= ~static_cast<tcflag_t>(ISIG | ICANON | IEXTEN | ECHO);
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &modes);
  def_prog_mode();  // so ncurses restores these modes, not its own copy, after a refresh
}

// Every byte as typed, no echo, and the screen drawn only where and when the program says.
void set_curses_modes() {
  raw();
  noecho();
  nonl();
  meta(stdscr, TRUE);
  keypad(stdscr, FALSE);
  intrflush(stdscr, FALSE);
  typeahead(-1);  // ncurses would otherwise poll the keyboard and cut screen updates short
  scrollok(stdscr, FALSE);
  idlok(stdscr, FALSE);
  leaveok(stdscr, FALSE);
  make_input_raw();
}

short base_curses_colour(int dos_colour) {
  // DOS counts blue as 1 and red as 4; ANSI and curses the other way round.
  static constexpr short by_dos[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                      COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
  return by_dos[dos_colour & 7];
}

bool is_bright(int dos_colour) { return (dos_colour & 8) != 0; }

// ---- mouse ----

constexpr char mouse_presses[] = "\033[?1003l\033[?1000h\033[?1006h";
constexpr char mouse_motion[] = "\033[?1003h\033[?1006h";

bool terminal_reports_mouse() {
  const char* key = tigetstr("kmous");
  if (key != nullptr && key != reinterpret_cast<const char*>(-1) && *key != '\0') return true;
  const char* term = std::getenv("TERM");
  if (term == nullptr) return false;
  for (const char* family : {"xterm", "screen", "tmux", "rxvt"}) {
    if (std::strstr(term, family) != nullptr) return true;
  }
  return false;
}

// The text-mode pointer of the mouse driver: the cell's colours inverted, so it shows on a
// blank cell as well.
std::uint8_t pointer_attribute(std::uint8_t attribute) {
  return static_cast<std::uint8_t>((attribute & 0x77) ^ 0x77);
}

}  // namespace

namespace {
constexpr int spare_rows = 1;  // the frame's top border
constexpr int fewest_rows = Console::rows - spare_rows;
}  // namespace

Placement place_screen(int width, int height) {
  if (width < Console::columns || height < fewest_rows) return {false, 1};
  return {true, height < Console::rows ? 1 + spare_rows : 1};
}

CursesColour curses_colour(int dos_colour, int available_colours) {
  const short base = base_curses_colour(dos_colour);
  const bool bright = is_bright(dos_colour);
  if (available_colours >= 16) return {static_cast<short>(bright ? base + 8 : base), false};
  return {base, bright};
}

CellLook cell_look(std::uint8_t attribute, int available_colours) {
  const int text = attribute & 0x0F;
  const int background = attribute >> 4;
  CellLook look{};
  look.hidden = text == background;
  if (available_colours < 8) {
    look.bold = is_bright(text);
    look.reverse = background != 0;
    return look;
  }
  const CursesColour text_colour = curses_colour(text, available_colours);
  look.coloured = true;
  look.text = text_colour.colour;
  look.bold = text_colour.bold;
  look.background = curses_colour(background, available_colours).colour;
  return look;
}

bool Display::open(std::string& problem) {
  if (open_) return true;
  termios modes;
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO) || tcgetattr(STDIN_FILENO, &modes) != 0) {
    problem = "the standard input and output must be a terminal";
    return false;
  }
  problem = terminal_type_problem();
  if (!problem.empty()) return false;
  unicode_ = choose_unicode();
  SCREEN* screen = newterm(nullptr, stdout, stdin);
  if (screen == nullptr) {
    problem = std::string("the terminal cannot be opened; ") + terminal_type_advice;
    return false;
  }
  set_term(screen);
  screen_ = screen;
  user_modes = modes;

  set_curses_modes();

  available_colours_ = has_colors() && start_color() == OK && COLORS >= 8 ? COLORS : 0;
  pairs_.fill(0);
  next_pair_ = 1;
  for (int code = 0; code < 256; ++code) {
    const char32_t shown = glyph(static_cast<std::uint8_t>(code));
    const bool fits = unicode_ && wcwidth(static_cast<wchar_t>(shown)) == 1;
    glyphs_[code] = fits ? static_cast<wchar_t>(shown) : ascii_approximation(shown);
  }

  mouse_capable_ = terminal_reports_mouse();
  pointer_column_ = pointer_row_ = 0;
  prepare_reset_sequence();
  restore_armed = 1;
  open_ = true;
  everything_stale_ = true;
  cursor_visible_ = -1;
  take_size();
  return true;
}

void Display::close() {
  if (!open_) return;
  restore_armed = 0;
  open_ = false;
  endwin();
  write_all(mouse_reporting_off, sizeof mouse_reporting_off - 1);
  tcsetattr(STDIN_FILENO, TCSADRAIN, &user_modes);
  delscreen(static_cast<SCREEN*>(screen_));
  screen_ = nullptr;
}

void Display::resized() {
  if (!open_) return;
  winsize size;
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    resizeterm(size.ws_row, size.ws_col);
  }
  take_size();
  everything_stale_ = true;
}

void Display::take_size() {
  int height = 0;
  int width = 0;
  getmaxyx(stdscr, height, width);
  placement_ = place_screen(width, height);
}

void Display::beep() {
  if (open_) ::beep();
}

void Display::report_mouse(bool motion) {
  if (!open_ || !mouse_capable_) return;
  std::fflush(stdout);  // after whatever ncurses still holds
  if (motion) {
    write_all(mouse_motion, sizeof mouse_motion - 1);
  } else {
    write_all(mouse_presses, sizeof mouse_presses - 1);
  }
}

void Display::show(const Console& console) {
  if (!open_) return;
  if (!placement_.fits) {
    int height = 0;
    int width = 0;
    getmaxyx(stdscr, height, width);
    show_size_notice(width, height);
    doupdate();
    return;
  }
  if (everything_stale_) {
    werase(stdscr);
    clearok(curscr, TRUE);  // the terminal may have kept or reflowed old text across a resize
  }
  if (!console.cursor_shown()) set_cursor_visible(false);
  if (!mouse_pointer_cell(pointer_column_, pointer_row_)) pointer_column_ = pointer_row_ = 0;
  draw_changes(console);
  everything_stale_ = false;
  place_cursor(console);
  wnoutrefresh(stdscr);
  doupdate();
  if (console.cursor_shown()) set_cursor_visible(true);
}

int Display::width() const {
  if (!open_) return 0;
  return getmaxx(stdscr);
}

int Display::rows_below() const {
  if (!open_) return 0;
  int height = 0;
  int width = 0;
  getmaxyx(stdscr, height, width);
  const int shown = Console::rows - placement_.first_row + 1;
  return placement_.fits && height > shown ? height - shown : 0;
}

int Display::row_below(int terminal_row) const {
  const int below = terminal_row - (Console::rows - placement_.first_row + 1) - 1;
  return below >= 0 && below < rows_below() ? below : -1;
}

void Display::show_below(const Console& console, const std::vector<TuningCell>& cells) {
  const int rows = rows_below();
  const int columns = width();
  if (rows == 0 || cells.size() != std::size_t(rows * columns)) return;
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      const TuningCell& cell = cells[std::size_t(row * columns + column)];
      put_cell(column + 1, Console::rows + 1 + row, cell.glyph, cell.attribute);
    }
  }
  place_cursor(console);
  wnoutrefresh(stdscr);
  doupdate();
}

namespace {

// Writes the text from the row given, broken at blanks to fit the width (a word longer than
// the width is cut); the row after it.
int write_wrapped(const std::string& text, int row, int width, int height) {
  std::size_t start = 0;
  while (start < text.size() && row < height) {
    std::size_t end = std::min(text.size(), start + static_cast<std::size_t>(width));
    if (end < text.size()) {
      std::size_t blank = text.rfind(' ', end);
      if (blank != std::string::npos && blank > start) end = blank;
    }
    mvwaddnstr(stdscr, row++, 0, text.c_str() + start, static_cast<int>(end - start));
    start = text.find_first_not_of(' ', end);
    if (start == std::string::npos) break;
  }
  return row;
}

}  // namespace

void Display::show_size_notice(int width, int height) {
  werase(stdscr);
  if (width > 0 && height > 0) {
    char notice[96];
    std::snprintf(notice, sizeof notice, "morvanti needs %dx%d; this terminal is %dx%d.",
                  Console::columns, fewest_rows, width, height);
    wattr_set(stdscr, A_NORMAL, 0, nullptr);
    int row = write_wrapped(notice, 0, width, height);
    write_wrapped("Keys are ignored until it fits.", row, width, height);
  }
  set_cursor_visible(false);
  wnoutrefresh(stdscr);
  everything_stale_ = true;
}

bool Display::changed(const Console& console, int column, int row, Half shown) const {
  if (everything_stale_) return true;
  const Drawn& drawn = drawn_[(row - 1) * Console::columns + column - 1];
  const Cell& cell = console.cell(column, row);
  return drawn.code != cell.code || drawn.attribute != cell.attribute || drawn.half != shown ||
         drawn.pointer != pointer_on(column, row, shown);
}

void Display::remember(const Console& console, int column, int row, Half shown) {
  const Cell& cell = console.cell(column, row);
  drawn_[(row - 1) * Console::columns + column - 1] = {cell.code, cell.attribute, shown,
                                                        pointer_on(column, row, shown)};
}

// The pointer on either half of a wide character inverts the whole character.
bool Display::pointer_on(int column, int row, Half shown) const {
  switch (shown) {
    case Half::lead: return under_pointer(column, row) || under_pointer(column + 1, row);
    case Half::trail: return under_pointer(column - 1, row) || under_pointer(column, row);
    case Half::single: break;
  }
  return under_pointer(column, row);
}

namespace {

bool starts_pair(const Console& console, int column, int row) {
  return column < Console::columns && console.half(column, row) == Half::lead &&
         console.half(column + 1, row) == Half::trail;
}

}  // namespace

// A cell is compared with how it was drawn, inside a wide character or alone, so that a lead byte
// that lost its trail is drawn again on its own; ncurses blanks both halves of a wide character
// when one is overwritten, and going left to right redraws any such half that is still needed.
void Display::draw_changes(const Console& console) {
  for (int row = placement_.first_row; row <= Console::rows; ++row) {
    for (int column = 1; column <= Console::columns;) {
      if (starts_pair(console, column, row)) {
        if (changed(console, column, row, Half::lead) ||
            changed(console, column + 1, row, Half::trail)) {
          draw_pair(console, column, row);
        }
        column += 2;
      } else {
        if (changed(console, column, row, Half::single)) draw_single(console, column, row);
        ++column;
      }
    }
  }
}

void Display::draw_single(const Console& console, int column, int row) {
  const Cell& cell = console.cell(column, row);
  const bool pointer = pointer_on(column, row, Half::single);
  put_cell(column, row, glyphs_[cell.code],
           pointer ? pointer_attribute(cell.attribute) : cell.attribute);
  remember(console, column, row, Half::single);
}

// A double-byte character is one wide character with the lead cell's colours; one the terminal
// cannot show two columns wide is drawn as a replacement mark and a blank, keeping the columns.
void Display::draw_pair(const Console& console, int column, int row) {
  const Cell& lead = console.cell(column, row);
  const Cell& trail = console.cell(column + 1, row);
  const bool pointer = pointer_on(column, row, Half::lead);
  const std::uint8_t lead_attribute = pointer ? pointer_attribute(lead.attribute) : lead.attribute;
  const std::uint8_t trail_attribute =
      pointer ? pointer_attribute(trail.attribute) : trail.attribute;
  const char32_t shown = cp932_glyph(lead.code, trail.code);
  const bool wide = unicode_ && shown != replacement_character &&
                    wcwidth(static_cast<wchar_t>(shown)) == 2 &&
                    !cell_look(lead_attribute, available_colours_).hidden;
  if (wide) {
    put_cell(column, row, shown, lead_attribute);
  } else {
    put_cell(column, row, unicode_ ? replacement_character : ascii_approximation(shown),
             lead_attribute);
    put_cell(column + 1, row, U' ', trail_attribute);
  }
  remember(console, column, row, Half::lead);
  remember(console, column + 1, row, Half::trail);
}

void Display::put_cell(int column, int row, char32_t shown, std::uint8_t attribute) {
  const CellLook look = cell_look(attribute, available_colours_);
  attr_t attributes = A_NORMAL;
  if (look.bold) attributes |= A_BOLD;
  if (look.reverse) attributes |= A_REVERSE;
  const short pair = look.coloured ? colour_pair(look.text, look.background) : 0;
  const wchar_t text[2] = {look.hidden ? L' ' : static_cast<wchar_t>(shown), L'\0'};
  cchar_t cell;
  setcchar(&cell, text, attributes, pair, nullptr);
  // Fails only in the bottom-right cell, where the cursor cannot advance; the cell is stored
  // all the same, and scrolling is off, so nothing moves.
  mvwadd_wch(stdscr, row - placement_.first_row, column - 1, &cell);
}

// Pairs are made as colour combinations first appear: an 8-colour terminal often has only 64,
// too few for every combination at once but plenty for those a screen uses.
short Display::colour_pair(short text, short background) {
  short& pair = pairs_[(text & 15) * 16 + (background & 15)];
  if (pair == 0) {
    if (next_pair_ < COLOR_PAIRS && init_pair(next_pair_, text, background) == OK) {
      pair = next_pair_++;
    } else {
      pair = -1;
    }
  }
  return pair > 0 ? pair : 0;
}

void Display::place_cursor(const Console& console) {
  if (console.cursor_shown() && console.cursor_row() >= placement_.first_row) {
    wmove(stdscr, console.cursor_row() - placement_.first_row, console.cursor_column() - 1);
  }
}

void Display::set_cursor_visible(bool visible) {
  if (cursor_visible_ == static_cast<int>(visible)) return;
  curs_set(visible ? 1 : 0);
  cursor_visible_ = visible;
}

void restore_terminal_from_signal() {
  if (restore_armed == 0) return;
  write_all(reset_sequence, reset_length);
  tcsetattr(STDIN_FILENO, TCSANOW, &user_modes);
}

}  // namespace pc::host
