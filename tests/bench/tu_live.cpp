// The software terminal unit decoding live: a recording heard at its own pace through the line
// the UART would have, as a sound card delivers it (a period at a time). Measures the delay
// from the end of each character's stop element to the moment the UART could take it, and the
// CPU the whole process uses.
// Usage: tu_live_bench RECORDING.wav [BAUD]
#include <poll.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/host/process/host_clock.h"
#include "platform/host/unit/tu_line.h"
#include "platform/machine/uart.h"
#include "platform/tu/fsk.h"
#include "platform/wav/wav_file.h"
#include "platform/machine/uart_registers.h"

namespace {

double cpu_s() {
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Where each character's stop ends in the recording, from a decoder run on the whole of it.
std::vector<double> stop_ends(const std::string& path, double baud, unsigned& rate) {
  std::string problem;
  auto reader = pc::wav::WavReader::open(path, problem);
  if (!reader) {
    std::fprintf(stderr, "tu_live_bench: %s\n", problem.c_str());
    std::exit(1);
  }
  rate = reader->rate();
  pc::tu::FskDemodulator receiver(rate, {2125, 2295});
  receiver.set_timing({baud, 1.5});
  std::vector<float> block(4800);
  std::vector<pc::tu::DecodedCode> decoded;
  while (std::size_t got = reader->read(block.data(), block.size())) {
    receiver.feed(block.data(), got, decoded);
  }
  std::vector<double> ends;
  for (const auto& character : decoded) ends.push_back(double(character.stop_end) / rate);
  return ends;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: tu_live_bench RECORDING.wav [BAUD]\n", stderr);
    return 2;
  }
  double baud = argc > 2 ? std::atof(argv[2]) : 45.45;
  unsigned rate = 0;
  std::vector<double> ends = stop_ends(argv[1], baud, rate);

  pc::host::TuDevice device;
  device.kind = pc::host::TuDevice::Kind::wav;
  device.input = argv[1];
  pc::host::TuSettings settings;
  std::string problem;
  auto audio = pc::host::open_tu_audio(device, settings, problem);
  if (!audio) {
    std::fprintf(stderr, "tu_live_bench: %s\n", problem.c_str());
    return 1;
  }
  double cpu_before = cpu_s();
  auto line = pc::host::TuLine::create(std::move(audio), settings, problem);
  if (!line) {
    std::fprintf(stderr, "tu_live_bench: %s\n", problem.c_str());
    return 1;
  }
  line->configure(pc::line_settings(static_cast<unsigned>(uart::UART_BASE_BAUD / baud + 0.5),
                                   uart::UART_LCR_WLEN5 | uart::UART_LCR_STOP));
  // A recording is heard from its first sample once the line is set up and the program waits,
  // as the terminal does after its start-up.
  double origin = pc::host::monotonic_s();
  line->program_waits();

  std::vector<double> delays;
  double last_end = ends.empty() ? 0 : ends.back();
  while (delays.size() < ends.size() && pc::host::monotonic_s() - origin < last_end + 2) {
    pollfd wake{line->wait_descriptor(), POLLIN, 0};
    poll(&wake, 1, 100);
    std::uint8_t code;
    while (line->receive(code) && delays.size() < ends.size()) {
      delays.push_back(pc::host::monotonic_s() - origin - ends[delays.size()]);
    }
  }
  double wall = pc::host::monotonic_s() - origin;
  double cpu = cpu_s() - cpu_before;

  std::sort(delays.begin(), delays.end());
  double mean = 0;
  for (double delay : delays) mean += delay / delays.size();
  std::printf("%zu of %zu characters; %.1f s of audio at %u Hz\n", delays.size(), ends.size(), wall,
              rate);
  if (!delays.empty()) {
    std::printf("stop end to the UART: mean %.1f ms, median %.1f ms, worst %.1f ms\n", mean * 1e3,
                delays[delays.size() / 2] * 1e3, delays.back() * 1e3);
  }
  std::printf("CPU: %.2f %% of one core\n", 100 * cpu / wall);
  return 0;
}
