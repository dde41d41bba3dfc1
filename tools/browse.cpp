// The passband browser run on a recording: every signal of the speed and shift set that it
// finds, by frequency, each with the text read on it.
//
//   morvanti-rtty browse IN.wav [--baud N] [--shift HZ] [--reverse] [--uos on|off]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "band_tools.h"
#include "platform/tu/band_browser.h"
#include "platform/wav/wav_file.h"
#include "rtty_signal.h"

namespace band_tools {

namespace {

struct BrowseOptions {
  std::string in;
  pc::tu::BrowserSettings settings;
  bool unshift_on_space = true;
};

[[noreturn]] void browse_usage(const std::string& problem) {
  std::cerr << "morvanti-rtty browse: " << problem << '\n'
            << "usage: morvanti-rtty browse IN.wav [--baud N] [--shift HZ] [--reverse]"
               " [--uos on|off]\n";
  std::exit(2);
}

double browse_number(const std::string& option, const char* text, double lowest, double highest) {
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  if (end == text || *end != '\0' || !(value >= lowest && value <= highest)) {
    browse_usage(option + " takes a number from " + std::to_string(int(lowest)) + " to " +
                 std::to_string(int(highest)) + ", not " + text);
  }
  return value;
}

BrowseOptions parse_browse(int argc, char** argv) {
  BrowseOptions options;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) browse_usage(arg + " needs a value");
      return argv[++i];
    };
    if (arg == "--baud") options.settings.timing.baud = browse_number(arg, value(), 20, 150);
    else if (arg == "--shift") options.settings.shift_hz = browse_number(arg, value(), 50, 1200);
    else if (arg == "--reverse") options.settings.reverse = true;
    else if (arg == "--uos") {
      const std::string uos = value();
      if (uos != "on" && uos != "off") browse_usage("--uos takes on or off, not " + uos);
      options.unshift_on_space = uos == "on";
    } else if (arg.rfind("--", 0) == 0) browse_usage("unknown option " + arg);
    else if (options.in.empty()) options.in = arg;
    else browse_usage("one recording only");
  }
  if (options.in.empty()) browse_usage("no recording given");
  return options;
}

constexpr std::uint8_t carriage_return = 8, line_feed = 2;

// What was read on one signal, and where it was last heard.
struct Heard {
  double mark_hz = 0;
  std::vector<std::uint8_t> codes;
};

// A station that faded out for longer than the browser waits, and came back, was found twice:
// its texts go together, in the order they were heard, a line end between them.
std::vector<Heard> one_section_a_station(std::map<unsigned, Heard>& heard, double baud) {
  std::vector<Heard> stations;
  for (auto& [id, signal] : heard) {
    auto earlier = std::find_if(stations.begin(), stations.end(), [&](const Heard& one) {
      return std::abs(one.mark_hz - signal.mark_hz) < baud / 2;
    });
    if (earlier == stations.end()) {
      stations.push_back(std::move(signal));
      continue;
    }
    earlier->codes.insert(earlier->codes.end(), {carriage_return, line_feed});
    earlier->codes.insert(earlier->codes.end(), signal.codes.begin(), signal.codes.end());
  }
  return stations;
}

}  // namespace

int browse(int argc, char** argv) {
  const BrowseOptions options = parse_browse(argc, argv);
  std::string problem;
  auto reader = pc::wav::WavReader::open(options.in, problem);
  if (!reader) {
    std::cerr << "morvanti-rtty browse: " << problem << '\n';
    return 2;
  }
  pc::tu::BandBrowser browser(reader->rate(), options.settings);
  std::map<unsigned, Heard> heard;
  std::vector<float> block(4800);
  std::vector<pc::tu::BrowsedCode> read;
  auto hear = [&](std::size_t count) {
    read.clear();
    browser.feed(block.data(), count, read);
    for (const auto& code : read) heard[code.signal].codes.push_back(code.code);
    for (const auto& signal : browser.signals()) heard[signal.id].mark_hz = signal.mark_hz;
  };
  while (std::size_t got = reader->read(block.data(), block.size())) hear(got);
  // As the terminal's unit, the browser hears silence after a recording: the last characters
  // are decided in it.
  std::fill(block.begin(), block.end(), 0.0f);
  for (std::size_t after = 0; after < 2 * reader->rate(); after += block.size()) hear(block.size());

  // A signal dropped as another's double in the moment it was told of was never among the
  // signals: what it read is the other's.
  std::erase_if(heard, [](const auto& entry) { return entry.second.mark_hz == 0; });
  std::vector<Heard> by_frequency = one_section_a_station(heard, options.settings.timing.baud);
  std::stable_sort(by_frequency.begin(), by_frequency.end(),
                   [](const Heard& a, const Heard& b) { return a.mark_hz < b.mark_hz; });
  for (const Heard& signal : by_frequency) {
    std::string text = rtty_signal::codes_to_text(signal.codes, options.unshift_on_space);
    if (text.empty() || text.back() != '\n') text += '\n';
    std::printf("--- mark %ld Hz ---\n%s", std::lround(signal.mark_hz), text.c_str());
  }
  return 0;
}

}  // namespace band_tools
