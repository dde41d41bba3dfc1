/*
 * Makes synthetic teleprinter recordings and measures how closely a decoded text or code sequence
 * matches what was sent. Text becomes five-bit codes, the codes become a list of tone stretches
 * with fractional sample ends, and the stretches become a complex signal that can be faded and
 * delayed before its real part is kept as audio. The remaining signal functions then alter that
 * audio in place. Several of them may scale the whole recording down, so the peak passed to a
 * later step has to shrink with it. Random engines are seeded inside each public call from its
 * arguments, so the same seeds repeat the same recording.
 */
#include "rtty_signal.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>

#include "rtty/rtty.h"

namespace rtty_signal {

std::string random_text(std::size_t characters, unsigned seed) {
  static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  static const char figures[] = "0123456789-?:().,/'";
  std::mt19937 random(seed);
  // Draws from 0 to n - 1, so n must be at least 1; with n = 0 the upper bound would wrap round.
  auto below = [&random](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
  std::string text;
  while (text.size() < characters) {
    bool figure_group = below(10) < 3;
    // Three groups in ten are figures, 1 to 5 long; the others are words of 2 to 8 letters. Both
    // are cut short if the requested length is reached first.
    std::size_t length = figure_group ? 1 + below(5) : 2 + below(7);
    for (std::size_t i = 0; i < length && text.size() < characters; ++i) {
      // The size less one leaves out the array's terminating zero, which would otherwise be drawn
      // as a character.
      text += figure_group ? figures[below(sizeof figures - 1)] : letters[below(sizeof letters - 1)];
    }
    if (text.size() < characters) text += below(12) == 0 ? '\n' : ' ';
  }
  return text;
}

// Tracks the case the receiver can be relied on to be in. Forgetting it after a space or line end
// forces a fresh shift before the next character that depends on case, so the codes read the same
// whether or not the receiver unshifts on space.
std::vector<std::uint8_t> text_to_codes(const std::string& text) {
  std::vector<std::uint8_t> codes;
  int shift = 0;  // 0 until the receiver's case is known
  for (unsigned char c : text) {
    if (c == '\n') {
      codes.push_back(CR);
      codes.push_back(LF);
      shift = 0;
      continue;
    }
    int index = table3index(c);
    if (index < 0 || table3[index].baudot == SHIFTCODE) continue;
    // The state doubles as the shift code to send; 0 marks a character that needs no particular
    // case, so it neither sends a shift nor changes the one in force.
    int needed = table3[index].state;
    if (needed != 0 && needed != shift) {
      codes.push_back(static_cast<std::uint8_t>(needed));
      shift = needed;
    }
    codes.push_back(static_cast<std::uint8_t>(table3[index].baudot));
    if (c == ' ') shift = 0;
  }
  return codes;
}

std::string codes_to_text(const std::vector<std::uint8_t>& codes, bool unshift_on_space) {
  std::string text;
  bool figures = false;
  for (std::uint8_t code : codes) {
    // Only five bits carry the code; masking also keeps the index below within the table's two
    // halves of 32.
    code &= 0x1F;
    if (code == FIGS) figures = true;
    else if (code == LTRS) figures = false;
    else if (code == CR) continue;
    else {
      // The case is reset before the lookup, so the space or line feed itself is already read from
      // the letters half.
      if (unshift_on_space && (code == SPACE || code == LF)) figures = false;
      char c = table1[code + (figures ? 32 : 0)];
      if (c != '\0') text += c;
    }
  }
  return text;
}

namespace {

enum class Tone { mark, space, off };

// A stretch of the line on one tone, from and to a sample place (fractional, so that element
// boundaries fall on the nearest sample of the exact grid).
struct Stretch {
  double end;
  Tone tone;
  bool later = false;  // keyed after the middle of the text
};

// Moves each change of tone as a distorting keyer or receiver does (see `Keying`).
void distort(std::vector<Stretch>& line, const Keying& keying) {
  std::mt19937 random(keying.seed * 6007 + 11);
  std::uniform_real_distribution<double> within(-1, 1);
  const double per_ms = keying.rate / 1000.0;
  for (std::size_t i = 0; i + 1 < line.size(); ++i) {
    const Tone before = line[i].tone, after = line[i + 1].tone;
    // Equal neighbours have no audible boundary to move, and the edges of a transmission stay
    // where they are.
    if (before == after || before == Tone::off || after == Tone::off) continue;
    const double jitter = line[i + 1].later ? keying.later_jitter_ms : keying.jitter_ms;
    // Half the bias goes on each kind of change: with 4 ms at 48000 samples a second, a change to
    // space moves 96 samples later and a change to mark 96 earlier, so a mark pulse between them
    // grows by 4 ms.
    double moved = (after == Tone::space ? 0.5 : -0.5) * keying.bias_ms;
    if (jitter > 0) moved += jitter * within(random);
    // The previous end has already been moved and the next has not. Keeping a sample's distance
    // from both keeps the ends in rising order, which the keying loop relies on when it steps
    // through them.
    const double earliest = (i > 0 ? line[i - 1].end : 0) + 1;
    line[i].end = std::clamp(line[i].end + moved * per_ms, earliest, line[i + 1].end - 1);
  }
}

std::vector<Stretch> line_of(const std::vector<std::uint8_t>& codes, const Keying& keying) {
  const double lead = keying.lead_seconds * keying.rate;
  std::mt19937 random(keying.seed * 7919 + 1);
  std::uniform_real_distribution<double> idle(0.1 * keying.rate, 1.0 * keying.rate);
  std::vector<Stretch> line;
  double at = 0;
  bool later = false;
  // Lengths are summed unrounded, so an element of 48000 / 45.45 = 1056.1 samples causes no drift
  // over a long text.
  auto add = [&](double length, Tone tone) { line.push_back(Stretch{at += length, tone, later}); };
  const unsigned transmissions = std::max(1u, keying.transmissions);
  for (unsigned part = 0; part < transmissions; ++part) {
    if (part > 0) add(keying.gap_seconds * keying.rate, Tone::off);
    add(lead, Tone::mark);
    // Integer proportions share out all the codes without gap or overlap: 10 codes in 3
    // transmissions split as 0-3, 3-6 and 6-10. A cut may fall between a shift and the character
    // it serves.
    std::size_t first = codes.size() * part / transmissions;
    std::size_t last = codes.size() * (part + 1) / transmissions;
    for (std::size_t i = first; i < last; ++i) {
      // The middle is counted in codes, not in time. The flag stays set for the stretches that
      // follow, the closing lead included.
      later = i >= codes.size() / 2 && (keying.later_baud > 0 || keying.later_jitter_ms > 0);
      const double element = keying.rate / (later && keying.later_baud > 0 ? keying.later_baud : keying.baud);
      add(element, Tone::space);
      // The start element is space, then the five bits go least significant first with 1 as mark,
      // then the stop on mark.
      for (int bit = 0; bit < 5; ++bit) add(element, (codes[i] >> bit) & 1 ? Tone::mark : Tone::space);
      add(keying.stop_elements * element, Tone::mark);
      bool word_ends = codes[i] == SPACE || codes[i] == LF;
      // The rest on space runs straight into the next start element, which is space too, so there
      // is no change of tone between them. None is added after a transmission's last code, where
      // the lead of mark follows.
      if (keying.space_idle_after_words && word_ends && i + 1 < last) add(idle(random), Tone::space);
    }
    add(lead, Tone::mark);
  }
  if (keying.jitter_ms > 0 || keying.later_jitter_ms > 0 || keying.bias_ms != 0) distort(line, keying);
  return line;
}

// The keyed signal as an analytic one (its real part is the audio), so that a channel can turn
// and delay it.
std::vector<std::complex<double>> key_analytic(const std::vector<std::uint8_t>& codes,
                                               const Keying& keying) {
  const double mark_gain = std::pow(10.0, -keying.mark_fade_db / 20);
  const double space_gain = std::pow(10.0, -keying.space_fade_db / 20);
  const std::vector<Stretch> line = line_of(codes, keying);
  // The last stretch's end is the length of the recording, and at least the leads are present even
  // when there are no codes, so the list is not empty here.
  std::vector<std::complex<double>> samples(static_cast<std::size_t>(line.back().end));
  std::mt19937 random(keying.seed);
  std::uniform_real_distribution<double> any_phase(0, 1);
  double phase = 0;
  // The impossible previous index makes the first sample count as a new stretch, so phase jumps
  // also draw a starting phase.
  std::size_t stretch = 0, stretch_before = ~std::size_t{0};
  // Testing the middle of the sample puts a boundary on the nearest one: with an end at 1056.1,
  // sample 1055 keeps the old tone and 1056 takes the new.
  for (std::size_t n = 0; n < samples.size(); ++n) {
    while (stretch + 1 < line.size() && n + 0.5 >= line[stretch].end) ++stretch;
    if (keying.phase_jumps && stretch != stretch_before) phase = any_phase(random);
    stretch_before = stretch;
    Tone tone = line[stretch].tone;
    double hz = tone == Tone::space ? keying.mark_hz + keying.shift_hz : keying.mark_hz;
    double gain = tone == Tone::off ? 0 : tone == Tone::mark ? mark_gain : space_gain;
    // Phase is counted in turns. The quarter turn back makes the real part a sine, which starts at
    // zero when the phase does.
    samples[n] = keying.level * gain * std::polar(1.0, 2 * std::numbers::pi * phase - std::numbers::pi / 2);
    phase += hz / keying.rate;
    // Dropping whole turns keeps the phase small, so precision doesn't fade over a long recording.
    // The phase also runs on while the transmitter is off.
    phase -= std::floor(phase);
  }
  return samples;
}

// A path's complex gain at every sample: complex Gaussian noise at a low rate, shaped to a
// Gaussian Doppler spectrum whose width (twice its deviation) is the spread, and of unit mean
// power.
std::vector<std::complex<double>> fading(std::size_t count, unsigned rate, double spread_hz,
                                         std::mt19937_64& random) {
  // The gain changes slowly, so it is made at 20 values a second or more and interpolated, which
  // spares filtering at the audio rate. The spread must be above zero, as it is divided by below.
  const double low_rate = std::max(20.0, 20 * spread_hz);
  const double deviation_s = 1 / (2 * std::numbers::pi * (spread_hz / 2));
  // The taps reach four deviations either way. For a spread of 1 Hz the deviation is 0.318 s,
  // which at 20 values a second gives 26 on each side, 53 in all.
  const int half = static_cast<int>(std::ceil(4 * deviation_s * low_rate));
  std::vector<double> taps;
  double energy = 0;
  for (int k = -half; k <= half; ++k) {
    double t = k / low_rate;
    taps.push_back(std::exp(-t * t / (2 * deviation_s * deviation_s)));
    energy += taps.back() * taps.back();
  }
  // With the squares of the taps summing to one, filtering independent values leaves their mean
  // power unchanged.
  for (double& tap : taps) tap /= std::sqrt(energy);
  // Real and imaginary parts carry half the power each, so a complex value has unit mean power.
  std::normal_distribution<double> gaussian(0, std::sqrt(0.5));
  // The two extra values cover the rounding down and the neighbour that interpolation reads after
  // the last place.
  const std::size_t low_count = static_cast<std::size_t>(count / (rate / low_rate)) + 2;
  std::vector<std::complex<double>> white(low_count + taps.size());
  for (auto& value : white) value = {gaussian(random), gaussian(random)};
  std::vector<std::complex<double>> low(low_count);
  for (std::size_t i = 0; i < low_count; ++i) {
    for (std::size_t k = 0; k < taps.size(); ++k) low[i] += taps[k] * white[i + k];
  }
  std::vector<std::complex<double>> gains(count);
  for (std::size_t n = 0; n < count; ++n) {
    double place = n * low_rate / rate;
    std::size_t i = static_cast<std::size_t>(place);
    double fraction = place - i;
    gains[n] = low[i] + fraction * (low[i + 1] - low[i]);
  }
  return gains;
}

}  // namespace

std::vector<float> key_tones(const std::vector<std::uint8_t>& codes, const Keying& keying) {
  return through_channel(codes, keying, Channel{});
}

std::vector<float> through_channel(const std::vector<std::uint8_t>& codes, const Keying& keying,
                                   const Channel& channel) {
  std::vector<std::complex<double>> wanted = key_analytic(codes, keying);
  std::mt19937_64 random(channel.seed * 104729 + 3);
  if (channel.fading_spread_hz > 0) {
    const std::size_t delay = channel.two_paths
        ? static_cast<std::size_t>(std::lround(channel.delay_ms * keying.rate / 1000)) : 0;
    // Each of two paths carries half the power, so their independent gains add up to the average
    // power of one.
    const double path_share = channel.two_paths ? std::sqrt(0.5) : 1.0;
    std::vector<std::complex<double>> faded(wanted.size());
    auto first = fading(wanted.size(), keying.rate, channel.fading_spread_hz, random);
    for (std::size_t n = 0; n < wanted.size(); ++n) faded[n] = path_share * first[n] * wanted[n];
    if (channel.two_paths) {
      // Drawing on from the same engine gives the second path a gain independent of the first.
      auto second = fading(wanted.size(), keying.rate, channel.fading_spread_hz, random);
      // Before the delay has passed, nothing has arrived by the second path.
      for (std::size_t n = delay; n < wanted.size(); ++n) {
        faded[n] += path_share * second[n] * wanted[n - delay];
      }
    }
    wanted = std::move(faded);
  }
  std::vector<float> samples(wanted.size());
  for (std::size_t n = 0; n < wanted.size(); ++n) samples[n] = static_cast<float>(wanted[n].real());
  if (channel.neighbour_offset_hz != 0) {
    // The neighbour is added after the fading, so only the wanted signal fades. Its shorter lead
    // and different seed give it other text on other element timing.
    Keying other = keying;
    other.mark_hz += channel.neighbour_offset_hz;
    other.level *= std::pow(10.0, channel.neighbour_db / 20);
    other.seed = keying.seed + 1000;
    other.lead_seconds = keying.lead_seconds * 0.7;
    // The surplus text helps the neighbour outlast the wanted signal; whatever runs beyond the
    // recording is cut off.
    auto neighbour = key_analytic(text_to_codes(random_text(codes.size() + 50, other.seed)), other);
    for (std::size_t n = 0; n < samples.size() && n < neighbour.size(); ++n) {
      samples[n] += static_cast<float>(neighbour[n].real());
    }
  }
  if (channel.carrier_hz > 0) {
    double amplitude = keying.level * std::pow(10.0, channel.carrier_db / 20);
    for (std::size_t n = 0; n < samples.size(); ++n) {
      samples[n] += static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * channel.carrier_hz * n / keying.rate));
    }
  }
  return samples;
}

