// The built-in unit's tuning indicator and front-panel keys: what each key does to the
// switches, a tone's power in the slice it falls in, and the rows drawn from the levels: bars,
// the tones marked on the scale and where the receiver has locked, the summary.
#include "platform/host/unit/tuning_display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

namespace {

using pc::HostKey;
using pc::host::TuningCell;
using pc::host::TuSettings;
using pc::host::TuTuning;

// The settings before a key press and those wanted after it; the shift is wanted unchanged, so it
// is compared with `before`.
struct Turn {
  const char* name;
  HostKey key;
  TuSettings before, after;
};
// GoogleTest finds this by argument lookup and prints the name for the parameter; without it the
// struct would be shown as raw bytes.
void PrintTo(const Turn& c, std::ostream* out) { *out << c.name; }

// Fills in just what the keys can change; the other settings keep their defaults.
TuSettings panel(double mark, bool reverse, double afc) {
  TuSettings settings;
  settings.mark_hz = mark;
  settings.reverse = reverse;
  settings.afc_hz = afc;
  return settings;
}

class TurnPanel : public ::testing::TestWithParam<Turn> {};

TEST_P(TurnPanel, KeyTurnsItsSwitch) {
  TuSettings settings = GetParam().before;
  EXPECT_TRUE(pc::host::turn_panel(GetParam().key, settings));
  EXPECT_EQ(settings.mark_hz, GetParam().after.mark_hz);
  EXPECT_EQ(settings.reverse, GetParam().after.reverse);
  EXPECT_EQ(settings.afc_hz, GetParam().after.afc_hz);
  EXPECT_EQ(settings.shift_hz, GetParam().before.shift_hz);
}

constexpr int ctrl = HostKey::ctrl, alt = HostKey::alt, shift = HostKey::shift;

// F11 and F12 move the mark by 10 Hz, or by 100 with Shift, and stop at the limits: 350 - 100
// would be 250 and becomes 300, 3450 + 100 becomes 3500. Ctrl and Alt do the same as each other.
// With either, F11 flips reverse and F12 steps the AFC through 100, 50, 25, off and back to 100; a
// width between the steps goes to the next narrower one, 30 to 25.
INSTANTIATE_TEST_SUITE_P(
    TuningKeys, TurnPanel,
    ::testing::Values(
        Turn{"F11TunesDown", {11, 0}, panel(2125, false, 0), panel(2115, false, 0)},
        Turn{"F12TunesUp", {12, 0}, panel(2125, true, 50), panel(2135, true, 50)},
        Turn{"ShiftStepsAHundred", {11, shift}, panel(2125, false, 0), panel(2025, false, 0)},
        Turn{"NotBelowTheLowestMark", {11, shift}, panel(350, false, 0), panel(300, false, 0)},
        Turn{"NotAboveTheHighestMark", {12, shift}, panel(3450, false, 0), panel(3500, false, 0)},
        Turn{"CtrlF11Reverses", {11, ctrl}, panel(2125, false, 0), panel(2125, true, 0)},
        Turn{"AltF11ReversesBack", {11, alt}, panel(2125, true, 0), panel(2125, false, 0)},
        Turn{"AfcFromOffToWidest", {12, ctrl}, panel(2125, false, 0), panel(2125, false, 100)},
        Turn{"AfcNarrows", {12, ctrl}, panel(2125, false, 100), panel(2125, false, 50)},
        Turn{"AfcNarrowsFromAnyWidth", {12, alt}, panel(2125, false, 30), panel(2125, false, 25)},
        Turn{"AfcNarrowestToOff", {12, ctrl}, panel(2125, false, 25), panel(2125, false, 0)}),
    [](const auto& info) { return std::string(info.param.name); });

// Ctrl and Shift together are no panel key, so the false result must come with settings left
// untouched.
TEST(TuningKeys, CtrlShiftDoesNothing) {
  TuSettings settings = panel(2125, false, 50);
  EXPECT_FALSE(pc::host::turn_panel({11, ctrl | shift}, settings));
  EXPECT_FALSE(pc::host::turn_panel({12, ctrl | shift}, settings));
  EXPECT_EQ(settings.mark_hz, 2125);
  EXPECT_FALSE(settings.reverse);
  EXPECT_EQ(settings.afc_hz, 50);
}

// The panel's mark is the lower tone whichever way round they are, while `tones` holds the real
// mark and space; a mark above the space therefore means reversed. The panel's shift is not filled
// in, so only the distance between the tones tells the set shift.
TuTuning view(double mark, double space, double offset, double afc = 100) {
  TuTuning tuning;
  tuning.rate = 12000;
  tuning.audio.assign(1024, 0.0f);
  tuning.panel.mark_hz = std::min(mark, space);
  tuning.panel.reverse = mark > space;
  tuning.panel.afc_hz = afc;
  tuning.tones = {mark, space};
  tuning.offset_hz = offset;
  return tuning;
}

constexpr int width = 80;

// Rounds down to the column that holds the frequency. Over 1500-3500 Hz a column is 25 Hz, so 2125
// falls in column 25 and 2295 (31.8) in column 31. The frequency must lie below the band's upper
// edge, or the result is past the last column.
int column_of(double hz, const TuTuning& tuning) {
  const auto band = pc::host::tuning_band(tuning);
  return int((hz - band.low_hz) / (band.high_hz - band.low_hz) * width);
}

TEST(TuningIndicator, BandSpansTheTonesWithRoomAtLeast1500To3500) {
  auto band = pc::host::tuning_band(view(2125, 2295, 0));
  EXPECT_EQ(band.low_hz, 1500);
  EXPECT_EQ(band.high_hz, 3500);
  band = pc::host::tuning_band(view(1275, 2125, 0));
  EXPECT_LE(band.low_hz, 1275 - 100);
  band = pc::host::tuning_band(view(3400, 3570, 0));
  EXPECT_GE(band.high_hz, 3570 + 100);
  // Audio at 12000 samples a second holds nothing above half of that.
  EXPECT_LE(band.high_hz, 6000);  // within what the audio holds
}

TEST(TuningIndicator, ToneShowsInItsOwnSlice) {
  for (double hz : {1530.0, 2125.0, 2295.0, 3470.0}) {
    TuTuning tuning = view(2125, 2295, 0);
    for (std::size_t i = 0; i < tuning.audio.size(); ++i) {
      // A tone of amplitude 0.5 should read about -6 dB. The second term, 80 dB below full scale,
      // gives the other slices a faint background instead of pure silence.
      tuning.audio[i] = float(0.5 * std::sin(2 * std::numbers::pi * hz * double(i) / 12000) +
                              1e-4 * std::sin(double(i * i)));
    }
    const auto levels =
        pc::host::band_levels(tuning.audio, tuning.rate, pc::host::tuning_band(tuning), width);
    ASSERT_EQ(levels.size(), std::size_t(width));
    const auto loudest = std::max_element(levels.begin(), levels.end()) - levels.begin();
    // One column either way is allowed, since a tone near a slice's edge may spill into its
    // neighbour.
    EXPECT_NEAR(loudest, column_of(hz, tuning), 1) << hz << " Hz";
    EXPECT_NEAR(levels[std::size_t(loudest)], 20 * std::log10(0.5), 3) << hz << " Hz";
    std::vector<double> sorted = levels;
    std::sort(sorted.begin(), sorted.end());
    // The median slice stands for the background. A gap of over 40 dB shows that the tone's power
    // stays near its own slice instead of leaking across the band.
    EXPECT_GT(levels[std::size_t(loudest)] - sorted[width / 2], 40) << hz << " Hz";
  }
}

// The cells lie row after row, `width` to a row, so a character's place in the text is its column.
std::u32string row_text(const std::vector<TuningCell>& cells, int row) {
  std::u32string text;
  for (int column = 0; column < width; ++column) text += cells[std::size_t(row * width + column)].glyph;
  return text;
}

// Narrows each character to a char, so it suits the scale and summary rows but not bars drawn with
// block glyphs.
std::string ascii(const std::u32string& text) { return std::string(text.begin(), text.end()); }

// Flat noise with one full bar at 2200 Hz.
std::vector<double> one_peak(const TuTuning& tuning) {
  std::vector<double> levels(width, -60.0);
  levels[std::size_t(column_of(2200, tuning))] = 0;
  return levels;
}

TEST(TuningIndicator, RowsMarkTheTonesAndTheLockAndSumUp) {
  const TuTuning tuning = view(2125, 2295, 40);
  // Five rows are three of bars, then the scale, then the summary. The 0 is the port's index,
  // shown as COM1, and the final false draws the bars with '#' rather than block glyphs.
  const auto cells = pc::host::tuning_rows(one_peak(tuning), tuning, 0, width, 5, false);
  ASSERT_EQ(cells.size(), std::size_t(5 * width));
  const int peak = column_of(2200, tuning);
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(row_text(cells, row)[std::size_t(peak)], U'#') << "bar row " << row;
    EXPECT_EQ(row_text(cells, row)[std::size_t(peak + 1)], U' ') << "bar row " << row;
  }
  const std::string scale = ascii(row_text(cells, 3));
  EXPECT_EQ(scale[std::size_t(column_of(2125, tuning))], 'M') << scale;
  EXPECT_EQ(scale[std::size_t(column_of(2295, tuning))], 'S') << scale;
  // The 40 Hz offset moves both lock marks: 2165 is in column 26 beside the M in 25, and 2335 in
  // column 33, two past the S.
  EXPECT_EQ(scale[std::size_t(column_of(2165, tuning))], '^') << scale;
  EXPECT_EQ(scale[std::size_t(column_of(2335, tuning))], '^') << scale;
  EXPECT_EQ(scale.substr(0, 4), "1500") << scale;
  EXPECT_EQ(scale.substr(width - 4), "3500") << scale;
  // A label is centred on its frequency: 3000 Hz is column 60, so its four digits start at 58. The
  // labels at the two ends are instead pushed inside the row.
  EXPECT_EQ(scale.substr(std::size_t(column_of(3000, tuning)) - 2, 4), "3000") << scale;
  EXPECT_NE(ascii(row_text(cells, 4)).find("COM1 unit: mark 2125, space 2295 Hz, reverse off, "
                                            "AFC 100 Hz, locked +40 Hz"),
            std::string::npos)
      << ascii(row_text(cells, 4));
}

