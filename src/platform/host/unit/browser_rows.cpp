/*
 * Lays out the browser's signals as coloured cells for the rows below the screen, and turns keys
 * and mouse presses there back into choices, lines and words. split_rows shares out the rows, then
 * browser_rows draws its part, with the index from tuned_line deciding which lines are in view.
 * line_on_row and word_at undo that layout, so they need the same row count, and the same tuned
 * line or width, as the drawing had. Only BrowserClicks keeps state between calls.
 */
#include "platform/host/unit/browser_rows.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace pc::host {

namespace {

// DOS colours of the browser's rows.
constexpr std::uint8_t tone_colour = 0x0E;     // yellow: a signal's mark tone
constexpr std::uint8_t text_colour = 0x07;
constexpr std::uint8_t tuned_colour = 0x2F;    // white on green: the signal the unit is on
constexpr std::uint8_t summary_colour = 0x07;
constexpr std::uint8_t keys_colour = 0x08;     // dark grey

// Columns of a line: the mark tone, right-aligned, then a blank before the text.
constexpr int tone_columns = 8;
// A signal is the unit's when its locked mark tone is this near.
constexpr double tuned_within_hz = 30;

void put_text(std::vector<TuningCell>& cells, int at, int end, const std::string& text,
              std::uint8_t attribute) {
  // Text past `end` is cut, so a long one cannot run into the next row; `at` must not be negative,
  // as nothing checks it.
  for (char c : text) {
    if (at >= end) return;
    cells[std::size_t(at++)] = {char32_t(static_cast<unsigned char>(c)), attribute};
  }
}

// The rows that hold signals: all but the summary's, given two or more.
int line_rows(int rows) { return rows >= 2 ? rows - 1 : rows; }

}  // namespace

BrowserKey browser_key(const HostKey& key) {
  if (key.modifiers != (HostKey::ctrl | HostKey::shift)) return BrowserKey::none;
  return key.function == 12 ? BrowserKey::switch_rows : BrowserKey::next_signal;
}

BelowRows next_below_rows(BelowRows now, int rows_below) {
  switch (now) {
    case BelowRows::tuning:
      return BelowRows::browser;
    case BelowRows::browser:
      return rows_below >= rows_for_both ? BelowRows::both : BelowRows::tuning;
    case BelowRows::both:
      return BelowRows::tuning;
  }
  return BelowRows::tuning;
}

RowsSplit split_rows(BelowRows shown, int rows_below) {
  if (shown == BelowRows::tuning) return {rows_below, 0};
  if (shown == BelowRows::browser || rows_below < rows_for_both) return {0, rows_below};
  // An odd row goes to the browser: 21 rows split 10 and 11, unless the indicator's minimum is
  // larger.
  const int tuning = std::max(tuning_rows_with_summary, rows_below / 2);
  return {tuning, rows_below - tuning};
}

const char* below_rows_name(BelowRows shown) {
  switch (shown) {
    case BelowRows::tuning:
      return "tuning";
    case BelowRows::browser:
      return "browser";
    case BelowRows::both:
      return "tuning and browser";
  }
  return "tuning";
}

int tuned_line(const std::vector<BrowserLine>& lines, double locked_mark_hz) {
  int best = -1;
  double nearest = tuned_within_hz;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const double off = std::abs(lines[i].mark_hz - locked_mark_hz);
    // Exactly 30 Hz off still counts, and a tie goes to the later line: with marks at 1000 and
    // 1040, a lock at 1020 gives index 1.
    if (off <= nearest) best = int(i), nearest = off;
  }
  return best;
}

int first_line_shown(int line_count, int tuned, int shown) {
  if (shown <= 0 || line_count <= shown || tuned < shown) return 0;
  // Puts the tuned line mid-view, but never scrolls past the last line. Of 10 lines with 4 shown,
  // tuned 6 starts at 4, and tuned 9 at 6 rather than 7.
  return std::min(tuned - shown / 2, line_count - shown);
}

