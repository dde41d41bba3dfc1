// Where the speaker's sound goes: the real host's sound card, PC speaker or a recording, or
// the simulation's recorder. The machine tells it every tone change with the moment it
// belongs to; an output places the change at that moment of its own timeline.
#pragma once

#include <cstdint>

namespace pc {

class ToneOutput {
 public:
  virtual ~ToneOutput() = default;
  // From the machine-clock moment at_us on, the speaker sounds hz; 0 is silence. Moments
  // never go backwards. An output that plays in real time may receive a moment slightly in
  // the future (up to one element, some tens of ms) or the past (scheduling delay).
  virtual void set_tone(unsigned hz, std::uint64_t at_us) = 0;
  // The program ends normally: finish what was recorded or queued.
  virtual void finish() {}
};

// The speaker's sound goes here from now on; without one, it goes nowhere.
void connect_speaker(ToneOutput* output);

}  // namespace pc