TEST(TuningIndicator, ReceiverOnTheTonesShowsNoSeparateLock) {
  // With an offset of 3 Hz, 2298 and 2128 fall in the same columns as the tones, 31 and 25, where
  // M and S must win over a lock mark.
  const TuTuning tuning = view(2295, 2125, 3, 0);  // reversed, AFC off
  const auto cells = pc::host::tuning_rows(one_peak(tuning), tuning, 1, width, 3, true);
  const std::u32string scale = row_text(cells, 1);
  EXPECT_EQ(std::count(scale.begin(), scale.end(), U'^'), 0);
  EXPECT_EQ(scale[std::size_t(column_of(2295, tuning))], U'M');
  EXPECT_EQ(scale[std::size_t(column_of(2125, tuning))], U'S');
  EXPECT_EQ(row_text(cells, 0)[std::size_t(column_of(2200, tuning))], U'\u2588');
  EXPECT_NE(ascii(row_text(cells, 2)).find("COM2 unit: mark 2295, space 2125 Hz, reverse on, AFC off"),
            std::string::npos);
}

TEST(TuningIndicator, FewRowsKeepTheBarsFirst) {
  const TuTuning tuning = view(2125, 2295, 0);
  // One row is all bars, and the second goes to the scale; the summary gets none.
  for (int rows : {1, 2}) {
    const auto cells = pc::host::tuning_rows(one_peak(tuning), tuning, 0, width, rows, false);
    ASSERT_EQ(cells.size(), std::size_t(rows * width));
    EXPECT_EQ(row_text(cells, 0)[std::size_t(column_of(2200, tuning))], U'#') << rows;
    if (rows == 2) {
      EXPECT_EQ(row_text(cells, 1)[std::size_t(column_of(2125, tuning))], U'M');
    }
  }
}

