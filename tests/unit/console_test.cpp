// The console model, driven as short scripts: write text, then check cursor and cells.
#include "platform/console/console.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using pc::Console;

// The cast keeps bytes from 0x80 up as 128 to 255; a signed char would pass them on as negative
// numbers.
void write(Console& console, const std::string& text) {
  for (char c : text) console.put(static_cast<std::uint8_t>(c));
}

// Takes absolute screen columns and rows, both ends included, whatever window is current. Cursor
// positions in these tests count from the window's corner instead.
std::string row_text(const Console& console, int row, int from, int to) {
  std::string out;
  for (int column = from; column <= to; ++column) {
    out += static_cast<char>(console.cell(column, row).code);
  }
  return out;
}

// A console with the terminal's receive window current.
Console receive_window() {
  // The window is 76 columns by 18 rows, so window position (x, y) lies at screen cell (x + 2, y +
  // 1).
  Console console;
  console.window(3, 2, 78, 19);
  return console;
}

// Backspace stops at column 1, LF keeps the column, and tab stops lie at 9 and 17: a tab from
// column 8 goes to 9, one from column 9 goes on to 17.
TEST(Console, ControlCodesMoveTheCursor) {
  struct Case {
    const char* text;
    int x, y;
  } cases[] = {
      {"AB", 3, 1},      {"AB\b", 2, 1},         {"\b\b", 1, 1},     {"ABC\r", 1, 1},
      {"AB\n", 3, 2},    {"\t", 9, 1},           {"A\tB\t", 17, 1},  {"1234567\t", 9, 1},
      {"12345678\t", 17, 1},
  };
  for (const Case& c : cases) {
    Console console = receive_window();
    write(console, c.text);
    EXPECT_EQ(console.cursor_x(), c.x) << c.text;
    EXPECT_EQ(console.cursor_y(), c.y) << c.text;
  }
}

// ESC starts no sequence through put(); it takes a cell like the other two, which leaves the
// cursor at column 4.
TEST(Console, OtherControlCodesAreGlyphs) {
  Console console = receive_window();
  write(console, "\x01\x1b\x1f");
  EXPECT_EQ(row_text(console, 2, 3, 5), "\x01\x1b\x1f");
  EXPECT_EQ(console.cursor_x(), 4);
}

// take_bells() hands over the count and clears it, so the second call returns 0.
TEST(Console, BellRingsWithoutMovingOrDrawing) {
  Console console = receive_window();
  write(console, "A\aB");
  EXPECT_EQ(console.take_bells(), 1);
  EXPECT_EQ(row_text(console, 2, 3, 4), "AB");
  EXPECT_EQ(console.take_bells(), 0);
}

// Window column 76 is screen column 78. Filling it moves the cursor to the next row without
// waiting for another character.
TEST(Console, LastColumnWrapsAtOnce) {
  Console console = receive_window();
  console.move_cursor(76, 1);
  write(console, "X");
  EXPECT_EQ(console.cell(78, 2).code, 'X');
  EXPECT_EQ(console.cursor_x(), 1);
  EXPECT_EQ(console.cursor_y(), 2);
}

// The LF on window row 18 scrolls: "last" rises from screen row 19 to 18 and "first" drops off the
// top, while "frame" on screen row 1 lies outside and stays. The column remains 5 because LF
// brings no carriage return.
TEST(Console, BottomRowScrollsOnlyTheWindow) {
  Console console;
  console.move_cursor(1, 1);
  write(console, "frame");
  console.window(3, 2, 78, 19);
  write(console, "first");
  console.move_cursor(1, 18);
  write(console, "last\n");
  EXPECT_EQ(row_text(console, 1, 1, 5), "frame");
  EXPECT_EQ(row_text(console, 2, 3, 7), "     ");
  EXPECT_EQ(row_text(console, 18, 3, 6), "last");
  EXPECT_EQ(row_text(console, 19, 3, 6), "    ");
  EXPECT_EQ(console.cursor_y(), 18);
  EXPECT_EQ(console.cursor_x(), 5);

  console.move_cursor(76, 18);
  write(console, "Z");  // the bottom-right cell wraps and scrolls at once
  EXPECT_EQ(console.cell(78, 18).code, 'Z');
  EXPECT_EQ(console.cursor_x(), 1);
  EXPECT_EQ(console.cursor_y(), 18);
}

// Attribute 0x4E is background 4 in the high half and text colour 14 in the low half.
TEST(Console, ClearWindowUsesTheCurrentColoursAndHomesTheCursor) {
  Console console;
  write(console, "outside");
  console.window(3, 2, 78, 19);
  console.text_colour(14);
  console.background_colour(4);
  write(console, "inside");
  console.clear_window();
  EXPECT_EQ(row_text(console, 1, 1, 7), "outside");
  EXPECT_EQ(console.cell(3, 2).code, ' ');
  EXPECT_EQ(console.cell(78, 19).attribute, 0x4E);
  EXPECT_EQ(console.cursor_column(), 3);
  EXPECT_EQ(console.cursor_row(), 2);
}

