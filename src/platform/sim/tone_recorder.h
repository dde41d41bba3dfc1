// The simulation's speaker: every tone change with its moment on the machine clock.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/pc/tone.h"

namespace pc::sim {

class ToneRecorder final : public ToneOutput {
 public:
  struct Change {
    std::uint64_t at_us;
    unsigned hz;  // 0 for silence
  };
  void set_tone(unsigned hz, std::uint64_t at_us) override { changes_.push_back({at_us, hz}); }
  const std::vector<Change>& changes() const { return changes_; }
  unsigned sounding() const { return changes_.empty() ? 0 : changes_.back().hz; }

 private:
  std::vector<Change> changes_;
};

}  // namespace pc::sim
