// The mouse module: the resident driver's reset, show, hide and position calls, and the word
// that says what the reset found.
#pragma once

#include <cstdint>

// Bits of mousestatus.
constexpr std::uint16_t MOUSE_NODRIVER = 0x0001;  // the reset found no driver
constexpr std::uint16_t MOUSE_DEVICE = 0x0002;    // a driver, and the BIOS lists a pointing device
constexpr std::uint16_t MOUSE_PASSON = 0x0100;    // show and hide requests go to the driver
constexpr std::uint16_t MOUSE_SHOWN = 0x0200;     // the driver was last asked to show the pointer

extern std::uint16_t mousestatus;

// 0 without a driver, 1 with a driver and a pointing device, -1 with a driver that the BIOS
// lists no pointing device for.
int mouseinit();
void mouseshow();
void mousehidd();
// The driver's horizontal and vertical position, in its units, and its button word.
void getmouse(int* x, int* y, int* stat);
