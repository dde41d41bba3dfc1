// A recording of a band: several stations, each with its own tones, level, text, start and
// impairments, and one noise over the sum, as a receiver's audio holds them.
//
//   morvanti-rtty band OUT.wav --station KEY=VALUE,... [--station ...] [--snr none]
//                      [--carrier HZ[:DB]] [--voice DB] [--duration SECONDS] [--rate HZ] [--seed S]
//                      [--write-text PREFIX]
//
// A station's keys: mark=HZ (required), snr=DB (its level against the noise in 3000 Hz,
// default 0), start=SECONDS (its first tone, default 0.5), chars=N (random characters, default
// 300), seed=S, baud=B (45.45), shift=HZ (170), stop=ELEMENTS (1.5), lead=SECONDS (1),
// fading=SPREAD-HZ (flat Rayleigh), two-path=SPREAD-HZ with delay=MS, phase-jumps. Each
// station's text is written to PREFIX.MARK.txt. A carrier's level, and a voice's, is against
// the noise as a station's. --snr none leaves the noise out.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "band_tools.h"
#include "platform/wav/wav_file.h"
#include "rtty_signal.h"

namespace band_tools {

namespace {

// A sine of this peak stands at 0 dB against the noise; the mix is scaled to fit a file after.
constexpr double reference_peak = 0.05;

// Builds a WAV of several stations and their interference from a command line. parse_band turns
// the arguments into a Band, key_band renders that Band to samples and returns each station's text
// beside them, and generate_band writes the texts and then the recording. Levels in dB become
// amplitudes through level_of, measured from one reference, so signals and noise stay comparable
// until the finished mix is scaled. Texts and stations match by index, so both lists must keep the
// order of the command line. Bad arguments end the process inside the parsing functions, so no
// error value travels back.
struct BandOptions {
  std::string out, text_prefix;
  Band band;
};

// Exits with status 2, apart from the 1 that generate_band returns when the recording cannot be
// written. Callers depend on its not returning: they use the value they checked without another
// branch.
[[noreturn]] void band_usage(const std::string& problem) {
  std::cerr << "morvanti-rtty band: " << problem << '\n'
            << "usage: morvanti-rtty band OUT.wav --station mark=HZ[,snr=DB,start=S,chars=N,seed=S,"
               "baud=B,shift=HZ,stop=E,lead=S,fading=HZ,two-path=HZ,delay=MS,phase-jumps] ...\n"
               "                          [--snr none] [--carrier HZ[:DB]] [--voice DB] [--duration S]"
               " [--rate HZ] [--seed S] [--write-text PREFIX]\n";
  std::exit(2);
}

// The whole text must be one finite number. "12x" stops strtod at the x and is refused; "inf" and
// "nan" do parse, so isfinite turns them away. Empty text needs its own test, because there the
// end pointer already stands on the terminator.
double band_number(const std::string& text) {
  char* end = nullptr;
  double value = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !std::isfinite(value)) band_usage("not a number: " + text);
  return value;
}

// Reads the items from left to right, so a key given twice keeps its last value. Keys left out
// keep the defaults of Station, Keying and Channel, apart from the seeds and the level set here.
Station parse_station(const std::string& spec, unsigned index) {
  Station station;
  // Stations given no seed are seeded apart by position: the first gets 100, the second 101. A
  // seed= key replaces both the keying's and the channel's.
  station.keying.seed = station.channel.seed = 100 + index;
  // Only a placeholder: key_band sets the level from snr_db.
  station.keying.level = 0;
  bool have_mark = false;
  std::stringstream items(spec);
  for (std::string item; std::getline(items, item, ',');) {
    const auto equals = item.find('=');
    // With no equals sign the position is npos, and substr then returns the whole item as the key.
    const std::string key = item.substr(0, equals);
    const std::string value = equals == std::string::npos ? "" : item.substr(equals + 1);
    // The one key that stands without a value, so it is tested before the branch that demands one.
    // Keys that take a value must come after that branch.
    if (key == "phase-jumps") station.keying.phase_jumps = true;
    else if (equals == std::string::npos) band_usage("a station's " + key + " needs a value");
    else if (key == "mark") station.keying.mark_hz = band_number(value), have_mark = true;
    else if (key == "snr") station.snr_db = band_number(value);
    else if (key == "start") station.start_seconds = band_number(value);
    else if (key == "chars") station.characters = static_cast<std::size_t>(band_number(value));
    else if (key == "seed") station.keying.seed = station.channel.seed = static_cast<unsigned>(band_number(value));
    else if (key == "baud") station.keying.baud = band_number(value);
    else if (key == "shift") station.keying.shift_hz = band_number(value);
    else if (key == "stop") station.keying.stop_elements = band_number(value);
    else if (key == "lead") station.keying.lead_seconds = band_number(value);
    else if (key == "fading") station.channel.fading_spread_hz = band_number(value);
    else if (key == "two-path") {
      // Shares its spread with fading=, so the later key sets the figure while two_paths stays on:
      // two-path=1,fading=2 gives two paths with a spread of 2 Hz.
      station.channel.fading_spread_hz = band_number(value);
      station.channel.two_paths = true;
    } else if (key == "delay") station.channel.delay_ms = band_number(value);
    else band_usage("unknown station key " + key);
  }
  if (!have_mark) band_usage("a station needs mark=HZ");
  // key_band casts the start to an unsigned sample index, which cannot hold a negative place.
  if (station.start_seconds < 0) band_usage("a station cannot start before the recording");
  return station;
}

BandOptions parse_band(int argc, char** argv) {
  BandOptions options;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    // Steps the loop's own counter past the value, so each branch must call it exactly once.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) band_usage(arg + " needs a value");
      return argv[++i];
    };
    if (arg == "--station") {
      // The list's size before the push is the new station's index, which picks its default seed.
      options.band.stations.push_back(parse_station(value(), unsigned(options.band.stations.size())));
    } else if (arg == "--snr") {
      if (value() != "none") band_usage("--snr takes none; each station has its own");
      options.band.noise = false;
    } else if (arg == "--carrier") {
      const std::string spec = value();
      const auto colon = spec.find(':');
      // 1500:-6 is a carrier at 1500 Hz and -6 dB; 1500 alone stands at 0 dB. A colon with nothing
      // after it is refused by band_number.
      Carrier carrier{band_number(spec.substr(0, colon)), 0};
      if (colon != std::string::npos) carrier.db = band_number(spec.substr(colon + 1));
      options.band.carriers.push_back(carrier);
    } else if (arg == "--voice") {
      options.band.voices.push_back({band_number(value())});
    } else if (arg == "--duration") options.band.duration_seconds = band_number(value());
    else if (arg == "--rate") options.band.rate = static_cast<unsigned>(band_number(value()));
    else if (arg == "--seed") options.band.seed = static_cast<unsigned>(band_number(value()));
    else if (arg == "--write-text") options.text_prefix = value();
    else if (arg.rfind("--", 0) == 0) band_usage("unknown option " + arg);
    else if (options.out.empty()) options.out = arg;
    else band_usage("one output file only");
  }
  if (options.out.empty()) band_usage("no output file");
  // Half of 8000 Hz is 4000 Hz, which leaves room for the voice's harmonics below 3400 Hz.
  if (options.band.rate < 8000) band_usage("the rate must be 8000 Hz or more");
  return options;
}