// A mark tone on a label's cells (2000 Hz here) leaves the label out rather than broken; an
// offset that rounds to nothing reads +0 Hz, with no lock mark.
TEST(TuningIndicator, MarksLeaveTheLabelsWholeAndNoOffsetReadsPlusZero) {
  // The M falls in column 20, inside the cells 18 to 21 where "2000" would stand. The lock would
  // be at 1999.7 Hz, which is column 19 and not the M's, so its mark is absent because the offset
  // rounds to zero, not because the M covers it.
  const TuTuning tuning = view(2000, 2170, -0.3);
  const auto cells = pc::host::tuning_rows(one_peak(tuning), tuning, 0, width, 5, false);
  const std::string scale = ascii(row_text(cells, 3));
  EXPECT_EQ(scale[std::size_t(column_of(2000, tuning))], 'M') << scale;
  EXPECT_EQ(scale.find("20"), std::string::npos) << scale;
  EXPECT_EQ(scale.find("00M"), std::string::npos) << scale;
  EXPECT_NE(scale.find("2500"), std::string::npos) << scale;
  EXPECT_EQ(std::count(scale.begin(), scale.end(), '^'), 0) << scale;
  EXPECT_NE(ascii(row_text(cells, 4)).find("locked +0 Hz"), std::string::npos)
      << ascii(row_text(cells, 4));
}

