// The devices behind the COM cards, for the machine's port decoding: a card's UART is fitted
// the first time the program touches the card, a device that went away is looked for again,
// and the operator is told of both. Internal to the machine models.
#pragma once

#include <cstdint>

#include "platform/machine/uart.h"

namespace pc {

// The UART of card n with a working device, fitting it on first use; nullptr when there is
// none, and the operator will be told why.
Uart* uart_in_use(int com);
// The UART fitted on card n, whether its device works or not; nullptr when none is fitted.
Uart* fitted_uart(int com);
bool device_working(int com);
// A card whose device went away: the operator is told once, and the device is looked for
// again every second.
void look_for_lost_device(int com, std::uint64_t now_us);
// When the lost device of card n is next looked for; no_deadline when it is not lost.
std::uint64_t next_device_search_us(int com);

}  // namespace pc