// Amplitude, not power, hence the division by 20: 0 dB gives 0.05, 20 dB gives 0.5 and -20 dB
// gives 0.005.
double level_of(double db) { return reference_peak * std::pow(10.0, db / 20); }

void add_voice(std::vector<float>& mix, unsigned rate, const Voice& voice) {
  const double amplitude = level_of(voice.db);
  // Indexed by harmonic number, with entry 0 unused. The pitch stays at or above 100 Hz, so about
  // 33 harmonics fit below 3400 Hz and the 40 entries suffice.
  std::vector<double> phases(40, 0.0);
  for (std::size_t n = 0; n < mix.size(); ++n) {
    const double t = double(n) / rate;
    const double pitch = 150 + 35 * std::sin(2 * std::numbers::pi * 0.3 * t) +
                         15 * std::sin(2 * std::numbers::pi * 1.7 * t);
    // Clipping the negative half waves and squaring the rest gives smooth pulses, a quarter second
    // of sound and then a quarter second of silence.
    const double syllable = std::pow(std::max(0.0, std::sin(2 * std::numbers::pi * 2 * t)), 2);
    double sound = 0;
    for (std::size_t k = 1; k < phases.size() && double(k) * pitch < 3400; ++k) {
      // The phase is accumulated because the pitch glides; computing it from t and the present
      // pitch would make it jump. fmod keeps it small, so precision holds over long recordings.
      phases[k] = std::fmod(phases[k] + 2 * std::numbers::pi * double(k) * pitch / rate,
                            2 * std::numbers::pi);
      sound += std::sin(phases[k]) / (1 + 0.15 * double(k));
    }
    mix[n] += static_cast<float>(amplitude * syllable * sound);
  }
}

}  // namespace

