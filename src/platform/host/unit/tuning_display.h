// The built-in terminal unit's tuning indicator and front-panel keys. A terminal taller than the
// 25-row screen shows, in the rows below it, the audio's spectrum around the tones, the mark
// and space tones marked and where the receiver has locked; F11 and F12 (keys the terminal
// itself never sees) turn the unit's switches while it runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/unit/tu_line.h"
#include "platform/input/key_decoder.h"

namespace pc::host {

// The indicator's refresh: about ten times a second.
inline constexpr std::uint64_t tuning_refresh_us = 100'000;

// What the front-panel keys do to the switches: F11 and F12 tune the mark tone 10 Hz down and
// up (100 Hz with Shift), Ctrl or Alt with F11 turns reverse over, with F12 steps the
// frequency correction down through 100, 50 and 25 Hz to off and round again. False for a
// combination that does nothing.
bool turn_panel(const HostKey& key, TuSettings& panel);

// The switches as the operator reads them: "COM1 unit: mark 2125, space 2295 Hz, ...", with the
// shift heard where the frequency correction follows a sender off the set one. Given a width,
// "reverse off" (the switch as it usually stands) gives way first where the line is longer.
std::string panel_summary(int com, const TuTuning& view, int width = 1 << 20);

// The band of audio the indicator spans: at least 1500-3500 Hz, and the tones with room around
// them however far the frequency correction may move them.
struct TuningBand {
  double low_hz, high_hz;
};
TuningBand tuning_band(const TuTuning& view);

// The power (dB, a full-scale sine about 0) of the audio in each of `columns` equal slices of
// the band.
std::vector<double> band_levels(const std::vector<float>& audio, double rate, TuningBand band,
                                int columns);

struct TuningCell {
  char32_t glyph;
  std::uint8_t attribute;  // DOS colours, as on the screen
};

// The indicator's rows, top to bottom, `width` cells each: the spectrum as bars, then (given two
// rows or more) a scale with the tones marked, then (given three or more) the summary. The set
// tones are marked M and S; where the receiver has locked, when the correction has moved it
// off them, with a ^ each. unicode: the terminal shows block characters.
std::vector<TuningCell> tuning_rows(const std::vector<double>& levels_db, const TuTuning& view,
                                    int com, int width, int rows, bool unicode);
// The rows holding the summary: given fewer, a change of the switches is told as a notice.
inline constexpr int tuning_rows_with_summary = 3;

// The mark tone that puts the M of the scale on a cell clicked in the indicator (0-based, of
// `width` columns and `rows` rows), the space following by the shift: false where the click is
// off the spectrum and its scale.
bool tuning_click(const TuTuning& view, int com, int width, int rows, int column, int row,
                  double& mark_hz);

// The indicator's state from one refresh to the next: the levels, smoothed.
class TuningIndicator {
 public:
  std::vector<TuningCell> draw(const TuTuning& view, int com, int width, int rows, bool unicode);

 private:
  std::vector<double> power_;  // a column's power, averaged over the refreshes
  TuningBand band_{0, 0};
};

}  // namespace pc::host
