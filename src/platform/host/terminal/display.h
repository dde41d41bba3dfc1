// The console model shown in the user's real terminal through ncursesw. The model is the single
// truth about the screen; this only copies the cells that changed since the last show.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/console/console.h"
#include "platform/host/unit/tuning_display.h"

namespace pc::host {

// A DOS colour (0-15) as a curses colour number: with 16 colours the bright ones are +8, with
// 8 they are the base colour drawn bold.
struct CursesColour {
  short colour;
  bool bold;
};
CursesColour curses_colour(int dos_colour, int available_colours);

// How one cell attribute is drawn. Fewer than 8 available colours means monochrome: no colours,
// a non-black background in reverse video, bright text in bold.
struct CellLook {
  bool coloured;
  short text;        // curses colour numbers, when coloured
  short background;
  bool bold;
  bool reverse;
  bool hidden;       // text in its own background colour, which the console shows as blank
};
CellLook cell_look(std::uint8_t attribute, int available_colours);

// Where the 80x25 screen stands in a terminal of a size: its top-left corner at the terminal's,
// rows below it and columns right of it left free. In the 24 rows of most terminal emulators
// and ssh sessions it leaves out its first row, the frame's top border, which carries
// nothing; with fewer rows or columns it does not fit.
struct Placement {
  bool fits;
  int first_row;  // the screen row drawn on the terminal's first row
};
Placement place_screen(int width, int height);

// Why the screen cannot be drawn on the terminal type TERM names, or "" when it can: terminfo
// must know the type, and the type must be able to place the cursor (TERM=dumb cannot).
std::string terminal_type_problem();
// What a user whose terminal type will not do is told to try: a type terminfo has everywhere.
inline constexpr char terminal_type_advice[] = "try TERM=xterm-256color";

class Display {
 public:
  Display() = default;
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;
  ~Display() { close(); }

  // Takes over the terminal on stdin/stdout in raw mode: no signals from Ctrl+C, Ctrl+Z or
  // Ctrl+\, no XON/XOFF, no echo. ncurses never reads the keyboard: the program reads fd 0
  // itself. False, and what the user must be told, when either is not a terminal or the
  // terminal type is unknown or cannot place the cursor.
  bool open(std::string& problem);
  // Gives the terminal back as the user had it; harmless when not open.
  void close();
  // Draws the model at the top-left and places or hides the cursor as the model says.
  void show(const Console& console);
  // Call after SIGWINCH: takes the new size and redraws everything at the next show.
  void resized();
  // The screen is shown whole: while it is not, the operator sees only a notice.
  bool screen_fits() const { return placement_.fits; }
  // The screen row shown on a row of the terminal (1-based), as the mouse reports it.
  int screen_row(int terminal_row) const { return terminal_row + placement_.first_row - 1; }
  void beep();

  // ---- the rows a terminal taller than the screen has below it ----
  int width() const;
  int rows_below() const;
  // Which of those rows (0-based) a row of the terminal (1-based) is; -1 for one of the screen.
  int row_below(int terminal_row) const;
  bool unicode() const { return unicode_; }
  // Draws the cells (rows_below() rows of width() cells) there, the cursor left where the
  // console has it.
  void show_below(const Console& console, const std::vector<TuningCell>& cells);

  // ---- mouse ----
  // The terminal can report the mouse (terminfo knows a mouse key, or it is of a family that
  // reports in xterm's way). Known once open.
  bool mouse_capable() const { return mouse_capable_; }
  // Asks the terminal for SGR mouse reports: presses and releases, or every movement too.
  void report_mouse(bool motion);

 private:
  struct Drawn {
    std::uint8_t code;
    std::uint8_t attribute;
    Half half;  // as drawn: part of a wide character or on its own
    bool pointer;  // drawn with the mouse pointer on it
  };
  bool under_pointer(int column, int row) const {
    return column == pointer_column_ && row == pointer_row_;
  }
  bool pointer_on(int column, int row, Half shown) const;

  void draw_changes(const Console& console);
  void draw_pair(const Console& console, int column, int row);
  void draw_single(const Console& console, int column, int row);
  void put_cell(int column, int row, char32_t glyph, std::uint8_t attribute);
  void place_cursor(const Console& console);
  void show_size_notice(int width, int height);
  void set_cursor_visible(bool visible);
  short colour_pair(short text, short background);
  bool changed(const Console& console, int column, int row, Half shown) const;
  void remember(const Console& console, int column, int row, Half shown);

  void take_size();

  bool open_ = false;
  Placement placement_{true, 1};
  bool unicode_ = true;
  bool everything_stale_ = true;
  int cursor_visible_ = -1;  // unknown until first set
  int available_colours_ = 0;
  short next_pair_ = 1;
  std::array<short, 16 * 16> pairs_{};  // curses pair by text * 16 + background; 0 = none yet
  std::array<Drawn, Console::columns * Console::rows> drawn_{};
  std::array<wchar_t, 256> glyphs_{};  // each single-byte code as this terminal can show it
  void* screen_ = nullptr;  // the ncurses SCREEN
  bool mouse_capable_ = false;
  int pointer_column_ = 0;  // the visible mouse pointer's cell; 0 while it is hidden
  int pointer_row_ = 0;
};

// Async-signal-safe: puts the terminal back as the user had it (saved terminal modes, normal
// screen, attributes and cursor, mouse reporting off). Harmless when the display is not open.
void restore_terminal_from_signal();

}  // namespace pc::host