// Works in two passes, since without a set duration the length is known only once every station is
// keyed. Scaling comes last, over signals and noise together, so their ratios survive it.
BandAudio key_band(const Band& band) {
  struct Keyed {
    std::size_t start;
    std::vector<float> samples;
  };
  BandAudio audio;
  std::vector<Keyed> keyed;
  std::size_t length = static_cast<std::size_t>(band.duration_seconds * band.rate);
  for (const Station& station : band.stations) {
    rtty_signal::Keying keying = station.keying;
    keying.rate = band.rate;
    keying.level = level_of(station.snr_db);
    audio.texts.push_back(rtty_signal::random_text(station.characters, keying.seed));
    Keyed one{static_cast<std::size_t>(station.start_seconds * band.rate),
              rtty_signal::through_channel(rtty_signal::text_to_codes(audio.texts.back()), keying,
                                           station.channel)};
    // Without a set duration the recording reaches one second, that is rate samples, past the
    // station that ends last.
    if (band.duration_seconds <= 0) length = std::max(length, one.start + one.samples.size() + band.rate);
    keyed.push_back(std::move(one));
  }
  audio.samples.assign(length, 0.0f);
  std::vector<float>& mix = audio.samples;
  for (const Keyed& one : keyed) {
    // The second bound cuts off a station that outlasts a set duration; one that starts after the
    // end adds nothing.
    for (std::size_t n = 0; n < one.samples.size() && one.start + n < mix.size(); ++n) {
      mix[one.start + n] += one.samples[n];
    }
  }
  for (const Carrier& carrier : band.carriers) {
    const double amplitude = level_of(carrier.db);
    for (std::size_t n = 0; n < mix.size(); ++n) {
      mix[n] += static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * carrier.hz * double(n) / band.rate));
    }
  }
  for (const Voice& voice : band.voices) add_voice(mix, band.rate, voice);
  // The noise is set for 0 dB against reference_peak, so a station's offset from that peak becomes
  // its ratio to the noise.
  if (band.noise) rtty_signal::add_noise(mix, band.rate, reference_peak, 0, band.seed);
  float loudest = 0;
  for (float sample : mix) loudest = std::max(loudest, std::abs(sample));
  // Only a mix that is too loud is scaled, by one factor throughout: a peak of 1.9 halves every
  // sample.
  if (loudest > 0.95f) {
    for (float& sample : mix) sample *= 0.95f / loudest;
  }
  return audio;
}

int generate_band(int argc, char** argv) {
  const BandOptions options = parse_band(argc, argv);
  const BandAudio audio = key_band(options.band);
  for (std::size_t i = 0; i < audio.texts.size() && !options.text_prefix.empty(); ++i) {
    const double mark = options.band.stations[i].keying.mark_hz;
    // A mark of 2125.4 Hz gives PREFIX.2125.txt. Marks that round alike share a path, and the
    // later text replaces the earlier.
    const std::string path = options.text_prefix + "." + std::to_string(std::lround(mark)) + ".txt";
    std::ofstream(path, std::ios::binary) << audio.texts[i];
  }
  std::string problem;
  auto writer = pc::wav::WavWriter::create(options.out, options.band.rate, problem);
  if (!writer || !writer->write(audio.samples.data(), audio.samples.size())) {
    std::cerr << "morvanti-rtty: " << (problem.empty() ? options.out : problem) << '\n';
    return 1;
  }
  return 0;
}

}  // namespace band_tools
