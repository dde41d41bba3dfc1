#include "platform/host/unit/tuning_display.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>

#include "platform/tu/fft.h"

namespace pc::host {

namespace {

constexpr double fine_step_hz = 10;
constexpr double coarse_step_hz = 100;
// The frequency correction's widths, widest first; the key steps down through them.
constexpr double correction_widths_hz[] = {pc::tu::widest_frequency_correction_hz, 50, 25, 0};

// The band always spans the tones' neighbourhood: as far as the correction reaches, and the
// keyed signal's sidebands beyond.
constexpr double band_room_hz = pc::tu::widest_frequency_correction_hz + 150;
constexpr double least_low_hz = 1500;
constexpr double least_high_hz = 3500;

// Bars rise from the noise (the median level) over this many dB at least.
constexpr double least_span_db = 25;
// Each refresh's power weighs this much against what was shown before: the bars settle within
// a few refreshes, and the noise between the tones flickers less (and costs less to draw).
constexpr double smoothing = 0.35;

// DOS colours of the indicator.
constexpr std::uint8_t bar_colour = 0x02;         // green
constexpr std::uint8_t tone_bar_colour = 0x0E;    // yellow: the set tones' columns
constexpr std::uint8_t lock_bar_colour = 0x0F;    // white: where the receiver has locked
constexpr std::uint8_t scale_colour = 0x08;       // dark grey
constexpr std::uint8_t label_colour = 0x07;
constexpr std::uint8_t tone_mark_colour = 0x0E;   // M and S, the receiver elsewhere
constexpr std::uint8_t locked_mark_colour = 0x2F; // M and S, the receiver on them
constexpr std::uint8_t summary_colour = 0x07;

// Kept from one refresh to the next: the indicator is drawn by the program's one thread.
const std::vector<double>& window_of(std::size_t n) {
  static std::vector<double> window;
  if (window.size() != n) window = tu::hann_window(n);
  return window;
}

int column_of(double hz, TuningBand band, int width) {
  const double at = (hz - band.low_hz) / (band.high_hz - band.low_hz) * width;
  return std::clamp(static_cast<int>(std::floor(at)), 0, width - 1);
}

double median(std::vector<double> values) {
  std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(values.size() / 2),
                   values.end());
  return values[values.size() / 2];
}

char32_t bar_glyph(int eighths, bool unicode) {
  if (eighths <= 0) return U' ';
  if (unicode) return eighths >= 8 ? U'\u2588' : char32_t(U'\u2580' + eighths);
  return eighths >= 8 ? U'#' : eighths >= 4 ? U':' : U'.';
}

void put_text(std::vector<TuningCell>& row, int column, const std::string& text,
              std::uint8_t attribute) {
  for (char c : text) {
    if (column >= 0 && column < int(row.size()))
      row[std::size_t(column)] = {char32_t(c), attribute};
    ++column;
  }
}

// How far the frequency correction has moved the receiver, as the indicator shows it: in whole
// hertz, and never "-0".
double shown_offset_hz(const TuTuning& view) { return std::round(view.offset_hz) + 0.0; }

double set_shift_hz(const TuTuning& view) {
  return std::round(std::abs(view.tones.space_hz - view.tones.mark_hz));
}

// The sender's shift as the receiver follows it, in whole hertz: the set one until it has heard
// another.
double shown_shift_heard_hz(const TuTuning& view) {
  return view.shift_heard_hz > 0 ? std::round(view.shift_heard_hz) : set_shift_hz(view);
}

// Where the receiver has locked each tone: both moved by the offset, each away from the other
// by half as much as the shift heard is wider than the set one.
pc::tu::FskTones locked_tones(const TuTuning& view) {
  const double away = (shown_shift_heard_hz(view) - set_shift_hz(view)) / 2;
  const double mark_side = view.tones.space_hz > view.tones.mark_hz ? -1 : 1;
  const double offset = shown_offset_hz(view);
  return {view.tones.mark_hz + offset + mark_side * away,
          view.tones.space_hz + offset - mark_side * away};
}

// What the operator can do with the indicator, beside the summary or on a row of its own.
constexpr char indicator_keys[] =
    "click the spectrum or F11/F12 tune, Ctrl+F11 reverse, Ctrl+F12 AFC";
// The keys get a row of their own only where the bars keep three.
constexpr int rows_with_keys_row = 6;

struct TuningLayout {
  int bar_rows = 1;
  bool scale = false;
  bool summary = false;
  bool keys_beside = false;  // on the summary's row
  bool keys_row = false;     // below it
};

TuningLayout tuning_layout(const std::string& summary, int width, int rows) {
  TuningLayout layout;
  layout.scale = rows >= 2;
  layout.summary = rows >= tuning_rows_with_summary;
  const int keys_width = int(sizeof indicator_keys - 1);
  layout.keys_beside = layout.summary && int(summary.size()) + keys_width + 4 <= width;
  layout.keys_row = layout.summary && !layout.keys_beside && rows >= rows_with_keys_row &&
                    keys_width + 2 <= width;
  layout.bar_rows = std::max(1, rows - int(layout.scale) - int(layout.summary) -
                                    int(layout.keys_row));
  return layout;
}

// Whether a label of the scale from this column would stand on or against a mark.
bool hits_a_mark(int from, int length, const std::vector<int>& marks) {
  for (int mark : marks) {
    if (mark >= from - 1 && mark <= from + length) return true;
  }
  return false;
}

}  // namespace

