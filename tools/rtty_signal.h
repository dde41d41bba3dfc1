// Test recordings for the software terminal unit: random text, its codes, the keyed tones on a
// noisy channel, and how far a decoded text is from what was sent.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rtty_signal {

// Words of letters and groups of figures, separated by spaces, with a line end now and then.
std::string random_text(std::size_t characters, unsigned seed);

// The codes a careful sender keys for a text: a shift wherever the case changes, and FIGS again
// after every space or line end before figures, since many receivers fall back to letters
// there. Line ends go as CR LF; what has no code is left out.
std::vector<std::uint8_t> text_to_codes(const std::string& text);
// The text of received codes; a space or a line end returns to letters unless told not to
// (a receiver's unshift on space). CR is dropped.
std::string codes_to_text(const std::vector<std::uint8_t>& codes, bool unshift_on_space = true);

struct Keying {
  unsigned rate = 48000;
  double baud = 45.45;
  double mark_hz = 2125;
  double shift_hz = 170;
  double stop_elements = 1.5;
  double lead_seconds = 1.0;  // stop tone before the first character and after the last
  double level = 0.5;         // the sine's peak
  double space_fade_db = 0;   // selective fading: the space tone this much weaker
  double mark_fade_db = 0;
  // The phase starts anew at every element, as from a keyer that switches between two
  // oscillators; normally the phase runs on through each change of tone.
  bool phase_jumps = false;
  // After each word (a space or a line end) the line rests on the space tone for a time
  // between 0.1 and 1 s, as some stations' keyers leave it.
  bool space_idle_after_words = false;
  // The text goes out in this many transmissions, each with its lead of stop tone, the
  // transmitter off for `gap_seconds` between them.
  unsigned transmissions = 1;
  double gap_seconds = 2;
  // Timing distortion. Each change of tone within a character (its start edge included) moved
  // by a uniform random amount within this many milliseconds either way, as from a keyer on a
  // USB serial port's DTR line or a mechanical teleprinter.
  double jitter_ms = 0;
  // Bias: every change to space this much later and every change to mark as much earlier, in
  // all this many milliseconds, so that mark pulses come out this much longer and space ones
  // shorter (negative the other way), as a receiver's filter that delays one tone leaves them.
  double bias_ms = 0;
  // From the middle of the text on, without a pause, the sender keys at this rate (0 keeps the
  // one above) and with this jitter.
  double later_baud = 0;
  double later_jitter_ms = 0;
  unsigned seed = 1;
};
// Keyed tones, written independently of the terminal unit's modulator.
std::vector<float> key_tones(const std::vector<std::uint8_t>& codes, const Keying& keying);

// What the path between the stations does: fading (one path, or two equally strong ones the
// delay apart, each a complex Gaussian with a Gaussian Doppler spectrum of this spread, the
// average power unchanged), another station keying beside, a carrier.
struct Channel {
  double fading_spread_hz = 0;  // 0 for none
  bool two_paths = false;
  double delay_ms = 2;
  double neighbour_offset_hz = 0;  // 0 for no other station
  double neighbour_db = 0;         // its level against the wanted signal
  double carrier_hz = 0;           // 0 for none
  double carrier_db = 0;
  unsigned seed = 1;
};
// The keyed signal through the channel; the interferers are keyed with the same settings.
std::vector<float> through_channel(const std::vector<std::uint8_t>& codes, const Keying& keying,
                                   const Channel& channel);

// Clicks of static: this many a second at random moments, each `length_ms` of white noise that
// stands `db` over the signal (a sine of this peak) in 3000 Hz; the recording is scaled to fit a file, by
// the factor returned.
double add_clicks(std::vector<float>& samples, unsigned rate, double peak, double per_second,
                double length_ms, double db, unsigned seed);

// Events on the line, every `every_seconds` on average (their places at random within that):
// bursts of loud noise `length_ms` long standing `db` over the signal in 3000 Hz (a recording
// too loud for a file is scaled down, by the factor returned), stalls of the sender's audio
// (silence inserted, the signal going on after it), and audio lost (samples taken out).
double add_bursts(std::vector<float>& samples, unsigned rate, double peak, double every_seconds,
                  double length_ms, double db, unsigned seed);
void insert_stalls(std::vector<float>& samples, unsigned rate, double every_seconds,
                   double length_ms, unsigned seed);
void drop_audio(std::vector<float>& samples, unsigned rate, double every_seconds,
                double length_ms, unsigned seed);

// White Gaussian noise at the signal-to-noise ratio measured in a 3000 Hz bandwidth, the signal
// being a sine of this peak (its power before any fading). Loud noise scales the recording
// down to keep it from clipping.
void add_noise(std::vector<float>& samples, unsigned rate, double peak, double snr_db,
               unsigned seed);

// What a receiver's IF filter does to the audio: a Butterworth bandpass of `poles` poles per
// side (its lowpass prototype's order), `width_hz` wide between its -3 dB edges, centred on
// `centre_hz`. Its group delay rises towards the edges, so tones off its middle come out later
// and weaker than the middle, and each change of tone rings: bias distortion as a real
// receiver makes it.
void through_if_filter(std::vector<float>& samples, unsigned rate, double centre_hz,
                       double width_hz, int poles = 4);

// The edit distance between two texts (insertions, deletions, substitutions).
std::size_t edit_distance(const std::string& sent, const std::string& received);
std::size_t edit_distance(const std::vector<std::uint8_t>& sent,
                          const std::vector<std::uint8_t>& received);

}  // namespace rtty_signal
