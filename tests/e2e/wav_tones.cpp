// wav_tones FILE.wav [--mark HZ --space HZ] [--elements MS [--origin burst|first]]
//
// Lists the changes between the two keying tones and silence found in a recording, and with
// --elements how far each lies from the element grid of its burst, then one summary line:
// "boundaries N mean_dev_ms X worst_dev_ms Y" over the changes between the tones. The grid
// starts where the burst starts, or with --origin first at its first change between the
// tones that follows the change before it within a character: a lead-in tone of a length
// other than whole elements then does not matter. Tones default to 2295 (mark) and 2125 Hz.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "wav/wav_tones.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: wav_tones FILE.wav [--mark HZ --space HZ] [--elements MS "
               "[--origin burst|first]]\n");
  return 2;
}

std::string tone_name(unsigned hz) { return hz == 0 ? "silence" : std::to_string(hz); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  unsigned mark = 2295;
  unsigned space = 2125;
  double element_ms = 0;
  wav_tones::Origin origin = wav_tones::Origin::burst;
  for (int i = 2; i < argc; i += 2) {
    if (i + 1 >= argc) return usage();
    std::string option = argv[i];
    const char* value = argv[i + 1];
    if (option == "--mark") {
      mark = unsigned(std::atoi(value));
    } else if (option == "--space") {
      space = unsigned(std::atoi(value));
    } else if (option == "--elements") {
      element_ms = std::atof(value);
    } else if (option == "--origin" && std::strcmp(value, "burst") == 0) {
      origin = wav_tones::Origin::burst;
    } else if (option == "--origin" && std::strcmp(value, "first") == 0) {
      origin = wav_tones::Origin::first_boundary;
    } else {
      return usage();
    }
  }
  if (mark == 0 || space == 0 || mark == space || element_ms < 0) return usage();

  wav_tones::Recording recording;
  std::string error;
  if (!wav_tones::read_wav(argv[1], recording, error)) {
    std::fprintf(stderr, "wav_tones: %s\n", error.c_str());
    return 1;
  }
  auto transitions = wav_tones::find_transitions(recording, mark, space);
  std::printf("# %s: %u Hz, %zu samples, tones %u and %u Hz\n", argv[1], recording.rate,
              recording.samples.size(), mark, space);
  if (element_ms == 0) {
    for (const auto& t : transitions) {
      std::printf("%12.4f ms  %s -> %s\n", t.at_ms, tone_name(t.from_hz).c_str(),
                  tone_name(t.to_hz).c_str());
    }
    return 0;
  }
  auto placed = wav_tones::place_on_grid(transitions, element_ms, origin);
  for (const auto& p : placed) {
    std::printf("%12.4f ms  %s -> %s", p.transition.at_ms, tone_name(p.transition.from_hz).c_str(),
                tone_name(p.transition.to_hz).c_str());
    if (p.on_grid) std::printf("  dev %+.4f", p.deviation_ms);
    std::printf("\n");
  }
  auto summary = wav_tones::summarise(placed);
  std::printf("boundaries %d mean_dev_ms %.4f worst_dev_ms %.4f\n", summary.boundaries,
              summary.mean_deviation_ms, summary.worst_deviation_ms);
  return 0;
}
