// The PC/AT's serial hardware as the terminal's driver sees it through I/O ports: the two
// interrupt controllers, UARTs on the COM cards, and the interrupt vector table.
#pragma once

#include <cstdint>

#include "platform/machine/line.h"
#include "platform/machine/pic.h"

namespace pc {

constexpr int com_ports = 8;

// Fits a UART on COM card n (0-7) at the address and interrupt line its jumpers give; the line
// must outlive the machine. A card without a UART reads 0xFF like an empty slot.
void install_uart(int com, Line& line);
// Takes arrived characters into the UARTs and, while interrupts are enabled, runs the handlers
// of pending requests. Every platform call starts with it.
void service_machine();
// Descriptors of the lines a waiting host should watch; returns how many were written.
int line_descriptors(int* descriptors, int max);
const PicPair& interrupt_controllers();

}  // namespace pc
