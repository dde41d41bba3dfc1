// The passband browser's rows below the screen: one line per signal, by frequency, its mark
// tone and the latest characters it sent, the newest at the right; the signal the unit is
// tuned to stands out. A key switches the rows between the tuning indicator, the browser, and
// both when there is room; another steps the unit from signal to signal.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/unit/browser_state.h"
#include "platform/host/unit/tuning_display.h"
#include "platform/input/key_decoder.h"

namespace pc::host {

// What the rows below the screen show.
enum class BelowRows { tuning, browser, both };
// Both need the indicator's three rows and the browser's summary with a line at least.
inline constexpr int rows_for_both = tuning_rows_with_summary + 3;

// The keys of the browser, beside the tuning's: Ctrl+Shift+F12 switches the rows, and
// Ctrl+Shift+F11 puts the unit on the next signal up (round to the lowest).
enum class BrowserKey { none, switch_rows, next_signal };
BrowserKey browser_key(const HostKey& key);

// The next choice: the tuning, the browser, both (given room for them), and round again.
BelowRows next_below_rows(BelowRows now, int rows_below);
// How many of the rows each shows, the indicator on top. Both without room for them is the
// browser alone.
struct RowsSplit {
  int tuning, browser;
};
RowsSplit split_rows(BelowRows shown, int rows_below);
// The choice as the summary tells it: "tuning", "browser", "tuning and browser".
const char* below_rows_name(BelowRows shown);

// The line of the signal the unit is on (its locked mark tone within the signal's reach), or
// -1.
int tuned_line(const std::vector<BrowserLine>& lines, double locked_mark_hz);
// The first line shown, given rows for `shown` lines: from the lowest signal, or so that the
// tuned one is shown.
int first_line_shown(int line_count, int tuned, int shown);

// The browser's rows, top to bottom, `width` cells each: a line a signal, then (given two rows
// or more) the summary with the rows' choice and the keys.
std::vector<TuningCell> browser_rows(const std::vector<BrowserLine>& lines, int tuned, int width,
                                     int rows, BelowRows shown);
// The line (an index of `lines`) drawn on a row of the browser's rows, or -1.
int line_on_row(int line_count, int tuned, int rows, int row);
// The word of a line's text drawn at a cell of the browser's rows (as browser_rows drew them):
// empty on a blank, on the summary and on the mark tones.
std::string word_at(const std::vector<TuningCell>& cells, int width, int rows, int column, int row);

// Presses of the left button on the browser's lines: the second of two on one line, within
// half a second and a few cells of each other, is a double click. The text moves on between
// them, so the word is the one under the first press.
class BrowserClicks {
 public:
  static constexpr std::uint64_t double_click_us = 500'000;
  static constexpr int double_click_cells = 3;
  // A press on a row at a moment, with the word then under it: true when it ends a double
  // click, whose word is then double_clicked().
  bool pressed(std::uint64_t now_us, int column, int row, const std::string& word);
  const std::string& double_clicked() const { return word_; }
  // A press taken for something else starts no double click.
  void forget() { first_us_ = 0; }

 private:
  std::uint64_t first_us_ = 0;  // the first press, 0 for none
  int column_ = 0, row_ = 0;
  std::string word_;
};

}  // namespace pc::host
