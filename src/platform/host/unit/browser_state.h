// The passband browser of a running unit: every signal in its audio, each with the latest of
// its text. The unit's worker hears the audio into it; the display reads copies of its lines.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/tu/band_browser.h"

namespace pc::host {

// One signal as the browser's rows show it.
struct BrowserLine {
  unsigned id = 0;
  double mark_hz = 0, space_hz = 0;  // its tones, as the browser places them
  std::string text;  // the latest characters it sent, oldest first; line ends as blanks
};

class BrowserState {
 public:
  // The characters kept of each signal: more than the widest row shows.
  static constexpr std::size_t characters_kept = 200;

  BrowserState(double card_rate, const pc::tu::BrowserSettings& settings)
      : browser_(card_rate, settings) {}
  // Hears the unit's audio, lowered by `decimation` (or at the card's rate, when 1 and the
  // browser lowers it itself).
  void hear(const float* card_audio, std::size_t card_count, const std::vector<float>& decimated,
            unsigned decimation);
  // The transmitter was on.
  void reset() { browser_.reset(); }
  // The signals being read now, low to high.
  std::vector<BrowserLine> lines() const;

 private:
  struct Text {
    bool figures = false;
    std::string characters;
  };
  void add(const pc::tu::BrowsedCode& code);

  pc::tu::BandBrowser browser_;
  std::map<unsigned, Text> texts_;
  std::vector<pc::tu::BrowsedCode> read_;
};

// A Baudot code as the browser's rows show it: ITA2 letters, the US teletype figures; 0 for a
// code that shows nothing (a shift, blank, the bell). Line ends are blanks.
char browsed_character(std::uint8_t code, bool figures);

}  // namespace pc::host
