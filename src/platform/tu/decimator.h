// Lowers the sample rate of the audio the receiver hears by a whole factor. A sound card runs
// at 48 kHz, four times what tones below 5 kHz need, and the receiver's work grows with every
// sample: hearing a quarter of them costs a quarter as much and loses nothing of the signal.
#pragma once

#include <cstddef>
#include <vector>

namespace pc::tu {

class Decimator {
 public:
  // The largest factor that keeps every frequency up to highest_hz clear of aliasing at this
  // rate; 1 when none does.
  static unsigned factor_for(double rate, double highest_hz);

  // A factor of 1 passes the samples through untouched.
  explicit Decimator(unsigned factor);
  unsigned factor() const { return factor_; }
  // Appends one sample to `out` for every `factor` samples heard.
  void feed(const float* samples, std::size_t count, std::vector<float>& out);
  // Forgets the samples heard so far.
  void reset();

 private:
  static constexpr std::size_t lane_count = 8;
  unsigned factor_;
  std::vector<float> taps_;  // padded with zeros to a whole number of lanes
  std::size_t length_ = 0;   // of the filter
  std::size_t padded_ = 0;
  // The newest length_ samples, kept twice over so that they always lie in one piece.
  std::vector<float> history_;
  std::size_t next_ = 0;
  unsigned phase_ = 0;  // samples heard since the last one given
};

// The factor by which the unit's receiver hears audio of this rate with this shift.
unsigned receiver_decimation(double rate, double shift_hz);

}  // namespace pc::tu
