// The 80x25 text console as the terminal sees it: cells of one code byte and one attribute,
// a current window, a cursor and the console's output rules. It is the single truth about
// the screen; the host display only copies what changed, and tests read it directly.
#pragma once

#include <array>
#include <cstdint>

namespace pc {

struct Cell {
  std::uint8_t code = ' ';
  std::uint8_t attribute = 0x07;  // text colour | background << 4
};

// How a cell takes part in a code page 932 double-byte character.
enum class Half : std::uint8_t { single, lead, trail };

struct Rect {
  int left, top, right, bottom;  // absolute, 1-based, inclusive
};

bool is_cp932_lead(std::uint8_t byte);
bool is_cp932_trail(std::uint8_t byte);

class Console {
 public:
  static constexpr int columns = 80;
  static constexpr int rows = 25;

  Console() { text_mode(); }

  void text_mode();  // all cells blank in light grey on black, full window, cursor (1,1)
  void window(int left, int top, int right, int bottom);  // ignored unless inside the screen
  void move_cursor(int x, int y);                         // ignored unless inside the window
  int cursor_x() const { return cursor_column_ - window_.left + 1; }
  int cursor_y() const { return cursor_row_ - window_.top + 1; }
  void text_colour(int colour);
  void background_colour(int colour);
  void put(std::uint8_t code);
  void clear_window();
  void save(const Rect& area, std::uint8_t* buffer) const;
  void restore(const Rect& area, const std::uint8_t* buffer);
  // The console driver's view of the standard output stream: cursor escapes and bells.
  void driver_stream(const char* text);

  // Read back, for displays and tests. Coordinates are absolute.
  const Cell& cell(int column, int row) const { return cells_[index(column, row)]; }
  Half half(int column, int row) const { return halves_[index(column, row)]; }
  int cursor_column() const { return cursor_column_; }
  int cursor_row() const { return cursor_row_; }
  bool cursor_shown() const { return cursor_shown_; }
  const Rect& current_window() const { return window_; }
  std::uint8_t attribute() const { return attribute_; }
  // Bells rung since the last call (BEL written or put).
  int take_bells();
  // Grows with every change of cells, cursor or cursor visibility.
  std::uint64_t version() const { return version_; }

 private:
  static int index(int column, int row) { return (row - 1) * columns + (column - 1); }
  void write_cell(int column, int row, std::uint8_t code, Half half);
  void detach_neighbour(int column, int row);
  void advance(int cells);
  void line_feed();
  void scroll_window();
  void flush_pending_lead();
  void mark_pairs(const Rect& area);
  void changed() { ++version_; }

  std::array<Cell, columns * rows> cells_{};
  std::array<Half, columns * rows> halves_{};
  Rect window_{1, 1, columns, rows};
  int cursor_column_ = 1;
  int cursor_row_ = 1;
  std::uint8_t attribute_ = 0x07;
  bool cursor_shown_ = true;
  int pending_lead_ = -1;  // a lead byte waiting for its trail byte
  int bells_ = 0;
  int escape_state_ = 0;   // progress through ESC "[>5" of the driver stream
  std::uint64_t version_ = 0;
};

}  // namespace pc
