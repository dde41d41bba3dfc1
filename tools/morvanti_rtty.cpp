// Test recordings for the software terminal unit, and its receiver run on a recording.
//
//   morvanti-rtty gen OUT.wav [--random N] [--seed S] [--text FILE] [--write-text FILE]
//                     [--snr DB] [--noise-only SECONDS] [--fade-space DB] [--fade-mark DB]
//                     [--baud B] [--mark HZ] [--shift HZ] [--stop ELEMENTS] [--rate HZ]
//                     [--phase-jumps] [--space-idle] [--lead SECONDS] [--transmissions N]
//                     [--flat-fading SPREAD-HZ | --two-path SPREAD-HZ [--delay MS]]
//                     [--clicks PER-SECOND [--click-db DB]] [--neighbour OFFSET-HZ [--neighbour-db DB]]
//                     [--carrier HZ [--carrier-db DB]] [--jitter MS] [--bias MS]
//                     [--speed-change BAUD] [--timing-change MS]
//                     [--burst EVERY-S [--burst-db DB]] [--stall EVERY-S] [--dropout EVERY-S]
//                     [--filter WIDTH-HZ [--filter-centre HZ]]
//   morvanti-rtty decode IN.wav [--baud B] [--mark HZ] [--shift HZ] [--reverse]
//                     [--stop ELEMENTS] [--afc HZ] [--uos on|off] [--stats] [--sent SENT.txt]
//                     [--tune NAME=VALUE]...
//   morvanti-rtty cer SENT.txt RECEIVED.txt
//   morvanti-rtty band OUT.wav --station mark=HZ,snr=DB,... ...   (see band.cpp)
//   morvanti-rtty browse IN.wav [--baud N] [--shift HZ] [--reverse] [--uos on|off]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/tu/fsk.h"
#include "platform/tu/receiver.h"
#include "platform/wav/wav_file.h"
#include "band_tools.h"
#include "rtty_signal.h"