int line_on_row(int line_count, int tuned, int rows, int row) {
  const int shown = line_rows(rows);
  if (row < 0 || row >= shown) return -1;
  const int line = first_line_shown(line_count, tuned, shown) + row;
  return line < line_count ? line : -1;
}

std::string word_at(const std::vector<TuningCell>& cells, int width, int rows, int column,
                    int row) {
  // The size check rejects cells drawn for other dimensions, which the indexing below would
  // misread.
  if (row < 0 || row >= line_rows(rows) || column <= tone_columns || column >= width ||
      cells.size() != std::size_t(width * rows)) {
    return {};
  }
  auto glyph = [&](int at) { return cells[std::size_t(row * width + at)].glyph; };
  if (glyph(column) == U' ') return {};
  int first = column, end = column;
  while (first > tone_columns + 1 && glyph(first - 1) != U' ') --first;
  while (end < width && glyph(end) != U' ') ++end;
  std::string word;
  for (int at = first; at < end; ++at) word += char(glyph(at));
  return word;
}

std::vector<TuningCell> browser_rows(const std::vector<BrowserLine>& lines, int tuned, int width,
                                     int rows, BelowRows shown) {
  std::vector<TuningCell> cells(std::size_t(std::max(0, width * rows)), TuningCell{U' ', text_colour});
  if (width <= 0 || rows <= 0) return cells;
  const int shown_lines = line_rows(rows);
  const int first = first_line_shown(int(lines.size()), tuned, shown_lines);
  for (int row = 0; row < shown_lines && first + row < int(lines.size()); ++row) {
    const BrowserLine& line = lines[std::size_t(first + row)];
    const int start = row * width, end = start + width;
    const bool is_tuned = first + row == tuned;
    char tone[16];
    std::snprintf(tone, sizeof tone, "%5ld Hz", std::lround(line.mark_hz));
    put_text(cells, start, end, tone, is_tuned ? tuned_colour : tone_colour);
    // The newest characters, ending at the row's last column.
    const int room = width - tone_columns - 1;
    if (room <= 0) continue;
    const std::string& text = line.text;
    const std::size_t from = text.size() > std::size_t(room) ? text.size() - std::size_t(room) : 0;
    // Right-aligned by its length: at width 80 there is room for 71 characters, so 10 fill columns
    // 70 to 79 and 200 lose their oldest 129.
    put_text(cells, end - int(text.size() - from), end, text.substr(from), text_colour);
  }
  if (rows >= 2) {
    const int start = (rows - 1) * width, end = start + width;
    char summary[96];
    std::snprintf(summary, sizeof summary, "Browser: %zu signal%s; rows: %s", lines.size(),
                  lines.size() == 1 ? "" : "s", below_rows_name(shown));
    put_text(cells, start + 1, end, summary, summary_colour);
    const std::string keys = "Ctrl+Shift+F12 rows, Ctrl+Shift+F11 next";
    const int keys_at = end - 1 - int(keys.size());
    // The key help is drawn whole or not at all, at least three blanks after the summary. At width
    // 80 it starts at column 39, which leaves room after "rows: browser" but not after "rows:
    // tuning and browser".
    if (keys_at > start + 1 + int(std::string(summary).size()) + 2) {
      put_text(cells, keys_at, end, keys, keys_colour);
    }
  }
  return cells;
}

bool BrowserClicks::pressed(std::uint64_t now_us, int column, int row, const std::string& word) {
  // The subtraction is unsigned, so a time before the first press wraps to a huge gap and counts
  // as a new first press.
  const bool second = first_us_ != 0 && now_us - first_us_ <= double_click_us && row == row_ &&
                      std::abs(column - column_) <= double_click_cells;
  if (second) {
    // Cleared so that a third quick press starts a new pair; word_ stays for double_clicked().
    first_us_ = 0;
    return true;
  }
  // Zero means no press, so one at time 0 is stored as 1.
  first_us_ = std::max<std::uint64_t>(now_us, 1);
  column_ = column;
  row_ = row;
  word_ = word;
  return false;
}

}  // namespace pc::host
