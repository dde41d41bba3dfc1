// Register map of the PC/AT's two 8259 interrupt controllers: their I/O ports, the end of
// interrupt command and where their vectors start. The controller model, the machine's
// default handler and the terminal's serial driver share these names.
#pragma once

#include <cstdint>

namespace pic {

constexpr std::uint16_t PIC1_COMMAND = 0x20;  // master: commands in, requests out
constexpr std::uint16_t PIC1_MASK = 0x21;     // master: interrupt mask register
constexpr std::uint16_t PIC2_COMMAND = 0xA0;  // slave, cascaded on master line 2
constexpr std::uint16_t PIC2_MASK = 0xA1;     // slave: interrupt mask register

constexpr std::uint8_t PIC_EOI = 0x20;  // OCW2: non-specific end of interrupt

constexpr int PIC1_VECTOR_BASE = 0x08;  // lines 0-7 as the BIOS programs them
constexpr int PIC2_VECTOR_BASE = 0x70;  // lines 8-15
constexpr int PIC_CASCADE_LINE = 2;     // the master line the slave raises

}  // namespace pic
