#include "rtty_signal.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

#include "rtty/rtty.h"

namespace rtty_signal {

std::string random_text(std::size_t characters, unsigned seed) {
  static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  static const char figures[] = "0123456789-?:().,/'";
  std::mt19937 random(seed);
  auto below = [&random](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
  std::string text;
  while (text.size() < characters) {
    bool figure_group = below(10) < 3;
    std::size_t length = figure_group ? 1 + below(5) : 2 + below(7);
    for (std::size_t i = 0; i < length && text.size() < characters; ++i) {
      text += figure_group ? figures[below(sizeof figures - 1)] : letters[below(sizeof letters - 1)];
    }
    if (text.size() < characters) text += below(12) == 0 ? '\n' : ' ';
  }
  return text;
}

std::vector<std::uint8_t> text_to_codes(const std::string& text) {
  std::vector<std::uint8_t> codes;
  int shift = 0;  // 0 until the receiver's case is known
  for (unsigned char c : text) {
    if (c == '\n') {
      codes.push_back(CR);
      codes.push_back(LF);
      shift = 0;
      continue;
    }
    int index = table3index(c);
    if (index < 0 || table3[index].baudot == SHIFTCODE) continue;
    int needed = table3[index].state;
    if (needed != 0 && needed != shift) {
      codes.push_back(static_cast<std::uint8_t>(needed));
      shift = needed;
    }
    codes.push_back(static_cast<std::uint8_t>(table3[index].baudot));
    if (c == ' ') shift = 0;
  }
  return codes;
}

std::string codes_to_text(const std::vector<std::uint8_t>& codes) {
  std::string text;
  bool figures = false;
  for (std::uint8_t code : codes) {
    code &= 0x1F;
    if (code == FIGS) figures = true;
    else if (code == LTRS) figures = false;
    else if (code == CR) continue;
    else {
      if (code == SPACE || code == LF) figures = false;
      char c = table1[code + (figures ? 32 : 0)];
      if (c != '\0') text += c;
    }
  }
  return text;
}

std::vector<float> key_tones(const std::vector<std::uint8_t>& codes, const Keying& keying) {
  const double element = keying.rate / keying.baud;
  const double mark_gain = std::pow(10.0, -keying.mark_fade_db / 20);
  const double space_gain = std::pow(10.0, -keying.space_fade_db / 20);
  const double lead = keying.lead_seconds * keying.rate;
  const double character = (6 + keying.stop_elements) * element;
  std::size_t total = static_cast<std::size_t>(2 * lead + codes.size() * character);
  std::vector<float> samples(total);
  std::mt19937 random(keying.seed);
  std::uniform_real_distribution<double> any_phase(0, 1);
  double phase = 0;
  long element_before = -1;
  for (std::size_t n = 0; n < total; ++n) {
    bool mark = true;
    long element_now = -1;  // of the whole signal, counted in characters' elements
    double t = n + 0.5 - lead;
    if (t >= 0 && t < codes.size() * character) {
      std::size_t index = static_cast<std::size_t>(t / character);
      int position = std::min(6, static_cast<int>((t - index * character) / element));
      if (position == 0) mark = false;
      else if (position <= 5) mark = (codes[index] >> (position - 1)) & 1;
      element_now = static_cast<long>(index * 7 + position);
    }
    if (keying.phase_jumps && element_now != element_before) phase = any_phase(random);
    element_before = element_now;
    double hz = mark ? keying.mark_hz : keying.mark_hz + keying.shift_hz;
    samples[n] = static_cast<float>(keying.level * (mark ? mark_gain : space_gain) *
                                    std::sin(2 * std::numbers::pi * phase));
    phase += hz / keying.rate;
    phase -= std::floor(phase);
  }
  return samples;
}

void add_noise(std::vector<float>& samples, unsigned rate, double peak, double snr_db,
               unsigned seed) {
  // White noise of variance v has v / (rate / 2) per hertz; in 3000 Hz that is v * 6000 / rate.
  double signal_power = peak * peak / 2;
  double in_band = signal_power / std::pow(10.0, snr_db / 10);
  double deviation = std::sqrt(in_band * rate / 6000.0);
  std::mt19937_64 random(seed);
  std::normal_distribution<double> noise(0, deviation);
  // Wideband noise at a low ratio is far louder than the signal: the whole recording is
  // scaled down so that a 16-bit file holds it without clipping (4 standard deviations).
  double scale = std::min(1.0, 0.25 / std::sqrt(signal_power + deviation * deviation));
  for (float& sample : samples) sample = static_cast<float>(scale * (sample + noise(random)));
}

namespace {

template <typename Sequence>
std::size_t levenshtein(const Sequence& a, const Sequence& b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

std::size_t edit_distance(const std::string& sent, const std::string& received) {
  return levenshtein(sent, received);
}

std::size_t edit_distance(const std::vector<std::uint8_t>& sent,
                          const std::vector<std::uint8_t>& received) {
  return levenshtein(sent, received);
}

}  // namespace rtty_signal