namespace {

// White noise `db` over a sine of this peak in 3000 Hz (the whole band holds rate / 6000 times
// that, as for the noise).
std::normal_distribution<double> noise_over(double peak, double db, unsigned rate) {
  // At 48000 samples a second the whole band holds 8 times the noise of 3000 Hz: a peak of 0.5 at
  // 0 dB gives a variance of 0.125 * 8 = 1.
  return std::normal_distribution<double>(0, std::sqrt(peak * peak / 2 * std::pow(10.0, db / 10) * rate / 6000.0));
}

void add_noise_from(std::vector<float>& samples, double at, std::size_t length,
                    std::normal_distribution<double>& noise, std::mt19937_64& random) {
  for (std::size_t i = static_cast<std::size_t>(at); i < samples.size() && i < at + length; ++i) {
    samples[i] += static_cast<float>(noise(random));
  }
}

// The recording scaled to fit a file, by the factor returned.
double scale_to_fit(std::vector<float>& samples) {
  float loudest = 0;
  for (float sample : samples) loudest = std::max(loudest, std::abs(sample));
  if (loudest <= 1) return 1;
  for (float& sample : samples) sample /= loudest;
  return 1 / loudest;
}

std::size_t samples_in(double ms, unsigned rate) {
  return static_cast<std::size_t>(std::lround(ms * rate / 1000));
}

// Places about `every_seconds` apart, each at random within its stretch of that length; the
// first stretch is left alone (the receiver is still finding the signal), and so is the end.
std::vector<double> event_places(std::size_t count, unsigned rate, double every_seconds,
                                 unsigned seed) {
  std::mt19937_64 random(seed * 53 + 29);
  std::uniform_real_distribution<double> within(0.1, 0.9);
  std::vector<double> places;
  const double every = every_seconds * rate;
  for (double stretch = every; stretch + 2 * every < count; stretch += every) {
    places.push_back(stretch + within(random) * every);
  }
  return places;
}

}  // namespace

