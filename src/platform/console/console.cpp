/*
 * Turns a stream of code bytes into a grid of cells, with a cursor that wraps and scrolls inside
 * the current window. Bytes enter through put, which holds a lead byte back until the next byte
 * shows whether the two form one character; write_cell stores the result and advance moves on.
 * cells_ and halves_ run in parallel and must change together, or a display would pair the wrong
 * bytes. window, move_cursor and clear_window settle a held lead byte first, so it cannot turn up
 * at the new position.
 */
#include "platform/console/console.h"

#include <cstring>

namespace pc {

// The gap between the ranges holds the single-byte katakana: 0xB1 stands alone, while 0x83 waits
// for a trail byte.
bool is_cp932_lead(std::uint8_t byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// Trail bytes overlap ASCII and the lead range, so a byte's role depends on the one before it:
// 0x41 is a letter alone, but a trail after 0x83.
bool is_cp932_trail(std::uint8_t byte) {
  return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFC);
}

void Console::text_mode() {
  cells_.fill(Cell{});
  halves_.fill(Half::single);
  window_ = Rect{1, 1, columns, rows};
  cursor_column_ = 1;
  cursor_row_ = 1;
  attribute_ = 0x07;
  // A held lead byte is dropped here, not drawn, since the screen it belonged to is gone.
  pending_lead_ = -1;
  escape_state_ = 0;
  changed();
}

void Console::window(int left, int top, int right, int bottom) {
  if (left < 1 || top < 1 || right > columns || bottom > rows || left > right || top > bottom) {
    return;
  }
  flush_pending_lead();
  window_ = Rect{left, top, right, bottom};
  cursor_column_ = left;
  cursor_row_ = top;
  changed();
}

void Console::move_cursor(int x, int y) {
  // x and y count from the window's corner: with left at 11, x 5 means column 15. The target is
  // fixed before the flush, so the flushed byte's own advance does not shift it.
  int column = window_.left + x - 1;
  int row = window_.top + y - 1;
  if (x < 1 || y < 1 || column > window_.right || row > window_.bottom) return;
  flush_pending_lead();
  cursor_column_ = column;
  cursor_row_ = row;
  changed();
}

void Console::text_colour(int colour) {
  // Only the low four bits change, and only for cells written later; nothing on the screen changes
  // yet, so the version stays.
  attribute_ = static_cast<std::uint8_t>((attribute_ & 0xF0) | (colour & 0x0F));
}

void Console::background_colour(int colour) {
  attribute_ = static_cast<std::uint8_t>((attribute_ & 0x0F) | ((colour & 0x0F) << 4));
}

void Console::put(std::uint8_t code) {
  // A held lead byte is settled before the new byte. If they do not pair, the lead is drawn alone
  // and the new byte still gets its full treatment below, even as a control code or another lead.
  if (pending_lead_ >= 0) {
    auto lead = static_cast<std::uint8_t>(pending_lead_);
    pending_lead_ = -1;
    if (is_cp932_trail(code)) {
      // A two-cell character never straddles the window edge: it moves to the next row.
      if (cursor_column_ == window_.right) advance(1);
      write_cell(cursor_column_, cursor_row_, lead, Half::lead);
      write_cell(cursor_column_ + 1, cursor_row_, code, Half::trail);
      advance(2);
      return;
    }
    write_cell(cursor_column_, cursor_row_, lead, Half::single);
    advance(1);
  }
  switch (code) {
    case 7:
      ++bells_;
      return;
    case 8:
      // Backspace moves without erasing and stops at the window's left edge.
      if (cursor_column_ > window_.left) --cursor_column_;
      changed();
      return;
    case 9: {
      // Tab stops lie every 8 columns from the window's left edge. In the full window column 1
      // goes to 9; from 73 the next stop would be 81, so the cursor wraps to the next row. No
      // cells are written.
      int next = window_.left + ((cursor_column_ - window_.left) / 8 + 1) * 8;
      if (next > window_.right) {
        advance(window_.right - cursor_column_ + 1);
      } else {
        cursor_column_ = next;
        changed();
      }
      return;
    }
    case 10:
      line_feed();
      return;
    case 13:
      cursor_column_ = window_.left;
      changed();
      return;
    default:
      break;
  }
  if (is_cp932_lead(code)) {
    pending_lead_ = code;
    return;
  }
  write_cell(cursor_column_, cursor_row_, code, Half::single);
  advance(1);
}

void Console::clear_window() {
  flush_pending_lead();
  for (int row = window_.top; row <= window_.bottom; ++row) {
    for (int column = window_.left; column <= window_.right; ++column) {
      write_cell(column, row, ' ', Half::single);
    }
  }
  cursor_column_ = window_.left;
  cursor_row_ = window_.top;
  changed();
}

// Takes two bytes a cell, row by row, so the buffer needs width x height x 2 bytes: 4000 for the
// full screen.
void Console::save(const Rect& area, std::uint8_t* buffer) const {
  for (int row = area.top; row <= area.bottom; ++row) {
    for (int column = area.left; column <= area.right; ++column) {
      const Cell& c = cell(column, row);
      *buffer++ = c.code;
      *buffer++ = c.attribute;
    }
  }
}

void Console::restore(const Rect& area, const std::uint8_t* buffer) {
  for (int row = area.top; row <= area.bottom; ++row) {
    for (int column = area.left; column <= area.right; ++column) {
      Cell& c = cells_[index(column, row)];
      c.code = *buffer++;
      c.attribute = *buffer++;
    }
  }
  mark_pairs(area);
  changed();
}

void Console::driver_stream(const char* text) {
  static constexpr char sequence[] = "\x1b[>5";
  for (; *text != '\0'; ++text) {
    char c = *text;
    // State 4 means the whole prefix has matched, and this character decides; one other than h or
    // l is swallowed. The state outlives the call, so a sequence may be split between two strings.
    if (escape_state_ == 4) {
      if (c == 'h') cursor_shown_ = false;
      if (c == 'l') cursor_shown_ = true;
      escape_state_ = 0;
      changed();
      continue;
    }
    if (c == sequence[escape_state_]) {
      ++escape_state_;
      continue;
    }
    // An ESC that breaks a match starts a new one. Other text is not drawn; only BEL has an
    // effect.
    escape_state_ = (c == '\x1b') ? 1 : 0;
    if (c == '\a') ++bells_;
  }
}

int Console::take_bells() {
  int rung = bells_;
  bells_ = 0;
  return rung;
}

// Overwriting one half of a double-byte character leaves the other half as a lone byte.
void Console::detach_neighbour(int column, int row) {
  Half half = halves_[index(column, row)];
  if (half == Half::lead && column < columns) halves_[index(column + 1, row)] = Half::single;
  if (half == Half::trail && column > 1) halves_[index(column - 1, row)] = Half::single;
}

void Console::write_cell(int column, int row, std::uint8_t code, Half half) {
  // Must come before halves_ is overwritten, as it reads the old half to find the partner.
  detach_neighbour(column, row);
  int i = index(column, row);
  cells_[i] = Cell{code, attribute_};
  halves_[i] = half;
  changed();
}

void Console::advance(int cells) {
  cursor_column_ += cells;
  // The wrap comes as soon as the last column is filled, so a character in the bottom right corner
  // scrolls the window at once.
  if (cursor_column_ > window_.right) {
    cursor_column_ = window_.left;
    line_feed();
  }
  changed();
}

void Console::line_feed() {
  if (cursor_row_ == window_.bottom) {
    scroll_window();
  } else {
    ++cursor_row_;
  }
  changed();
}

void Console::scroll_window() {
  // Only the window's columns move. Going from the top down, each row is copied before it is
  // overwritten.
  int width = window_.right - window_.left + 1;
  for (int row = window_.top; row < window_.bottom; ++row) {
    std::memmove(&cells_[index(window_.left, row)], &cells_[index(window_.left, row + 1)],
                 width * sizeof(Cell));
    std::memmove(&halves_[index(window_.left, row)], &halves_[index(window_.left, row + 1)],
                 width * sizeof(Half));
  }
  for (int column = window_.left; column <= window_.right; ++column) {
    int i = index(column, window_.bottom);
    cells_[i] = Cell{' ', attribute_};
    halves_[i] = Half::single;
  }
  changed();
}

// A lead byte followed by anything but a trail byte is shown on its own.
void Console::flush_pending_lead() {
  if (pending_lead_ < 0) return;
  auto lead = static_cast<std::uint8_t>(pending_lead_);
  pending_lead_ = -1;
  write_cell(cursor_column_, cursor_row_, lead, Half::single);
  advance(1);
}

// Restored cells carry no pairing, so pairs are found again the way the console found them.
void Console::mark_pairs(const Rect& area) {
  for (int row = area.top; row <= area.bottom; ++row) {
    // A pair may straddle the border of the area; its outer half is released while the old marks
    // are still there to read.
    detach_neighbour(area.left, row);
    detach_neighbour(area.right, row);
    for (int column = area.left; column <= area.right; ++column) {
      halves_[index(column, row)] = Half::single;
    }
    for (int column = area.left; column < area.right; ++column) {
      std::uint8_t code = cell(column, row).code;
      std::uint8_t next = cell(column + 1, row).code;
      if (is_cp932_lead(code) && is_cp932_trail(next)) {
        halves_[index(column, row)] = Half::lead;
        halves_[index(column + 1, row)] = Half::trail;
        // Skips the trail byte, which could itself pass as a lead: 0x83 0x83 0x41 is one pair and
        // then a lone 0x41.
        ++column;
      }
    }
  }
}

}  // namespace pc