bool turn_panel(const HostKey& key, TuSettings& panel) {
  const bool shift = (key.modifiers & HostKey::shift) != 0;
  const bool command = (key.modifiers & (HostKey::ctrl | HostKey::alt)) != 0;
  if (!command) {
    const double step = (shift ? coarse_step_hz : fine_step_hz) * (key.function == 11 ? -1 : 1);
    panel.mark_hz =
        std::clamp(panel.mark_hz + step, pc::tu::lowest_mark_hz, pc::tu::highest_mark_hz);
    return true;
  }
  if (shift) return false;
  if (key.function == 11) {
    panel.reverse = !panel.reverse;
    return true;
  }
  double next = pc::tu::widest_frequency_correction_hz;
  if (panel.afc_hz > 0) {
    for (double width : correction_widths_hz) {
      if (width < panel.afc_hz) {
        next = width;
        break;
      }
    }
  }
  panel.afc_hz = next;
  return true;
}

std::string panel_summary(int com, const TuTuning& view, int width) {
  const std::string port = "COM" + std::to_string(com + 1) + " unit: ";
  char text[160];
  std::snprintf(text, sizeof text, "mark %.0f, space %.0f Hz", view.tones.mark_hz,
                view.tones.space_hz);
  const std::string tones = text;
  const std::string reverse = view.panel.reverse ? ", reverse on" : ", reverse off";
  std::string correction = ", AFC off";
  if (view.panel.afc_hz > 0) {
    std::snprintf(text, sizeof text, ", AFC %.0f Hz, locked %+.0f Hz", view.panel.afc_hz,
                  shown_offset_hz(view));
    correction = text;
    const double heard = shown_shift_heard_hz(view);
    if (heard != set_shift_hz(view)) {
      std::snprintf(text, sizeof text, ", shift %.0f Hz", heard);
      correction += text;
    }
  }
  std::string summary = port + tones + reverse + correction;
  if (!view.panel.reverse && int(summary.size()) + 2 > width) summary = port + tones + correction;
  return summary;
}

TuningBand tuning_band(const TuTuning& view) {
  const double low_tone = std::min(view.tones.mark_hz, view.tones.space_hz);
  const double high_tone = std::max(view.tones.mark_hz, view.tones.space_hz);
  TuningBand band{std::min(least_low_hz, low_tone - band_room_hz),
                  std::max(least_high_hz, high_tone + band_room_hz)};
  band.low_hz = std::max(0.0, band.low_hz);
  band.high_hz = std::min(view.rate / 2, band.high_hz);
  return band;
}

std::vector<double> band_levels(const std::vector<float>& audio, double rate, TuningBand band,
                                int columns) {
  const std::size_t n = audio.size();
  std::vector<std::complex<double>> values(n);
  const std::vector<double>& window = window_of(n);
  for (std::size_t i = 0; i < n; ++i) values[i] = audio[i] * window[i];
  const double window_sum = double(n) / 2;
  pc::tu::fft(values);
  const double bin_hz = rate / double(n);
  // A full-scale sine reads about 0 dB in its slice.
  const double scale = 4 / (window_sum * window_sum);
  std::vector<double> levels(static_cast<std::size_t>(columns));
  const double slice_hz = (band.high_hz - band.low_hz) / columns;
  for (int column = 0; column < columns; ++column) {
    const double from = band.low_hz + column * slice_hz;
    auto first = static_cast<std::size_t>(std::ceil(from / bin_hz));
    auto last = static_cast<std::size_t>(std::ceil((from + slice_hz) / bin_hz));
    if (last <= first) last = first + 1;  // a slice narrower than a bin takes the bin above
    double power = 0;
    for (std::size_t bin = first; bin < last && bin < n / 2; ++bin) power += std::norm(values[bin]);
    power *= scale;
    levels[std::size_t(column)] = 10 * std::log10(std::max(power, 1e-20));
  }
  return levels;
}