double add_clicks(std::vector<float>& samples, unsigned rate, double peak, double per_second,
                double length_ms, double db, unsigned seed) {
  std::mt19937_64 random(seed * 31 + 17);
  // Exponential gaps make the clicks independent of each other, so they may bunch or overlap, and
  // overlapping noise adds up. The rate of clicks must be above zero.
  std::exponential_distribution<double> between(per_second);
  auto click = noise_over(peak, db, rate);
  for (double at = between(random) * rate; at < samples.size(); at += between(random) * rate) {
    add_noise_from(samples, at, samples_in(length_ms, rate), click, random);
  }
  return scale_to_fit(samples);
}

double add_bursts(std::vector<float>& samples, unsigned rate, double peak, double every_seconds,
                  double length_ms, double db, unsigned seed) {
  std::mt19937_64 random(seed * 37 + 5);
  auto burst = noise_over(peak, db, rate);
  for (double at : event_places(samples.size(), rate, every_seconds, seed)) {
    add_noise_from(samples, at, samples_in(length_ms, rate), burst, random);
  }
  return scale_to_fit(samples);
}

void insert_stalls(std::vector<float>& samples, unsigned rate, double every_seconds,
                   double length_ms, unsigned seed) {
  const std::vector<double> places = event_places(samples.size(), rate, every_seconds, seed);
  const auto length = static_cast<std::ptrdiff_t>(samples_in(length_ms, rate));
  // Working from the last place back leaves the earlier places valid, since an insertion shifts
  // only what follows it.
  for (auto place = places.rbegin(); place != places.rend(); ++place) {
    samples.insert(samples.begin() + static_cast<std::ptrdiff_t>(*place), length, 0.0f);
  }
}

