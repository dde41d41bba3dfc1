/*
 * Tracks requests, masks and interrupts in service on two cascaded controllers, and picks what the
 * processor takes next. A rising level in set_line leaves a request; acknowledge marks it in
 * service and returns its vector; an end-of-interrupt command through write then unblocks equal
 * and lower priorities. A slave interrupt occupies both chips, so both need that command.
 */
#include "platform/machine/pic.h"

namespace pc {

using namespace pic;

namespace {
constexpr std::uint8_t initialisation_bit = 0x10;
}  // namespace

bool PicPair::handles(std::uint16_t port) const {
  return port == PIC1_COMMAND || port == PIC1_MASK || port == PIC2_COMMAND ||
         port == PIC2_MASK;
}

std::uint8_t PicPair::read(std::uint16_t port) const {
  switch (port) {
    case PIC1_COMMAND: return master_.requests;
    case PIC1_MASK: return master_.mask;
    case PIC2_COMMAND: return slave_.requests;
    default: return slave_.mask;
  }
}

void PicPair::write(std::uint16_t port, std::uint8_t value) {
  bool slave = port == PIC2_COMMAND || port == PIC2_MASK;
  Chip& c = slave ? slave_ : master_;
  if (port == PIC1_MASK || port == PIC2_MASK) {
    c.mask = value;
    return;
  }
  // Bit 4 must be tested first, because the top three bits of such a word can match an end of
  // interrupt.
  if (value & initialisation_bit) return;
  if ((value & 0xE0) == PIC_EOI) end_of_interrupt(c);
}

void PicPair::set_line(int line, bool level) {
  Chip& c = line < 8 ? master_ : slave_;
  auto bit = static_cast<std::uint8_t>(1u << (line & 7));
  bool was = (c.levels & bit) != 0;
  if (level) {
    c.levels |= bit;
    // A level that stays high makes no second request; it must drop first.
    if (!was) c.requests |= bit;
  } else {
    c.levels &= static_cast<std::uint8_t>(~bit);
    // An edge request withdrawn before it was taken is forgotten.
    c.requests &= static_cast<std::uint8_t>(~bit);
  }
}

// The highest-priority unmasked request not blocked by one in service at the same or a
// higher priority (line 0 is highest).
int PicPair::next_request(const Chip& chip) {
  for (int line = 0; line < 8; ++line) {
    auto bit = static_cast<std::uint8_t>(1u << line);
    if (chip.in_service & bit) return -1;
    if ((chip.requests & bit) && !(chip.mask & bit)) return line;
  }
  return -1;
}

int PicPair::acknowledge() {
  // Line 2 of the master is the slave's output.
  auto cascade_bit = static_cast<std::uint8_t>(1u << PIC_CASCADE_LINE);
  Chip view = master_;
  view.requests = static_cast<std::uint8_t>(master_.requests & ~cascade_bit);
  if (next_request(slave_) >= 0) view.requests |= cascade_bit;
  int line = next_request(view);
  if (line < 0) return -1;
  auto bit = static_cast<std::uint8_t>(1u << line);
  master_.in_service |= bit;
  if (line != PIC_CASCADE_LINE) {
    master_.requests &= static_cast<std::uint8_t>(~bit);
    return PIC1_VECTOR_BASE + line;
  }
  int slave_line = next_request(slave_);
  auto slave_bit = static_cast<std::uint8_t>(1u << slave_line);
  slave_.in_service |= slave_bit;
  slave_.requests &= static_cast<std::uint8_t>(~slave_bit);
  return PIC2_VECTOR_BASE + slave_line;
}

// Clears the lowest-numbered line in service, the innermost when handlers nest; with none in
// service nothing changes.
void PicPair::end_of_interrupt(Chip& chip) {
  for (int line = 0; line < 8; ++line) {
    auto bit = static_cast<std::uint8_t>(1u << line);
    if (chip.in_service & bit) {
      chip.in_service &= static_cast<std::uint8_t>(~bit);
      return;
    }
  }
}

}  // namespace pc