namespace {

// Dispatches the tool's five commands and carries out three of them. gen, decode and cer share
// this one set of options, filled by parse, and each reads the fields it needs; band and browse
// parse their own arguments. gen keys a text and passes the samples through a fixed order of
// impairments into a WAV. decode feeds a WAV to the receiver block by block and prints what it
// read, and cer compares two text files. Usage errors exit with status 2 from wherever they are
// found, and files that cannot be read or written give 1.
struct Options {
  std::vector<std::string> files;
  std::size_t random = 0;
  unsigned seed = 1;
  std::string text_file, write_text, sent;
  // Set by --snr, since 0 dB is a valid ratio and snr_db alone could not tell "not given" from 0.
  bool noisy = false;
  double snr_db = 0;
  double noise_only = 0;
  double fade_space = 0, fade_mark = 0;
  // gen and decode share these defaults, so a recording made without tone options is also read
  // without them. The space tone lies at mark plus shift, here 2295 Hz.
  double baud = 45.45, mark = 2125, shift = 170, stop = 1.5;
  unsigned rate = 48000;
  bool reverse = false;
  bool stats = false;
  bool phase_jumps = false;
  bool space_idle = false;
  double lead = 1.0;
  unsigned transmissions = 1;
  // No clicks at 0; click_db matters only when clicks is above 0.
  double clicks = 0, click_db = 26;
  double jitter = 0, bias = 0, later_baud = 0, later_jitter = 0;
  // Events every so many seconds (0 for none): loud noise, the sender's audio stalling, audio
  // lost.
  double burst = 0, burst_db = 20, stall = 0, dropout = 0;
  // A receiver's IF filter this wide (0 for none), centred there (0: between the tones).
  double filter_width = 0, filter_centre = 0;
  bool unshift_on_space = true;
  // Filled by parse except for its seed, which generate copies from --seed.
  rtty_signal::Channel channel;
  double afc = pc::tu::default_frequency_correction_hz;
  pc::tu::ReceiverTuning tuning;
};

// Writes to stderr, which keeps stdout for decoded text and results. It never returns, so callers
// need no path after it.
[[noreturn]] void usage() {
  std::fputs(
      "usage: morvanti-rtty gen OUT.wav [--random N] [--seed S] [--text FILE] [--write-text FILE]\n"
      "                     [--snr DB] [--noise-only SECONDS] [--fade-space DB] [--fade-mark DB]\n"
      "                     [--baud B] [--mark HZ] [--shift HZ] [--stop ELEMENTS] [--rate HZ]\n"
      "                     [--phase-jumps] [--space-idle] [--lead SECONDS] [--transmissions N]\n"
      "                     [--flat-fading SPREAD-HZ | --two-path SPREAD-HZ [--delay MS]]\n"
      "                     [--clicks PER-SECOND [--click-db DB]] [--neighbour OFFSET-HZ [--neighbour-db DB]]\n"
      "                     [--carrier HZ [--carrier-db DB]] [--jitter MS] [--bias MS]\n"
      "                     [--speed-change BAUD] [--timing-change MS]\n"
      "                     [--burst EVERY-S [--burst-db DB]] [--stall EVERY-S] [--dropout EVERY-S]\n"
      "                     [--filter WIDTH-HZ [--filter-centre HZ]]   (a receiver's IF filter,\n"
      "                     4 poles a side, centred between the tones unless told)\n"
      "       morvanti-rtty decode IN.wav [--baud B] [--mark HZ] [--shift HZ] [--reverse]\n"
      "                     [--stop ELEMENTS] [--afc HZ] [--uos on|off] [--stats] [--sent SENT.txt]\n"
      "                     [--tune NAME=VALUE]...   (a figure of the receiver's tuning, e.g.\n"
      "                     --tune sliding_reach_of_element=0.15; --tune list names them)\n"
      "       morvanti-rtty cer SENT.txt RECEIVED.txt\n"
      "       morvanti-rtty band OUT.wav --station mark=HZ,snr=DB,... ...\n"
      "       morvanti-rtty browse IN.wav [--baud N] [--shift HZ] [--reverse] [--uos on|off]\n",
      stderr);
  std::exit(2);
}

// strtod returns 0 when it converts nothing, which would pass for a real figure, so the end
// pointer decides: it must have moved, and must have reached the end of the text. "45.45x" and
// empty text both end in usage.
double number(const char* text) {
  char* end = nullptr;
  double value = std::strtod(text, &end);
  if (end == text || *end != '\0') usage();
  return value;
}

// NAME=VALUE: one figure of the receiver's tuning tried instead of its default. "list" names
// the figures and their defaults.
void tune(const std::string& text, pc::tu::ReceiverTuning& tuning) {
  // Runs while parse is still going through the arguments, so the list is printed and the process
  // ends with status 0 before a file is asked for or opened.
  if (text == "list") {
    const pc::tu::ReceiverTuning defaults;
    for (const std::string& name : pc::tu::tuning_names()) {
      std::printf("%s=%g\n", name.c_str(), pc::tu::tuning_figure(defaults, name));
    }
    std::exit(0);
  }
  const std::size_t equals = text.find('=');
  if (equals == std::string::npos) usage();
  std::string problem;
  // Each --tune changes one figure of the same tuning, so several of them add up. In
  // sliding_reach_of_element=0.15 the equals sign is at index 24: the name is the 24 characters
  // before it and the number starts at 25. A figure that is refused ends the run, so a decode does
  // not go on with the default unnoticed.
  if (!pc::tu::set_tuning(tuning, text.substr(0, equals), number(text.c_str() + equals + 1),
                          problem)) {
    std::cerr << "morvanti-rtty: --tune " << problem << '\n';
    std::exit(2);
  }
}

// Anything but the two exact words ends in usage, so a misspelt value is not read as off.
bool on_or_off(const std::string& text) {
  if (text != "on" && text != "off") usage();
  return text == "on";
}

// Starts at 2, after the program and the command. Options may stand in any order, and one that
// sets a single value keeps the last given. Plain arguments gather in files, and each command
// checks for itself how many it got.
Options parse(int argc, char** argv) {
  Options options;
  for (int i = 2; i < argc; ++i) {
    std::string arg = argv[i];
    // Takes the next argument and moves the loop past it, so it must be called once for each
    // value. Since the value is consumed here, the -10 of --snr -10 is never looked at as an
    // option or a file.
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) usage();
      return argv[++i];
    };
    // Counts and seeds pass through a double, which holds every 32-bit whole number exactly; a
    // fraction is cut off, so 10.9 gives 10.
    if (arg == "--random") options.random = static_cast<std::size_t>(number(value()));
    else if (arg == "--seed") options.seed = static_cast<unsigned>(number(value()));
    else if (arg == "--text") options.text_file = value();
    else if (arg == "--write-text") options.write_text = value();
    else if (arg == "--snr") options.noisy = true, options.snr_db = number(value());
    else if (arg == "--noise-only") options.noise_only = number(value());
    else if (arg == "--fade-space") options.fade_space = number(value());
    else if (arg == "--fade-mark") options.fade_mark = number(value());
    else if (arg == "--baud") options.baud = number(value());
    else if (arg == "--mark") options.mark = number(value());
    else if (arg == "--shift") options.shift = number(value());
    else if (arg == "--stop") options.stop = number(value());
    else if (arg == "--rate") options.rate = static_cast<unsigned>(number(value()));
    else if (arg == "--afc") options.afc = number(value());
    else if (arg == "--reverse") options.reverse = true;
    else if (arg == "--stats") options.stats = true;
    else if (arg == "--phase-jumps") options.phase_jumps = true;
    else if (arg == "--space-idle") options.space_idle = true;
    else if (arg == "--lead") options.lead = number(value());
    else if (arg == "--transmissions") options.transmissions = static_cast<unsigned>(number(value()));
    else if (arg == "--flat-fading") options.channel.fading_spread_hz = number(value());
    else if (arg == "--two-path") {
      // The same spread that --flat-fading sets. Given both options, the later one decides the
      // figure, but two_paths stays on whichever comes last.
      options.channel.fading_spread_hz = number(value());
      options.channel.two_paths = true;
    }
    else if (arg == "--delay") options.channel.delay_ms = number(value());
    else if (arg == "--clicks") options.clicks = number(value());
    else if (arg == "--click-db") options.click_db = number(value());
    else if (arg == "--neighbour") options.channel.neighbour_offset_hz = number(value());
    else if (arg == "--neighbour-db") options.channel.neighbour_db = number(value());
    else if (arg == "--carrier") options.channel.carrier_hz = number(value());
    else if (arg == "--carrier-db") options.channel.carrier_db = number(value());
    else if (arg == "--sent") options.sent = value();
    else if (arg == "--jitter") options.jitter = number(value());
    else if (arg == "--bias") options.bias = number(value());
    else if (arg == "--speed-change") options.later_baud = number(value());
    else if (arg == "--timing-change") options.later_jitter = number(value());
    else if (arg == "--burst") options.burst = number(value());
    else if (arg == "--burst-db") options.burst_db = number(value());
    else if (arg == "--stall") options.stall = number(value());
    else if (arg == "--dropout") options.dropout = number(value());
    else if (arg == "--filter") options.filter_width = number(value());
    else if (arg == "--filter-centre") options.filter_centre = number(value());
    else if (arg == "--uos") options.unshift_on_space = on_or_off(value());
    else if (arg == "--tune") tune(value(), options.tuning);
    else if (arg.rfind("--", 0) == 0) usage();
    else options.files.push_back(arg);
  }
  return options;
}