void drop_audio(std::vector<float>& samples, unsigned rate, double every_seconds,
                double length_ms, unsigned seed) {
  const std::vector<double> places = event_places(samples.size(), rate, every_seconds, seed);
  const auto length = static_cast<std::ptrdiff_t>(samples_in(length_ms, rate));
  // Back to front again, so that removals don't shift the places still to come. A length no
  // greater than the interval keeps each removal inside the recording.
  for (auto place = places.rbegin(); place != places.rend(); ++place) {
    auto from = samples.begin() + static_cast<std::ptrdiff_t>(*place);
    samples.erase(from, from + length);
  }
}

void add_noise(std::vector<float>& samples, unsigned rate, double peak, double snr_db,
               unsigned seed) {
  // White noise of variance v has v / (rate / 2) per hertz; in 3000 Hz that is v * 6000 / rate.
  double signal_power = peak * peak / 2;
  // The ratio is taken from the given peak, not measured, so a faded signal gets the same noise as
  // a steady one. Peak 0.5 at 10 dB and 48000 samples a second: power 0.125, in-band noise 0.0125,
  // variance 0.1, deviation 0.316.
  double in_band = signal_power / std::pow(10.0, snr_db / 10);
  double deviation = std::sqrt(in_band * rate / 6000.0);
  std::mt19937_64 random(seed);
  std::normal_distribution<double> noise(0, deviation);
  // Wideband noise at a low ratio is far louder than the signal: the whole recording is
  // scaled down so that a 16-bit file holds it without clipping (4 standard deviations).
  double scale = std::min(1.0, 0.25 / std::sqrt(signal_power + deviation * deviation));
  // Signal and noise are scaled together, so the ratio holds. The factor isn't returned: in the
  // example it is 0.25 / 0.474 = 0.53, and the signal's peak falls to about 0.26.
  for (float& sample : samples) sample = static_cast<float>(scale * (sample + noise(random)));
}

