// The browser's rows below the screen: how the rows divide between the indicator and the
// browser as the key steps through them, which signals a short list of rows shows, and a line
// as drawn (its tone, its newest characters at the right, the unit's signal marked).
#include "platform/host/unit/browser_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rtty_signal.h"

namespace {

using pc::HostKey;
using pc::host::BelowRows;
using pc::host::BrowserLine;
using pc::host::TuningCell;

std::string row_text(const std::vector<TuningCell>& cells, int width, int row) {
  std::string text;
  for (int column = 0; column < width; ++column) text += char(cells[std::size_t(row * width + column)].glyph);
  return text;
}

TEST(BrowserRows, TheKeyStepsThroughTheChoicesBothOnlyWithRoom) {
  EXPECT_EQ(pc::host::next_below_rows(BelowRows::tuning, 9), BelowRows::browser);
  EXPECT_EQ(pc::host::next_below_rows(BelowRows::browser, 9), BelowRows::both);
  EXPECT_EQ(pc::host::next_below_rows(BelowRows::both, 9), BelowRows::tuning);
  EXPECT_EQ(pc::host::next_below_rows(BelowRows::browser, pc::host::rows_for_both - 1),
            BelowRows::tuning);
  EXPECT_EQ(pc::host::browser_key({12, HostKey::ctrl | HostKey::shift}),
            pc::host::BrowserKey::switch_rows);
  EXPECT_EQ(pc::host::browser_key({11, HostKey::ctrl | HostKey::shift}),
            pc::host::BrowserKey::next_signal);
  // The tuning's own keys are not the browser's.
  EXPECT_EQ(pc::host::browser_key({12, HostKey::ctrl}), pc::host::BrowserKey::none);
  EXPECT_EQ(pc::host::browser_key({11, 0}), pc::host::BrowserKey::none);
}

TEST(BrowserRows, RowsDivideWithTheIndicatorOnTop) {
  struct Row {
    BelowRows shown;
    int rows, tuning, browser;
  };
  for (const Row& c : {Row{BelowRows::tuning, 9, 9, 0}, Row{BelowRows::browser, 9, 0, 9},
                       Row{BelowRows::both, 11, 5, 6}, Row{BelowRows::both, 6, 3, 3},
                       Row{BelowRows::both, 4, 0, 4}, Row{BelowRows::browser, 0, 0, 0}}) {
    const auto split = pc::host::split_rows(c.shown, c.rows);
    EXPECT_EQ(split.tuning, c.tuning) << c.rows;
    EXPECT_EQ(split.browser, c.browser) << c.rows;
  }
}

// Five signals on three rows (two lines and the summary): the lowest first, unless the unit's
// signal would not show; then it is among those shown.
TEST(BrowserRows, FewerRowsShowWhatFitsTheUnitsSignalAmongThem) {
  struct Row {
    int tuned, row, line;
  };
  for (const Row& c : {Row{-1, 0, 0}, Row{-1, 1, 1}, Row{1, 1, 1}, Row{3, 0, 2}, Row{3, 1, 3},
                       Row{4, 0, 3}, Row{4, 1, 4}, Row{4, 2, -1}}) {
    EXPECT_EQ(pc::host::line_on_row(5, c.tuned, 3, c.row), c.line)
        << "tuned " << c.tuned << " row " << c.row;
  }
}

TEST(BrowserRows, ALineIsItsToneAndItsNewestCharactersAtTheRight) {
  const std::vector<BrowserLine> lines = {
      {1, 1274.6, 1444.6, "CQ TEST DE JA1ABC JA1ABC TEST"},
      {2, 1580.2, 1750.2, std::string(100, 'R') + "YRY K"},
  };
  constexpr int width = 40;
  const auto cells = pc::host::browser_rows(lines, 1, width, 3, BelowRows::browser);
  EXPECT_EQ(row_text(cells, width, 0), " 1275 Hz   CQ TEST DE JA1ABC JA1ABC TEST");
  EXPECT_EQ(row_text(cells, width, 1), " 1580 Hz RRRRRRRRRRRRRRRRRRRRRRRRRRYRY K");
  EXPECT_EQ(row_text(cells, width, 2).substr(0, 36), " Browser: 2 signals; rows: browser  ");
  // The unit's signal: its tone in white on green.
  EXPECT_EQ(cells[std::size_t(width + 1)].attribute, 0x2F);
  EXPECT_NE(cells[1].attribute, 0x2F);
  EXPECT_EQ(pc::host::tuned_line(lines, 1590), 1);
  EXPECT_EQ(pc::host::tuned_line(lines, 1400), -1);
  // A click's word: the whole word under it, nothing on a blank, the tone or the summary.
  struct Pick {
    int column, row;
    const char* word;
  };
  for (const Pick& c : {Pick{33, 0, "JA1ABC"}, Pick{22, 0, "JA1ABC"}, Pick{39, 0, "TEST"},
                        Pick{28, 0, ""}, Pick{3, 0, ""}, Pick{9, 1, "RRRRRRRRRRRRRRRRRRRRRRRRRRYRY"},
                        Pick{5, 2, ""}}) {
    EXPECT_EQ(pc::host::word_at(cells, width, 3, c.column, c.row), c.word)
        << "column " << c.column << " row " << c.row;
  }
}

// The second press ends a double click only on the same line, soon and near the first; its
// word is the first press's (the text moves on between them).
TEST(BrowserRows, ADoubleClickIsTwoPressesOnALineSoonAndNear) {
  using pc::host::BrowserClicks;
  constexpr std::uint64_t first_us = 10'000'000;
  struct Case {
    const char* what;
    std::uint64_t after_us;
    int column, row;
    bool double_click;
  } cases[] = {
      {"at once on the cell", 200'000, 40, 2, true},
      {"a few cells on", BrowserClicks::double_click_us, 40 + BrowserClicks::double_click_cells, 2, true},
      {"too late", BrowserClicks::double_click_us + 1, 40, 2, false},
      {"another line", 200'000, 40, 3, false},
      {"too far along", 200'000, 41 + BrowserClicks::double_click_cells, 2, false},
  };
  for (const Case& c : cases) {
    BrowserClicks clicks;
    EXPECT_FALSE(clicks.pressed(first_us, 40, 2, "JA1ZZZ")) << c.what;
    EXPECT_EQ(clicks.pressed(first_us + c.after_us, c.column, c.row, "A1ZZZ"), c.double_click) << c.what;
    if (c.double_click) {
      EXPECT_EQ(clicks.double_clicked(), "JA1ZZZ") << c.what;
    }
  }
  // A third press starts afresh, and a press taken for something else starts nothing.
  BrowserClicks clicks;
  clicks.pressed(first_us, 40, 2, "A");
  EXPECT_TRUE(clicks.pressed(first_us + 100'000, 40, 2, "B"));
  EXPECT_FALSE(clicks.pressed(first_us + 200'000, 40, 2, "C"));
  clicks.forget();
  EXPECT_FALSE(clicks.pressed(first_us + 300'000, 40, 2, "D"));
}

// What a station sent, as its line shows it: figures until a blank, a line end as one blank.
TEST(BrowserState, ASignalsLineHoldsItsTextInLettersAndFigures) {
  constexpr unsigned rate = 12000;  // as the unit's receiver hears a card's audio
  rtty_signal::Keying keying;
  keying.rate = rate;
  keying.mark_hz = 1275;
  std::vector<float> audio = rtty_signal::key_tones(
      rtty_signal::text_to_codes("CQ CQ DE JA1ABC 599 5NN\nTU 73 K"), keying);
  audio.resize(audio.size() + 2 * rate, 0.0f);
  pc::host::BrowserState state(rate, pc::tu::BrowserSettings{});
  std::vector<BrowserLine> seen;
  for (std::size_t at = 0; at < audio.size(); at += rate / 10) {
    const std::size_t count = std::min<std::size_t>(rate / 10, audio.size() - at);
    const std::vector<float> piece(audio.begin() + long(at), audio.begin() + long(at + count));
    state.hear(piece.data(), piece.size(), piece, 1);
    if (!state.lines().empty()) seen = state.lines();
  }
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_NEAR(seen[0].mark_hz, 1275, 3);
  EXPECT_EQ(seen[0].text, "CQ CQ DE JA1ABC 599 5NN TU 73 K");
}

}  // namespace