// Reads the file whole and in binary, so carriage returns reach the caller as they stand. An empty
// file gives an empty string; one that cannot be opened ends the process with status 1.
std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::cerr << "morvanti-rtty: cannot read " << path << '\n';
    std::exit(1);
  }
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The order of the steps follows the path of the sound: keying and channel, the losses of audio,
// bursts and clicks, the noise of the air, and last the receiver's filter. Moving one changes what
// the later ones act on. The random steps are all handed the one seed, so a recording can be asked
// for again by its command line.
int generate(const Options& options) {
  if (options.files.size() != 1) usage();
  rtty_signal::Keying keying;
  keying.rate = options.rate;
  keying.baud = options.baud;
  keying.mark_hz = options.mark;
  keying.shift_hz = options.shift;
  keying.stop_elements = options.stop;
  keying.space_fade_db = options.fade_space;
  keying.mark_fade_db = options.fade_mark;
  keying.phase_jumps = options.phase_jumps;
  keying.space_idle_after_words = options.space_idle;
  keying.lead_seconds = options.lead;
  keying.transmissions = options.transmissions;
  keying.jitter_ms = options.jitter;
  keying.bias_ms = options.bias;
  keying.later_baud = options.later_baud;
  keying.later_jitter_ms = options.later_jitter;
  keying.seed = options.seed;
  // A copy, because the options are const and the channel still lacks its seed.
  rtty_signal::Channel channel = options.channel;
  channel.seed = options.seed;
  // A text file takes precedence over --random.
  std::string text = !options.text_file.empty() ? read_text(options.text_file)
                                                : rtty_signal::random_text(options.random, options.seed);
  std::vector<float> samples;
  // Silence takes the place of keying, for example 96000 zero samples for 2 seconds at 48000 Hz,
  // and the noise is added further down even without --snr. The text is cleared so that
  // --write-text records that nothing was sent.
  if (options.noise_only > 0) {
    samples.assign(static_cast<std::size_t>(options.noise_only * options.rate), 0.0f);
    text.clear();
  } else {
    samples = rtty_signal::through_channel(rtty_signal::text_to_codes(text), keying, channel);
  }
  // The sender's audio stalls and the receiver's is lost before the noise of the air is added.
  if (options.stall > 0) rtty_signal::insert_stalls(samples, options.rate, options.stall, 100, options.seed);
  if (options.dropout > 0) rtty_signal::drop_audio(samples, options.rate, options.dropout, 50, options.seed);
  // Follows the signal's own level through the steps below. add_bursts and add_clicks return a
  // factor that is multiplied in, so the noise is set against the signal as it now stands: after a
  // factor of 0.5 the same dB figure calls for noise half as strong.
  double peak = keying.level;
  if (options.burst > 0) {
    peak *= rtty_signal::add_bursts(samples, options.rate, peak, options.burst, 200,
                                    options.burst_db, options.seed);
  }
  if (options.clicks > 0) {
    // Takes the peak already corrected for bursts, so the two kinds of disturbance can be
    // combined.
    peak *= rtty_signal::add_clicks(samples, options.rate, peak, options.clicks, 1.0,
                                    options.click_db, options.seed);
  }
  if (options.noisy || options.noise_only > 0) {
    rtty_signal::add_noise(samples, options.rate, peak, options.snr_db, options.seed);
  }
  // The receiver's filter hears the air's noise with the signal.
  if (options.filter_width > 0) {
    // Without --filter-centre the filter sits midway between the tones: 2125 + 170 / 2 = 2210 Hz
    // by default.
    const double centre = options.filter_centre > 0 ? options.filter_centre : options.mark + options.shift / 2;
    rtty_signal::through_if_filter(samples, options.rate, centre, options.filter_width);
  }
  // Written in binary, so the line ends reach the file exactly as they were keyed. This comes
  // before the recording is created, so the text can exist even when the WAV fails.
  if (!options.write_text.empty()) std::ofstream(options.write_text, std::ios::binary) << text;
  std::string problem;
  auto writer = pc::wav::WavWriter::create(options.files[0], options.rate, problem);
  // A failure that leaves no reason in problem is reported by the file's name instead.
  if (!writer || !writer->write(samples.data(), samples.size())) {
    std::cerr << "morvanti-rtty: " << (problem.empty() ? options.files[0] : problem) << '\n';
    return 1;
  }
  return 0;
}