std::vector<TuningCell> tuning_rows(const std::vector<double>& levels_db, const TuTuning& view,
                                    int com, int width, int rows, bool unicode) {
  std::vector<TuningCell> cells(std::size_t(width * rows), TuningCell{U' ', bar_colour});
  if (width <= 0 || rows <= 0 || int(levels_db.size()) != width) return cells;
  const TuningBand band = tuning_band(view);
  const std::string text = panel_summary(com, view, width);
  const TuningLayout layout = tuning_layout(text, width, rows);
  const int bar_rows = layout.bar_rows;
  const pc::tu::FskTones locked = locked_tones(view);
  const int mark = column_of(view.tones.mark_hz, band, width);
  const int space = column_of(view.tones.space_hz, band, width);
  const int locked_mark = column_of(locked.mark_hz, band, width);
  const int locked_space = column_of(locked.space_hz, band, width);
  const bool on_the_tones = (locked.mark_hz == view.tones.mark_hz &&
                             locked.space_hz == view.tones.space_hz) ||
                            (locked_mark == mark && locked_space == space);

  const double floor_db = median(levels_db);
  const double top_db = *std::max_element(levels_db.begin(), levels_db.end());
  const double span_db = std::max(least_span_db, top_db - floor_db);
  for (int column = 0; column < width; ++column) {
    const double height =
        std::clamp((levels_db[std::size_t(column)] - floor_db) / span_db, 0.0, 1.0);
    const int eighths = static_cast<int>(std::lround(height * bar_rows * 8));
    std::uint8_t colour = bar_colour;
    if (column == mark || column == space) colour = tone_bar_colour;
    if (!on_the_tones && (column == locked_mark || column == locked_space))
      colour = lock_bar_colour;
    for (int row = 0; row < bar_rows; ++row) {
      const int in_cell = eighths - (bar_rows - 1 - row) * 8;
      cells[std::size_t(row * width + column)] = {bar_glyph(in_cell, unicode), colour};
    }
  }
  if (layout.scale) {
    std::vector<TuningCell> scale(std::size_t(width),
                                  TuningCell{unicode ? U'\u2500' : U'-', scale_colour});
    std::vector<int> marks = {mark, space};
    if (!on_the_tones) marks.insert(marks.end(), {locked_mark, locked_space});
    // A label a mark would stand on is left out rather than broken.
    for (double hz = std::ceil(band.low_hz / 500) * 500; hz <= band.high_hz; hz += 500) {
      const std::string label = std::to_string(static_cast<int>(hz));
      const int centred = column_of(hz, band, width) - int(label.size()) / 2;
      const int from = std::clamp(centred, 0, width - int(label.size()));
      if (!hits_a_mark(from, int(label.size()), marks)) put_text(scale, from, label, label_colour);
    }
    const std::uint8_t tone_colour = on_the_tones ? locked_mark_colour : tone_mark_colour;
    if (!on_the_tones) {
      put_text(scale, locked_mark, "^", lock_bar_colour);
      put_text(scale, locked_space, "^", lock_bar_colour);
    }
    put_text(scale, mark, "M", tone_colour);
    put_text(scale, space, "S", tone_colour);
    std::copy(scale.begin(), scale.end(), cells.begin() + std::ptrdiff_t(bar_rows * width));
  }
  if (layout.summary) {
    std::vector<TuningCell> summary(std::size_t(width), TuningCell{U' ', summary_colour});
    const std::string keys = indicator_keys;
    put_text(summary, 1, text, summary_colour);
    if (layout.keys_beside) put_text(summary, width - 1 - int(keys.size()), keys, scale_colour);
    const int row = bar_rows + 1;
    std::copy(summary.begin(), summary.end(), cells.begin() + std::ptrdiff_t(row * width));
    if (layout.keys_row) {
      std::vector<TuningCell> line(std::size_t(width), TuningCell{U' ', summary_colour});
      put_text(line, 1, keys, scale_colour);
      std::copy(line.begin(), line.end(), cells.begin() + std::ptrdiff_t((row + 1) * width));
    }
  }
  return cells;
}

bool tuning_click(const TuTuning& view, int com, int width, int rows, int column, int row,
                  double& mark_hz) {
  const TuningLayout layout = tuning_layout(panel_summary(com, view, width), width, rows);
  if (column < 0 || column >= width || row < 0 || row >= layout.bar_rows + int(layout.scale)) {
    return false;
  }
  const TuningBand band = tuning_band(view);
  const double hz = band.low_hz + (column + 0.5) * (band.high_hz - band.low_hz) / width;
  // Reversed, the M stands on the upper tone.
  mark_hz = std::round(view.panel.reverse ? hz - view.panel.shift_hz : hz);
  return true;
}

std::vector<TuningCell> TuningIndicator::draw(const TuTuning& view, int com, int width, int rows,
                                              bool unicode) {
  if (view.audio.empty() || width <= 0) return tuning_rows({}, view, com, width, rows, unicode);
  const TuningBand band = tuning_band(view);
  const std::vector<double> levels = band_levels(view.audio, view.rate, band, width);
  if (power_.size() != levels.size() || band.low_hz != band_.low_hz ||
      band.high_hz != band_.high_hz) {
    power_.assign(levels.size(), 0);
    band_ = band;
  }
  std::vector<double> smoothed(levels.size());
  for (std::size_t i = 0; i < levels.size(); ++i) {
    power_[i] = (1 - smoothing) * power_[i] + smoothing * std::pow(10, levels[i] / 10);
    smoothed[i] = 10 * std::log10(std::max(power_[i], 1e-20));
  }
  return tuning_rows(smoothed, view, com, width, rows, unicode);
}

}  // namespace pc::host
