// The passband browser: every keyed signal of the set speed and shift in the receiver's audio,
// each read by a receiver of its own. The band is heard once for all signals: one decimation
// of the audio and one spectrum in which the signals are found and placed. Each signal's
// receiver is the unit's own (its correlators, frequency correction, rate finding, decisions
// and squelch, which are most of the work), started on what was heard just before its signal
// was found, so a signal is read from its first characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/tu/decimator.h"
#include "platform/tu/fsk.h"
#include "platform/tu/receiver_tuning.h"
#include "platform/tu/signal_finder.h"

namespace pc::tu {

// The receivers' tuning: the unit's, but for the work a browser of many signals saves.
ReceiverTuning browser_tuning();

struct BrowserSettings {
  FskTiming timing;
  double shift_hz = 170;
  bool reverse = false;  // the mark tone is the upper one
  ReceiverTuning tuning = browser_tuning();
};

// A code read on one of the signals.
struct BrowsedCode {
  unsigned signal;  // the signal's number, as in BrowsedSignal
  std::uint8_t code;
};

struct BrowsedSignal {
  unsigned id;      // numbered as found, from 1; never used again
  double mark_hz;   // where its receiver has locked, or the spectrum has it when they differ
  double space_hz;
};

class BandBrowser {
 public:
  // The band searched: from the lowest tone to the highest, where the audio holds them.
  static constexpr double lowest_tone_hz = 300;
  static constexpr double highest_tone_hz = 3700;
  // A signal is told of once it has sent this many codes: noise that opened a receiver's
  // squelch for a moment is not a station.
  static constexpr std::size_t codes_to_report = 4;
  // A signal whose tones have gone is dropped after this long.
  static constexpr double seconds_to_drop = 5;
  // Receivers at most: a passband holds fifteen stations at the most, and what looks like
  // pairs of tones in a voice or a band of carriers must not take the machine.
  static constexpr std::size_t most_receivers = 24;

  BandBrowser(double sample_rate, const BrowserSettings& settings);
  ~BandBrowser();
  // Hears audio at the card's rate; the codes read meanwhile are appended to `read`.
  void feed(const float* samples, std::size_t count, std::vector<BrowsedCode>& read);
  // Hears audio already lowered by decimation() (the unit's receiver hears it so too).
  void feed_decimated(const float* samples, std::size_t count, std::vector<BrowsedCode>& read);
  unsigned decimation() const { return decimator_.factor(); }
  // The transmitter was on: every signal is hunted afresh where it was.
  void reset();
  // The signals being read, low to high.
  std::vector<BrowsedSignal> signals() const;
  std::size_t receivers() const { return readers_.size(); }

 private:
  struct Reader;
  void pass_on(Reader& reader, std::vector<BrowsedCode>& read);
  void follow_pairs();
  void start_reader(double lower_hz);
  bool share_a_tone(const Reader& a, const Reader& b) const;
  bool refused(double lower_hz) const;
  void place(Reader& reader) const;
  bool keyed(double lower_hz) const;
  void drop_doubles();
  double locked_middle(const Reader& reader) const;
  double lower_tone(const Reader& reader) const;
  BrowsedSignal seen(const Reader& reader) const;

  double rate_;  // of the audio the receivers hear
  BrowserSettings settings_;
  Decimator decimator_;
  SignalFinder finder_;
  std::vector<float> heard_;
  // The newest audio heard, for a receiver started on a signal just found.
  std::vector<float> recent_;
  std::size_t recent_next_ = 0;
  std::uint64_t sample_ = 0;
  std::vector<std::unique_ptr<Reader>> readers_;
  // Pairs whose receivers were dropped as doubles, not to be tried again until a moment: a
  // band of carriers a shift apart would otherwise start and drop receivers without end.
  struct Refused {
    double lower_hz;
    std::uint64_t until;
  };
  std::vector<Refused> refused_;
  unsigned next_id_ = 1;
  std::vector<DecodedCode> decoded_;
};

}  // namespace pc::tu
