// The receiver's ears: each tone mixed to zero frequency and summed over the last element's
// worth of samples. A sum's energy is the output of the filter matched to an element of that
// tone ending at the sample; the sums of the recent samples are kept, so that the framing can
// look back at any element of the characters it is placing.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pc::tu {

class ToneCorrelators {
 public:
  // Each tone's correlator over the element ending at a sample.
  struct Element {
    std::complex<float> mark_sum;
    std::complex<float> space_sum;
    float mark() const { return std::norm(mark_sum); }  // the energies
    float space() const { return std::norm(space_sum); }
  };
  // Each tone's products summed over every sample heard since the correlators were cleared:
  // the difference of two is the correlator over any stretch between them.
  struct Running {
    std::complex<double> mark, space;
  };

  explicit ToneCorrelators(double sample_rate) : rate_(sample_rate) {}
  // Correlators `window` samples long, whose sums are kept for at least `kept` samples (a
  // power of two as many); empties them.
  void resize(std::size_t window, double kept);
  // Mixes each tone from the next sample on with these frequencies.
  void tune(double mark_hz, double space_hz);
  // Hears again, at the present tuning, the samples kept: the sums of the oldest element kept
  // on are as if the correlators had been tuned so all along. Returns the first sample whose
  // element they hear whole.
  std::uint64_t hear_again();
  // Forgets what was heard: the correlators hear a whole element again `window()` samples on.
  // The count of samples heard goes on.
  void clear();
  void hear(float sample);

  std::uint64_t heard() const { return heard_; }  // samples
  std::size_t window() const { return window_; }
  std::size_t kept() const { return history_.size(); }
  // The sums over the element that ended at a sample; one kept no longer is another's.
  const Element& ending_at(std::uint64_t end) const { return history_[end & history_mask_]; }
  // The running sums of the samples before this one, kept as long as the element sums.
  const Running& running_to(std::uint64_t end) const { return running_[end & history_mask_]; }
  // Where a sample's sums are kept, among kept() places.
  std::size_t place_of(std::uint64_t end) const { return end & history_mask_; }

 private:
  void mix(float sample);

  double rate_;
  std::size_t window_ = 1;
  std::uint64_t heard_ = 0;
  std::complex<double> mark_turn_{1, 0}, space_turn_{1, 0};  // each sample's turn of the mixers
  std::complex<double> mark_phase_{1, 0}, space_phase_{1, 0};
  // Each sample mixed, over the last window: the sums drop the oldest as they add the newest.
  std::vector<std::complex<float>> mark_products_, space_products_;
  std::complex<double> mark_sum_, space_sum_;
  Running running_sum_;
  std::vector<Element> history_{1};  // by sample, a ring
  std::vector<Running> running_{1};  // the same
  std::vector<float> samples_{0.0f};  // the samples heard, a ring of as many
  std::size_t history_mask_ = 0;
};

}  // namespace pc::tu
