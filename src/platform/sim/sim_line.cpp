/*
 * Stamps what the program sends with the edge's virtual time, and hands over scheduled characters
 * once that clock has reached their moment.
 */
#include "platform/sim/sim_line.h"

#include <algorithm>

#include "platform/sim/sim_edge.h"

namespace pc::sim {

void SimLine::send(std::uint8_t character) { sent_.push_back({edge_.now_us(), character}); }

void SimLine::set_modem_lines(bool dtr, bool rts) {
  // The first call is recorded even if it leaves both lines false, as they start; later calls are
  // recorded only when a line changes.
  if (!modem_changes_.empty() && dtr == dtr_ && rts == rts_) return;
  dtr_ = dtr;
  rts_ = rts;
  modem_changes_.push_back({edge_.now_us(), dtr, rts});
}

bool SimLine::receive(std::uint8_t& character) {
  if (arrivals_.empty() || arrivals_.front().at_us > edge_.now_us()) return false;
  character = arrivals_.front().character;
  arrivals_.pop_front();
  return true;
}

std::uint64_t SimLine::next_arrival_us() const {
  return arrivals_.empty() ? ~std::uint64_t{0} : arrivals_.front().at_us;
}

void SimLine::schedule(std::uint64_t at_us, std::uint8_t character) {
  // Inserting after equal times keeps characters scheduled for one moment in the order they were
  // scheduled, and leaves the earliest at the front, where receive looks.
  auto later = std::upper_bound(arrivals_.begin(), arrivals_.end(), at_us,
                                [](std::uint64_t t, const Arrival& a) { return t < a.at_us; });
  arrivals_.insert(later, Arrival{at_us, character});
}

std::vector<std::uint8_t> SimLine::sent_characters() const {
  std::vector<std::uint8_t> characters;
  for (const Sent& s : sent_) characters.push_back(s.character);
  return characters;
}

}  // namespace pc::sim