// A sender off the set shift: the summary tells the shift heard, and the lock marks stand on
// each tone where it is heard; on 80 columns "reverse off" gives way for it, "reverse on" never.
TEST(TuningIndicator, ShiftHeardIsShownWhereItIsNotTheSetOne) {
  TuTuning tuning = view(2125, 2550, 30);
  tuning.shift_heard_hz = 448.2;
  auto cells = pc::host::tuning_rows(one_peak(tuning), tuning, 0, width, 5, false);
  const std::string scale = ascii(row_text(cells, 3));
  // The shift heard is about 23 Hz wider than the set 425, and half of that goes on the space
  // tone: about 2591.5 Hz, column 43. Adding all of it would give 2603 Hz, column 44.
  EXPECT_EQ(scale[std::size_t(column_of(2125 + 30 + 425 + 11.5, tuning))], '^') << scale;
  EXPECT_EQ(scale[std::size_t(column_of(2550, tuning))], 'S') << scale;
  EXPECT_NE(ascii(row_text(cells, 4)).find("COM1 unit: mark 2125, space 2550 Hz, AFC 100 Hz, "
                                            "locked +30 Hz, shift 448 Hz"),
            std::string::npos)
      << ascii(row_text(cells, 4));
  // Without a width nothing has to give way. The full line is 89 characters; leaving out "reverse
  // off, " brings it to 76, which fits the 80 columns above.
  EXPECT_NE(pc::host::panel_summary(0, tuning).find("reverse off, AFC"), std::string::npos);

  tuning = view(2550, 2125, 10);
  tuning.shift_heard_hz = 448.2;
  // This line would be 88 characters in full, over the width as well, yet "reverse on" and all
  // that follows it must still be there.
  EXPECT_NE(pc::host::panel_summary(0, tuning, width).find("reverse on, AFC 100 Hz, locked +10 "
                                                           "Hz, shift 448 Hz"),
            std::string::npos);
  tuning.shift_heard_hz = 425.3;  // the set shift, to the hertz
  EXPECT_EQ(pc::host::panel_summary(0, tuning, width).find("shift"), std::string::npos);
}

// The keys, the click among them, stand beside the summary where it has room, on a row of
// their own below it where the bars keep three rows, and nowhere otherwise.
TEST(TuningIndicator, SummaryTellsTheKeysWhereThereIsRoom) {
  // The summary here takes 74 of the 80 columns, so the keys can't stand beside it. Six rows leave
  // three for bars with a keys row at the bottom; with five, a keys row would cut the bars to two,
  // so the keys are left out.
  const TuTuning tuning = view(2125, 2295, 0);
  const std::string keys = "click the spectrum or F11/F12 tune";
  const auto tall = pc::host::tuning_rows(one_peak(tuning), tuning, 0, width, 6, false);
  EXPECT_EQ(ascii(row_text(tall, 4)).find(keys), std::string::npos);
  EXPECT_NE(ascii(row_text(tall, 4)).find("COM1 unit: mark 2125"), std::string::npos);
  EXPECT_NE(ascii(row_text(tall, 5)).find(keys), std::string::npos) << ascii(row_text(tall, 5));
  EXPECT_EQ(ascii(row_text(tall, 3)).substr(0, 4), "1500");
  const auto low = pc::host::tuning_rows(one_peak(tuning), tuning, 0, width, 5, false);
  for (int row = 0; row < 5; ++row) {
    EXPECT_EQ(ascii(row_text(low, row)).find(keys), std::string::npos) << row;
  }
}

// `rows` is the height of the whole indicator, while `column` and `row` are the cell clicked,
// counted from 0. `mark_hz` matters only where the click tunes.
struct Click {
  const char* name;
  bool reverse;
  int rows, column, row;
  bool tunes;
  double mark_hz;
};
void PrintTo(const Click& c, std::ostream* out) { *out << c.name; }

class TuningClick : public ::testing::TestWithParam<Click> {};

// Over 1500-3500 Hz in 80 columns a column is 25 Hz: the 41st's middle is 2512.5 Hz.
TEST_P(TuningClick, PutsTheMarkUnderThePointer) {
  const Click& c = GetParam();
  const TuTuning tuning = c.reverse ? view(2295, 2125, 0) : view(2125, 2295, 0);
  double mark_hz = 0;
  EXPECT_EQ(pc::host::tuning_click(tuning, 0, width, c.rows, c.column, c.row, mark_hz), c.tunes);
  if (c.tunes) {
    EXPECT_EQ(mark_hz, c.mark_hz);
  }
}

// The mark is the middle of the clicked column, rounded to a whole hertz: column 0 gives 1512.5,
// so 1513, and column 79 gives 3487.5, so 3488. Reversed, the pointer picks the upper tone and the
// result is the panel's lower one: 2512.5 - 170 = 2342.5, so 2343. Bars and scale both tune; the
// summary and keys rows do not.
INSTANTIATE_TEST_SUITE_P(
    TuningIndicator, TuningClick,
    ::testing::Values(Click{"OnTheBars", false, 5, 40, 0, true, 2513},
                      Click{"OnTheScale", false, 5, 0, 3, true, 1513},
                      // Reversed, the M is the upper tone: the space goes below it.
                      Click{"Reversed", true, 5, 40, 1, true, 2343},
                      Click{"OnTheSummary", false, 5, 40, 4, false, 0},
                      Click{"OnTheKeys", false, 6, 40, 5, false, 0},
                      Click{"OneRowOfBars", false, 1, 79, 0, true, 3488}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