// Columns 77 and 0 and row 19 are each one step outside the 76 by 18 window, so the position from
// the first move must survive.
TEST(Console, MovesOutsideTheWindowAreIgnored) {
  Console console = receive_window();
  console.move_cursor(5, 6);
  console.move_cursor(77, 1);
  console.move_cursor(1, 19);
  console.move_cursor(0, 1);
  EXPECT_EQ(console.cursor_x(), 5);
  EXPECT_EQ(console.cursor_y(), 6);
}

// Both corners of the rectangle are included, so two cells need four bytes, code before attribute.
// A caller's buffer must hold twice the number of cells.
TEST(Console, SaveAndRestoreTwoBytesACell) {
  Console console = receive_window();
  console.text_colour(10);
  write(console, "AB");
  std::uint8_t saved[4];
  console.save(pc::Rect{3, 2, 4, 2}, saved);
  EXPECT_EQ(saved[0], 'A');
  EXPECT_EQ(saved[1], 0x0A);
  EXPECT_EQ(saved[2], 'B');
  console.clear_window();
  console.restore(pc::Rect{3, 2, 4, 2}, saved);
  EXPECT_EQ(row_text(console, 2, 3, 4), "AB");
  EXPECT_EQ(console.cell(4, 2).attribute, 0x0A);
}

// 0x40 alone would be "@"; after the lead byte 0x81 it is the second half of one character. The
// literal is split so that B does not become part of the hex escape.
TEST(Console, DoubleByteCharacterTakesTwoCells) {
  Console console = receive_window();
  write(console, "A\x81\x40" "B");
  EXPECT_EQ(console.half(4, 2), pc::Half::lead);
  EXPECT_EQ(console.half(5, 2), pc::Half::trail);
  EXPECT_EQ(console.cell(6, 2).code, 'B');
  EXPECT_EQ(console.cursor_x(), 5);
}

// One cell is left at column 76, too few for the pair. It is filled with a blank and the pair goes
// to columns 1 and 2 of the next row, leaving the cursor at 3.
TEST(Console, DoubleByteCharacterNeverStraddlesTheEdge) {
  Console console = receive_window();
  console.move_cursor(76, 1);
  write(console, "\x82\xa0");
  EXPECT_EQ(console.cell(78, 2).code, ' ');
  EXPECT_EQ(console.half(3, 3), pc::Half::lead);
  EXPECT_EQ(console.cursor_x(), 3);
  EXPECT_EQ(console.cursor_y(), 2);
}

// LF cannot be a trail byte, so the waiting 0x81 is drawn by itself and the LF still moves the
// cursor down.
TEST(Console, LoneLeadByteIsASingleGlyph) {
  Console console = receive_window();
  write(console, "\x81\n");
  EXPECT_EQ(console.cell(3, 2).code, 0x81);
  EXPECT_EQ(console.half(3, 2), pc::Half::single);
  EXPECT_EQ(console.cursor_y(), 2);
}

// The x replaces the trail half; the lead half left behind must turn single too, or it would claim
// a neighbour that is no longer its own.
TEST(Console, OverwritingHalfAPairBreaksIt) {
  Console console = receive_window();
  write(console, "\x81\x40");
  console.move_cursor(2, 1);
  write(console, "x");
  EXPECT_EQ(console.half(3, 2), pc::Half::single);
  EXPECT_EQ(console.half(4, 2), pc::Half::single);
}

// The 0x07 bytes are attributes. Pairing is worked out again from the codes 0x81, 0x40 and A,
// since the saved bytes carry no mark for halves.
TEST(Console, RestoredCellsPairAgain) {
  Console console = receive_window();
  const std::uint8_t cells[] = {0x81, 0x07, 0x40, 0x07, 'A', 0x07};
  console.restore(pc::Rect{3, 2, 5, 2}, cells);
  EXPECT_EQ(console.half(3, 2), pc::Half::lead);
  EXPECT_EQ(console.half(4, 2), pc::Half::trail);
  EXPECT_EQ(console.half(5, 2), pc::Half::single);
}

// The second sequence is cut between two calls, so the parser must keep its state from one to the
// next. Sequences it does not act on are swallowed without drawing, and 5h without the ">" leaves
// the cursor shown.
TEST(Console, DriverStreamSwitchesTheCursorAndBeeps) {
  Console console;
  console.driver_stream("\x1b[>5h");
  EXPECT_FALSE(console.cursor_shown());
  console.driver_stream("\x1b[>5");
  console.driver_stream("l\a");
  EXPECT_TRUE(console.cursor_shown());
  EXPECT_EQ(console.take_bells(), 1);
  console.driver_stream("\x1b[>6h\x1b[5h");
  EXPECT_TRUE(console.cursor_shown());
  EXPECT_EQ(console.cell(1, 1).code, ' ');
}

}  // namespace
