// Whether a signal is on the channel: it keeps noise from printing, and tells the receiver when
// a transmission begins and ends.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/tu/receiver_tuning.h"

namespace pc::tu {

// How much like keyed tones the recent audio is: the stronger tone's energy over the weaker
// one's, about 3 for noise, 10 and more for a signal. For noise alone the two tones' energies
// are alike: the stronger of the two at a moment is on the whole three times the weaker. A keyed
// signal's elements have one tone strong and the other at the noise, where the correlators line
// up with the elements; so the ratio is kept for eight places within the element, one element
// apart, and the best of them counts. Unlike a measure taken element by element, the ratio of
// the sums stays high with one tone faded: the strong tone's elements carry it.
class Squelch {
 public:
  // Recent audio is judged once this many elements have been heard since the window was
  // emptied: the receiver keeps what it heard meanwhile, to read it when the squelch opens.
  static constexpr int elements_to_judge = 40;

  enum class Change { none, opened, closed };

  explicit Squelch(const ReceiverTuning& tuning = {}) : tuning_(tuning) { reset(1, 0); }
  // Empties the window; the correlators are `element_samples` long, and hear a whole element
  // from `now + element_samples` on. What recent characters were like is kept.
  void reset(std::size_t element_samples, std::uint64_t now);
  // Eight times an element the squelch looks at the correlators' energies.
  bool due(std::uint64_t now) const { return now >= next_look_; }
  Change look(std::uint64_t now, float mark_energy, float space_energy);
  // A character was taken: the strongest and the weakest tone's energies over its elements
  // added up, and characters keep coming until `until` if they follow it.
  void character_heard(double strong, double weak, std::uint64_t until);

  bool open() const { return open_; }
  double level() const { return level_; }

 private:
  static constexpr std::size_t phases = 8;
  void measure_level();
  bool characters_good(std::uint64_t now) const;

  ReceiverTuning tuning_;
  std::size_t look_gap_ = 1;  // samples
  std::uint64_t next_look_ = 0;
  std::vector<float> strong_, weak_;  // a ring of the looks, for each the stronger tone's energy
  std::size_t next_ = 0;
  std::size_t filled_ = 0;  // looks since the window was emptied
  std::array<double, phases> strong_sums_{}, weak_sums_{};
  double level_ = 3;
  bool open_ = false;
  // The same ratio for recent characters' elements, where they are.
  double quality_strong_ = 3, quality_weak_ = 1;
  std::uint64_t locked_until_ = 0;  // characters are coming in until about then
};

}  // namespace pc::tu