// Decoded text goes to stdout, and error counts and statistics to stderr, so the output can be
// redirected to a file and given to cer as it is.
int decode(const Options& options) {
  if (options.files.size() != 1) usage();
  std::string problem;
  auto reader = pc::wav::WavReader::open(options.files[0], problem);
  if (!reader) {
    std::cerr << "morvanti-rtty: " << problem << '\n';
    return 1;
  }
  pc::tu::FskTones tones{options.mark, options.mark + options.shift};
  // Swapping the tones is all that reverse needs, as the receiver is told of them only through
  // this pair: by default mark becomes 2295 Hz and space 2125 Hz.
  if (options.reverse) std::swap(tones.mark_hz, tones.space_hz);
  // Heard as the terminal's unit hears it.
  pc::tu::Receiver receiver(reader->rate(), tones, options.tuning);
  // Timing and frequency correction are set before the first block, so that the whole recording is
  // heard with them.
  receiver.set_timing(pc::tu::FskTiming{options.baud, options.stop});
  receiver.set_frequency_correction(options.afc);
  const pc::tu::FskDemodulator& demodulator = receiver.demodulator();
  // 4800 samples are a tenth of a second at 48000 Hz. This is also the step of the squelch
  // figures, which are read once after each block.
  std::vector<float> block(4800);
  std::vector<std::uint8_t> codes;
  std::size_t blocks = 0, open_blocks = 0;
  // The low starts at 1 and the high at 0 so that the first level compared can replace both. A
  // recording of 50 blocks or fewer compares none and keeps these starting values.
  double level_sum = 0, level_low = 1, level_high = 0;
  while (std::size_t got = reader->read(block.data(), block.size())) {
    receiver.hear(block.data(), got, codes);
    ++blocks;
    // The bool counts as 0 or 1, so this is the number of blocks that ended with the squelch open.
    open_blocks += demodulator.squelch_open();
    level_sum += demodulator.squelch_level();
    // The first 50 blocks, 5 seconds at 48000 Hz, are left out of the lowest and highest level but
    // still count in the mean.
    if (blocks > 50) {
      level_low = std::min(level_low, demodulator.squelch_level());
      level_high = std::max(level_high, demodulator.squelch_level());
    }
  }
  // The terminal's unit hears silence after a recording: the last characters are decided in it.
  std::fill(block.begin(), block.end(), 0.0f);
  // Two seconds, rounded up to whole blocks: 20 at 48000 Hz. The squelch counters are left alone
  // here, so their figures describe the recording and not the added silence.
  for (std::size_t heard_after = 0; heard_after < 2 * reader->rate(); heard_after += block.size()) {
    receiver.hear(block.data(), block.size(), codes);
  }
  // Gets the same list of codes, so it has to run before they are printed or compared.
  receiver.finish(codes);
  std::fputs(rtty_signal::codes_to_text(codes, options.unshift_on_space).c_str(), stdout);
  if (!options.sent.empty()) {
    std::vector<std::uint8_t> sent = rtty_signal::text_to_codes(read_text(options.sent));
    // Compares codes, not printed characters: one lost code counts as one error, even where it
    // would turn several of the characters after it wrong. The sent text goes through the same
    // text_to_codes that gen uses.
    std::size_t errors = rtty_signal::edit_distance(sent, codes);
    std::fprintf(stderr, "%zu code errors in %zu codes: %.2f %%\n", errors, sent.size(),
                 sent.empty() ? 0.0 : 100.0 * errors / sent.size());
  }
  // The test for blocks keeps the divisions below from dividing by zero on an empty recording.
  if (options.stats && blocks > 0) {
    std::fprintf(stderr,
                 "%zu codes; squelch open %.1f %% of the time, level %.3f mean, %.3f-%.3f;"
                 " tuned %+.1f Hz off, shift %.1f Hz; phase coherence %.2f; sender's rate %.2f baud;"
                 " bias %+.1f ms; tones fading %.2f; data elements decided %s\n",
                 codes.size(), 100.0 * open_blocks / blocks, level_sum / blocks, level_low,
                 level_high, demodulator.frequency_offset(), demodulator.shift_heard(),
                 demodulator.coherence(), demodulator.baud_heard(), demodulator.bias_heard_ms(),
                 demodulator.tones_fading(), demodulator.decision_reason());
  }
  return 0;
}

int character_error_rate(const Options& options) {
  if (options.files.size() != 2) usage();
  // Carriage returns are dropped from both sides, so texts that differ only in the style of their
  // line ends count as equal.
  auto clean = [](std::string text) {
    std::erase(text, '\r');
    return text;
  };
  std::string sent = clean(read_text(options.files[0]));
  std::string received = clean(read_text(options.files[1]));
  std::size_t errors = rtty_signal::edit_distance(sent, received);
  std::printf("%zu errors in %zu characters: %.2f %%\n", errors, sent.size(),
              sent.empty() ? 0.0 : 100.0 * errors / sent.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) usage();
  // band and browse leave before parse, which would end in usage on options such as --station or
  // on the none of --snr none.
  if (std::strcmp(argv[1], "band") == 0) return band_tools::generate_band(argc, argv);
  if (std::strcmp(argv[1], "browse") == 0) return band_tools::browse(argc, argv);
  Options options = parse(argc, argv);
  if (std::strcmp(argv[1], "gen") == 0) return generate(options);
  if (std::strcmp(argv[1], "decode") == 0) return decode(options);
  if (std::strcmp(argv[1], "cer") == 0) return character_error_rate(options);
  // Reached by an unknown command, and only after its options have been parsed.
  usage();
}
