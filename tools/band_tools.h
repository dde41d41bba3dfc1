// The browser's side of the recording tool: recordings of a whole band of stations, and the
// passband browser run on a recording.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "rtty_signal.h"

namespace band_tools {

struct Station {
  rtty_signal::Keying keying;  // its rate is the band's
  rtty_signal::Channel channel;
  double snr_db = 0;  // against the band's noise, in 3000 Hz
  double start_seconds = 0.5;  // its first tone
  std::size_t characters = 300;  // of random text
};

struct Carrier {
  double hz = 0, db = 0;  // its level against the noise as a station's
};

// A voice on the band (a phone station beside, splatter): the harmonics of a pitch that glides
// between 100 and 200 Hz, up to 3.4 kHz, in syllables four a second.
struct Voice {
  double db = 0;  // its loudest harmonic's level against the noise as a station's
};

struct Band {
  std::vector<Station> stations;
  std::vector<Carrier> carriers;
  std::vector<Voice> voices;
  bool noise = true;
  double duration_seconds = 0;  // 0: a second past the last station's end
  unsigned rate = 48000;
  unsigned seed = 1;
};

struct BandAudio {
  std::vector<float> samples;
  std::vector<std::string> texts;  // each station's, in the order given
};
BandAudio key_band(const Band& band);

// morvanti-rtty band OUT.wav --station mark=HZ,snr=DB[,...] ... (see band.cpp)
int generate_band(int argc, char** argv);
// morvanti-rtty browse IN.wav [--baud N] [--shift HZ] [--reverse] [--uos on|off]
int browse(int argc, char** argv);

}  // namespace band_tools
