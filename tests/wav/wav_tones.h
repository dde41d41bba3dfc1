// Reads a recording of two-tone keying and finds where each tone begins and ends, to a
// fraction of a sample, so tests can hold element boundaries to their exact places.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wav_tones {

struct Recording {
  unsigned rate = 0;
  std::vector<std::int16_t> samples;
};

// 16-bit mono PCM only; false and the reason for anything else.
bool read_wav(const std::string& path, Recording& recording, std::string& problem);
// Samples of full scale 1, as a recording of them.
Recording as_recording(const std::vector<float>& samples, unsigned rate);

struct Transition {
  double at_ms;      // from the first sample
  unsigned from_hz;  // 0 for silence
  unsigned to_hz;
  bool element_boundary() const { return from_hz != 0 && to_hz != 0; }
};

// Between the two tones the place is where the window centred on it hears both equally;
// a burst begins at its first sound and ends after its last.
std::vector<Transition> find_transitions(const Recording& recording, unsigned mark_hz,
                                         unsigned space_hz);

enum class Origin {
  burst,  // the grid starts where the tone burst starts
  // ... at the burst's first change between the tones that comes within a character (eight
  // elements) of the change before it, whatever the length of a lead-in tone
  first_boundary,
};

struct Placed {
  Transition transition;
  bool on_grid;         // the deviation applies; the origin itself has none
  double deviation_ms;  // from the nearest multiple of the element length
};
std::vector<Placed> place_on_grid(const std::vector<Transition>& transitions, double element_ms,
                                  Origin origin);

struct Summary {
  int boundaries = 0;  // element boundaries on the grid
  double mean_deviation_ms = 0;
  double worst_deviation_ms = 0;
};
Summary summarise(const std::vector<Placed>& placed);

}  // namespace wav_tones
