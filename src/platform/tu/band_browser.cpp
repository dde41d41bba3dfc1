#include "platform/tu/band_browser.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <optional>

namespace pc::tu {

namespace {

// A receiver started on a signal just found first hears this much of the audio before it: the
// finder needs a second or two to see a signal, and the receiver reads it from its start.
constexpr double seconds_heard_before = 2.5;
// Each receiver follows its signal this far: the finder has placed it within a few hertz, and
// on a crowded band a wider reach would let it stray to a neighbour's tones.
constexpr double reader_correction_hz = 50;
// A pair is keyed when its tones' energies, half element by half element over this much of the
// newest audio, go against each other at least this much: a keyed signal sounds one tone or
// the other (about -0.7 for a station at 0 dB, -0.2 to -0.3 at -6 dB in 3000 Hz soon after its
// keying began, on the stations of tests/bench/tu_browse.sh when this was chosen), a voice's
// harmonics rise and fall together (+0.2 and more), carriers and noise stay apart (about 0).
constexpr double seconds_judged_keyed = 1.5;
constexpr double keyed_correlation = -0.1;
// A pair whose receiver was dropped as a double is tried again after this long.
constexpr double seconds_refused = 10;

}  // namespace

// Eight receivers cost eight times one, most of it in their searches: each searches a start
// every eighth sample (every second on a weak signal, every one on a faint one) before the
// samples about the best, looks at its frequency correction's spectrum every eighth block once
// that has it on the tones, and decides a character heard clearly without the phases
// (measured on the browser's benchmark, bands of eight stations: 7.9 times the CPU of one
// tuned receiver before, 3.3 times after, 3.7 times at an 8 kHz card's rate, in flat fading
// and with senders whose phase jumps; the errors within 0.2 points of the tuned receiver's at
// each level, and no more than its at -6 dB in fading and with phase jumps, where they swing
// by 1-4 points between builds). A character is clear from a log-likelihood ratio of 20 for each element:
// from 40 as many as a third fewer were, for the same text.
ReceiverTuning browser_tuning() {
  ReceiverTuning tuning;
  tuning.frame_search_step_samples = 8;
  tuning.weak_frame_search_step_samples = 2;
  tuning.settled_afc_every_blocks = 8;
  tuning.clear_character_llr = 20;
  tuning.faint_signal_below_db = 8;
  tuning.placing_hold_elements = 0;
  return tuning;
}

struct BandBrowser::Reader {
  Reader(double rate, FskTones tones, const FskTiming& timing, const ReceiverTuning& tuning)
      : receiver(rate, tones, tuning) {
    receiver.set_timing(timing);
    receiver.set_frequency_correction(reader_correction_hz);
  }
  FskDemodulator receiver;
  unsigned id = 0;
  std::vector<std::uint8_t> held;  // codes read before the signal was told of
  bool told = false;
  std::uint64_t last_present = 0;  // the last sample at which its tones were heard
  // Where the spectrum places the middle of its pair: a receiver's frequency correction may
  // settle some hertz off a sender whose phase jumps, the spectrum's centres do not.
  double placed_middle_hz = 0;
};

BandBrowser::BandBrowser(double sample_rate, const BrowserSettings& settings)
    : settings_(settings),
      decimator_(receiver_decimation(sample_rate, settings.shift_hz)),
      finder_(sample_rate / decimator_.factor(), settings.shift_hz, settings.timing.baud,
              lowest_tone_hz,
              std::min(highest_tone_hz, sample_rate / decimator_.factor() / 2 - 250)) {
  rate_ = sample_rate / decimator_.factor();
  recent_.assign(static_cast<std::size_t>(seconds_heard_before * rate_), 0.0f);
}

BandBrowser::~BandBrowser() = default;

void BandBrowser::feed(const float* samples, std::size_t count, std::vector<BrowsedCode>& read) {
  heard_.clear();
  decimator_.feed(samples, count, heard_);
  feed_decimated(heard_.data(), heard_.size(), read);
}

void BandBrowser::feed_decimated(const float* samples, std::size_t count,
                                 std::vector<BrowsedCode>& read) {
  for (std::size_t i = 0; i < count; ++i) {
    recent_[recent_next_] = samples[i];
    recent_next_ = recent_next_ + 1 == recent_.size() ? 0 : recent_next_ + 1;
  }
  sample_ += count;
  for (auto& reader : readers_) {
    decoded_.clear();
    reader->receiver.feed(samples, count, decoded_);
    pass_on(*reader, read);
  }
  if (finder_.feed(samples, count)) follow_pairs();
}

// The codes a receiver has just decided; a signal's first few are held until it has sent
// enough to be told of, then go with a number of its own.
void BandBrowser::pass_on(Reader& reader, std::vector<BrowsedCode>& read) {
  for (const DecodedCode& code : decoded_) {
    if (reader.told) {
      read.push_back({reader.id, code.code});
      continue;
    }
    reader.held.push_back(code.code);
    if (reader.held.size() < codes_to_report) continue;
    reader.told = true;
    reader.id = next_id_++;
    for (std::uint8_t held : reader.held) read.push_back({reader.id, held});
    reader.held.clear();
  }
}

// The receiver follows both tones' middle, and their distance as the sender keeps it.
double BandBrowser::locked_middle(const Reader& reader) const {
  const FskTones& tones = reader.receiver.tones();
  return (tones.mark_hz + tones.space_hz) / 2 + reader.receiver.frequency_offset();
}

double BandBrowser::lower_tone(const Reader& reader) const {
  return locked_middle(reader) - reader.receiver.shift_heard() / 2;
}

// New pairs get a receiver each; a receiver whose tones have not been heard for a while, in
// the spectrum or by its squelch, has lost its signal.
void BandBrowser::follow_pairs() {
  for (double pair : finder_.pairs()) {
    const bool read_already = std::any_of(readers_.begin(), readers_.end(), [&](const auto& reader) {
      return std::abs(lower_tone(*reader) - pair) < settings_.shift_hz / 2;
    });
    if (!read_already && !refused(pair) && readers_.size() < most_receivers && keyed(pair)) {
      start_reader(pair);
    }
  }
  for (auto& reader : readers_) {
    place(*reader);
    if (reader->receiver.squelch_open() ||
        finder_.pair_over_noise(lower_tone(*reader)) >= SignalFinder::held_over_noise) {
      reader->last_present = sample_;
    }
  }
  const auto gone = static_cast<std::uint64_t>(seconds_to_drop * rate_);
  std::erase_if(readers_, [&](const auto& reader) { return sample_ - reader->last_present > gone; });
  drop_doubles();
}

// Each tone's energy over each half element of the newest audio (a half element mostly lies
// within one element); then how the two go together (Pearson's correlation).
bool BandBrowser::keyed(double lower_hz) const {
  const auto block = std::max<std::size_t>(1, std::lround(rate_ / settings_.timing.baud / 2));
  const std::size_t length =
      std::min<std::size_t>({recent_.size(), sample_, std::size_t(seconds_judged_keyed * rate_)});
  if (length < 8 * block) return false;
  const std::complex<double> lower_turn = std::polar(1.0, -2 * std::numbers::pi * lower_hz / rate_);
  const std::complex<double> upper_turn =
      std::polar(1.0, -2 * std::numbers::pi * (lower_hz + settings_.shift_hz) / rate_);
  std::complex<double> lower_phase{1, 0}, upper_phase{1, 0}, lower_sum, upper_sum;
  double n = 0, sum_l = 0, sum_u = 0, sum_ll = 0, sum_uu = 0, sum_lu = 0;
  std::size_t at = (recent_next_ + recent_.size() - length) % recent_.size();
  for (std::size_t i = 0; i < length; ++i, at = at + 1 == recent_.size() ? 0 : at + 1) {
    lower_sum += lower_phase * double(recent_[at]);
    upper_sum += upper_phase * double(recent_[at]);
    lower_phase *= lower_turn;
    upper_phase *= upper_turn;
    if ((i + 1) % block != 0) continue;
    const double l = std::norm(lower_sum), u = std::norm(upper_sum);
    lower_sum = upper_sum = {0, 0};
    n += 1, sum_l += l, sum_u += u, sum_ll += l * l, sum_uu += u * u, sum_lu += l * u;
  }
  const double var_l = sum_ll - sum_l * sum_l / n, var_u = sum_uu - sum_u * sum_u / n;
  if (var_l <= 0 || var_u <= 0) return false;
  return (sum_lu - sum_l * sum_u / n) / std::sqrt(var_l * var_u) <= keyed_correlation;
}

// The pair nearest the receiver's lock, within a third of the shift, averaged over the looks:
// one look places a tone within a few hertz, noise moving it.
void BandBrowser::place(Reader& reader) const {
  constexpr double averaging = 0.2;
  const double locked = locked_middle(reader);
  double nearest = settings_.shift_hz / 3;
  std::optional<double> placed;
  for (double pair : finder_.pairs()) {
    const double middle = pair + settings_.shift_hz / 2;
    if (std::abs(middle - locked) < nearest) placed = middle, nearest = std::abs(middle - locked);
  }
  if (placed) reader.placed_middle_hz += averaging * (*placed - reader.placed_middle_hz);
}

bool BandBrowser::refused(double lower_hz) const {
  return std::any_of(refused_.begin(), refused_.end(), [&](const Refused& pair) {
    return std::abs(pair.lower_hz - lower_hz) < settings_.timing.baud / 2;
  });
}

void BandBrowser::start_reader(double lower_hz) {
  FskTones tones{lower_hz, lower_hz + settings_.shift_hz};
  if (settings_.reverse) std::swap(tones.mark_hz, tones.space_hz);
  auto reader = std::make_unique<Reader>(rate_, tones, settings_.timing, settings_.tuning);
  reader->last_present = sample_;
  reader->placed_middle_hz = lower_hz + settings_.shift_hz / 2;
  // The audio heard before, oldest first.
  const std::size_t kept = std::min<std::uint64_t>(recent_.size(), sample_);
  const std::size_t oldest = (recent_next_ + recent_.size() - kept) % recent_.size();
  const std::size_t first_piece = std::min(kept, recent_.size() - oldest);
  decoded_.clear();
  reader->receiver.feed(recent_.data() + oldest, first_piece, decoded_);
  reader->receiver.feed(recent_.data(), kept - first_piece, decoded_);
  reader->held.reserve(codes_to_report);
  for (const DecodedCode& code : decoded_) reader->held.push_back(code.code);
  readers_.push_back(std::move(reader));
}

// Two receivers on one tone read one station: both on it (they have come to the same tones),
// or one on a tone of it and the other on a neighbour's, between two stations. The one that
// hears its signal the more clearly goes on. (Two stations a shift apart, one's space tone on
// the other's mark, are read as one; each spoils the other anyway.)
bool BandBrowser::share_a_tone(const Reader& a, const Reader& b) const {
  const double near = settings_.timing.baud / 2;
  const double a_low = lower_tone(a), b_low = lower_tone(b), shift = settings_.shift_hz;
  for (double a_tone : {a_low, a_low + shift}) {
    for (double b_tone : {b_low, b_low + shift}) {
      if (std::abs(a_tone - b_tone) < near) return true;
    }
  }
  return false;
}

void BandBrowser::drop_doubles() {
  std::erase_if(refused_, [&](const Refused& pair) { return pair.until <= sample_; });
  // A receiver started on a signal has heard seconds of it, enough for its squelch's measure.
  auto better = [](const Reader& a, const Reader& b) {
    return a.receiver.squelch_level() >= b.receiver.squelch_level();
  };
  for (std::size_t i = 0; i < readers_.size(); ++i) {
    for (std::size_t j = i + 1; j < readers_.size();) {
      if (!share_a_tone(*readers_[i], *readers_[j])) {
        ++j;
        continue;
      }
      if (!better(*readers_[i], *readers_[j])) std::swap(readers_[i], readers_[j]);
      refused_.push_back({lower_tone(*readers_[j]),
                          sample_ + static_cast<std::uint64_t>(seconds_refused * rate_)});
      readers_.erase(readers_.begin() + long(j));
    }
  }
}

void BandBrowser::reset() {
  for (auto& reader : readers_) reader->receiver.reset();
}

// Where the receiver has locked, placed finer than the spectrum's bins and with the shift the
// sender keeps, while the spectrum agrees on the tones' middle; where the spectrum has the
// middle when it does not.
BrowsedSignal BandBrowser::seen(const Reader& reader) const {
  constexpr double agreeing_hz = 2;
  const double locked = locked_middle(reader);
  const double middle =
      std::abs(locked - reader.placed_middle_hz) <= agreeing_hz ? locked : reader.placed_middle_hz;
  const double lower = middle - reader.receiver.shift_heard() / 2;
  const double upper = middle + reader.receiver.shift_heard() / 2;
  return settings_.reverse ? BrowsedSignal{reader.id, upper, lower}
                           : BrowsedSignal{reader.id, lower, upper};
}

std::vector<BrowsedSignal> BandBrowser::signals() const {
  std::vector<BrowsedSignal> told;
  for (const auto& reader : readers_) {
    if (reader->told) told.push_back(seen(*reader));
  }
  std::sort(told.begin(), told.end(),
            [](const BrowsedSignal& a, const BrowsedSignal& b) { return a.mark_hz < b.mark_hz; });
  return told;
}

}  // namespace pc::tu
