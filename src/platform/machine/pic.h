// The PC/AT's two 8259 interrupt controllers: the slave cascaded on line 2 of the master.
// Only what a DOS driver uses is modelled: masks, requests, in-service bits, priority and
// non-specific end of interrupt; initialisation words are accepted and ignored.
#pragma once

#include <cstdint>

#include "platform/machine/pic_registers.h"

namespace pc {

class PicPair {
 public:
  bool handles(std::uint16_t port) const;
  std::uint8_t read(std::uint16_t port) const;
  void write(std::uint16_t port, std::uint8_t value);
  // The level of an interrupt line 0-15; a rising edge makes a request.
  void set_line(int line, bool level);
  // The vector of the request the processor takes next, marking it in service; -1 for none.
  int acknowledge();

  std::uint8_t in_service(bool slave) const { return chip(slave).in_service; }
  std::uint8_t requests(bool slave) const { return chip(slave).requests; }

 private:
  struct Chip {
    std::uint8_t mask;
    std::uint8_t requests = 0;
    std::uint8_t in_service = 0;
    std::uint8_t levels = 0;
  };
  const Chip& chip(bool slave) const { return slave ? slave_ : master_; }
  static int next_request(const Chip& chip);
  static void end_of_interrupt(Chip& chip);

  // As a PC BIOS leaves them: timer, keyboard, cascade and floppy open on the master; the
  // real-time clock's neighbours and the disk open on the slave.
  Chip master_{0xB8};
  Chip slave_{0xBD};
};

}  // namespace pc
