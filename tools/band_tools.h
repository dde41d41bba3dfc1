// The browser's side of the recording tool: recordings of a whole band of stations, and the
// passband browser run on a recording.
#pragma once

namespace band_tools {

// morvanti-rtty band OUT.wav --station mark=HZ,snr=DB[,...] ... (see band.cpp)
int generate_band(int argc, char** argv);
// morvanti-rtty browse IN.wav [--baud N] [--shift HZ] [--reverse] [--uos on|off]
int browse(int argc, char** argv);

}  // namespace band_tools
