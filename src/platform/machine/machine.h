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
// Fits COM cards on demand: called the first time the program touches card n, it returns
// the line to fit, or nullptr (after mark_absent) when there is none. Devices that the
// program never uses are never opened.
using CardFitter = Line* (*)(int com);
void set_card_fitter(CardFitter fitter);
// A COM card whose device could not be had: it reads 0xFF, and the operator is told once,
// when the program first uses it.
void mark_absent(int com, const char* description);
// A line the operator must know from the machine: about a device (absent, lost, back, its
// settings), or about the speaker, which waits while the program keys no tones. The same line
// is not told twice while it waits.
void post_notice(const char* text);
void post_speaker_notice(const char* text);
// Writes the waiting notices into the window the program named for them (pc::notice_window),
// when the program is there; called at every keyboard poll.
void show_machine_notices();

// Takes arrived characters into the UARTs and, while interrupts are enabled, runs the handlers
// of pending requests. Every platform call starts with it.
void service_machine();
// Descriptors of the lines a waiting host should watch; returns how many were written.
int line_descriptors(int* descriptors, int max);
// When the next character arrives on a line by itself, as far as a line knows.
std::uint64_t next_line_arrival_us();
const PicPair& interrupt_controllers();
// True while the program holds DTR on at some COM card: the transmitter is keyed.
bool transmitter_keyed();

}  // namespace pc
