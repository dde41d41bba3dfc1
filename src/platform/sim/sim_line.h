// A serial line of the simulation: records every character the UART sends, every setting and
// modem-line change, with their virtual times, and delivers scheduled characters.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "platform/machine/line.h"

namespace pc::sim {

class SimEdge;

class SimLine final : public Line {
 public:
  struct Sent {
    std::uint64_t at_us;
    std::uint8_t character;
  };
  struct ModemChange {
    std::uint64_t at_us;
    bool dtr;
    bool rts;
  };

  // The line keeps a reference and reads the clock through it, so the edge must outlive the line.
  explicit SimLine(SimEdge& edge) : edge_(edge) {}

  void send(std::uint8_t character) override;
  // Settings are kept without a moment, repeats included.
  void configure(const LineSettings& settings) override { configurations_.push_back(settings); }
  void set_modem_lines(bool dtr, bool rts) override;
  bool receive(std::uint8_t& character) override;
  // With nothing scheduled this is the largest 64-bit value, so it compares later than any real
  // moment.
  std::uint64_t next_arrival_us() const override;
  bool present() const override { return present_; }

  // The test's side.
  void schedule(std::uint64_t at_us, std::uint8_t character);
  // Changes only what present() answers: characters already scheduled can still be received.
  void unplug() { present_ = false; }
  const std::vector<Sent>& sent() const { return sent_; }
  std::vector<std::uint8_t> sent_characters() const;
  const std::vector<LineSettings>& configurations() const { return configurations_; }
  const std::vector<ModemChange>& modem_changes() const { return modem_changes_; }
  bool dtr() const { return dtr_; }
  // Counts the characters not yet received, whether their moment has come or not.
  std::size_t waiting() const { return arrivals_.size(); }

 private:
  struct Arrival {
    std::uint64_t at_us;
    std::uint8_t character;
  };
  SimEdge& edge_;
  // Sorted by at_us, earliest first; receive and next_arrival_us look only at the front.
  std::deque<Arrival> arrivals_;
  std::vector<Sent> sent_;
  std::vector<LineSettings> configurations_;
  std::vector<ModemChange> modem_changes_;
  // Both lines start false, but modem_changes_ stays empty until the first set_modem_lines.
  bool dtr_ = false;
  bool rts_ = false;
  bool present_ = true;
};

}  // namespace pc::sim