namespace {

// One second-order section, direct form I: (1 - z^-2) over 1 - 2 Re(pole) z^-1 + |pole|^2 z^-2.
struct Resonator {
  double a1, a2;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  double run(double x) {
    const double y = x - x2 - a1 * y1 - a2 * y2;
    // The older values must be moved before the newer ones overwrite them. This memory ties a
    // section to one recording, run in order from silence.
    x2 = x1, x1 = x, y2 = y1, y1 = y;
    return y;
  }
};

}  // namespace

void through_if_filter(std::vector<float>& samples, unsigned rate, double centre_hz,
                       double width_hz, int poles) {
  using std::numbers::pi;
  // Edges prewarped for the bilinear transform; the lowpass prototype's poles moved to the band
  // by s -> (s^2 + w0^2) / (B s), each giving a pole in the upper half plane and its mirror.
  const auto warped = [&](double hz) { return 2.0 * rate * std::tan(pi * hz / rate); };
  const double low = warped(centre_hz - width_hz / 2), high = warped(centre_hz + width_hz / 2);
  const double w0_squared = low * high, band = high - low;
  std::vector<Resonator> sections;
  std::complex<double> gain_at_centre = 1;
  // This is one sample's delay at the centre frequency, the value of z^-1 at which each section's
  // gain is evaluated.
  const std::complex<double> at_centre = std::polar(1.0, -2 * pi * centre_hz / rate);
  for (int k = 0; k < poles; ++k) {
    // The prototype's poles stand evenly on the left half of the unit circle; with 4 poles the
    // first is at 112.5 degrees.
    const std::complex<double> prototype = std::polar(1.0, pi / 2 + pi * (2 * k + 1) / (2.0 * poles));
    const std::complex<double> half = prototype * band / 2.0;
    // The two band poles solve s^2 - prototype * band * s + w0^2 = 0, hence half plus and minus
    // this root.
    const std::complex<double> root = std::sqrt(half * half - w0_squared);
    for (std::complex<double> s : {half + root, half - root}) {
      // A section's real coefficients already include the mirror pole, so keeping both of a pair
      // would apply it twice.
      if (s.imag() <= 0) continue;
      // A pole in the left half plane lands inside the unit circle, which makes the section's
      // ringing die away.
      const std::complex<double> z = (1.0 + s / (2.0 * rate)) / (1.0 - s / (2.0 * rate));
      sections.push_back(Resonator{-2 * z.real(), std::norm(z)});
      const Resonator& r = sections.back();
      gain_at_centre *= (1.0 - at_centre * at_centre) /
                        (1.0 + r.a1 * at_centre + r.a2 * at_centre * at_centre);
    }
  }
  // Dividing by the chain's combined gain makes a tone at the centre come out as strong as it went
  // in; its phase is not corrected.
  const double scale = 1 / std::abs(gain_at_centre);
  for (float& sample : samples) {
    double value = sample;
    // The sections run in series in double precision, and only the final value is rounded to
    // float.
    for (Resonator& section : sections) value = section.run(value);
    sample = static_cast<float>(scale * value);
  }
}

namespace {

// Keeps a single row of the distance table: before pass i it holds the distances from the first i
// - 1 elements of a to each prefix of b. "CQ" against "CO" turns the row 0 1 2 into 1 0 1 and then
// 2 1 1, so the distance is 1. An empty sequence gives the other's length.
template <typename Sequence>
std::size_t levenshtein(const Sequence& a, const Sequence& b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      std::size_t above = row[j];
      // At this point the entry at j is still from the previous row and the one at j - 1 is
      // already new, so the previous row's j - 1 has to be carried in the diagonal.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

std::size_t edit_distance(const std::string& sent, const std::string& received) {
  return levenshtein(sent, received);
}

// Shifts and carriage returns count here as well. A lost shift is one error among the codes,
// though it can garble a whole group in the text.
std::size_t edit_distance(const std::vector<std::uint8_t>& sent,
                          const std::vector<std::uint8_t>& received) {
  return levenshtein(sent, received);
}

}  // namespace rtty_signal
