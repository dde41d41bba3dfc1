// Moving bytes between the main loop and the port: the receive ring and the polled sender.
#include "platform/machine/uart_registers.h"
#include "rtty/rtty.h"

using namespace uart;

int recvchar(int ComPort) {
  comport& port = COM[ComPort];
  if (port.datardy == 0) return -1;
  // An interrupt between reading and clearing datardy would leave its byte unseen.
  pc::disable_interrupts();
  int ch = port.ringbuf[port.readptr];
  port.readptr = (port.readptr + 1) & 0xFF;
  if (port.readptr == port.writptr) port.datardy = 0;
  pc::enable_interrupts();
  return ch;
}

int takelost(int ComPort) {
  comport& port = COM[ComPort];
  pc::disable_interrupts();
  int lost = port.lost;
  port.lost = 0;
  pc::enable_interrupts();
  return lost;
}

int xmitchar(int ComPort, int ch) {
  int base = COM[ComPort].port_address;
  int i = -1;
  bool empty;
  do {
    empty = (pc::port_in(base + UART_LSR) & UART_LSR_THRE) != 0;
    ++i;
    scankey();
  } while (!empty);
  pc::port_out(base + UART_TX, ch & 0xFF);
  return i;
}

void purgeline(int ComPort) {
  comport& port = COM[ComPort];
  pc::disable_interrupts();
  port.readptr = 0;
  port.writptr = 0;
  port.datardy = 0;
  port.lost = 0;  // what was thrown away on purpose was not lost
  pc::enable_interrupts();
}
