// Opening and closing a serial port: the UART's line settings and speed, its interrupt
// vector and the controllers' masks.
#include "platform/machine/pic_registers.h"
#include "platform/machine/uart_registers.h"
#include "rtty/rtty.h"

using namespace pic;
using namespace uart;

namespace {

pc::InterruptHandler* const savedvector[comports] = {&Com1, &Com2, &Com3, &Com4,
                                                     &Com5, &Com6, &Com7, &Com8};

const pc::InterruptHandler irqentry[16] = {
    IRQ0_Interrupt,  IRQ1_Interrupt,  IRQ2_Interrupt,  IRQ3_Interrupt,
    IRQ4_Interrupt,  IRQ5_Interrupt,  IRQ6_Interrupt,  IRQ7_Interrupt,
    IRQ8_Interrupt,  IRQ9_Interrupt,  IRQ10_Interrupt, IRQ11_Interrupt,
    IRQ12_Interrupt, IRQ13_Interrupt, IRQ14_Interrupt, IRQ15_Interrupt,
};

// Another port left open would keep its handler, its unmasked line and its UART interrupt.
void closeotherports(int ComPort) {
  for (int other = 0; other < comports; ++other) {
    if (other != ComPort && COM[other].base_is_set == 1) CloseCom(other);
  }
}

}  // namespace

void OpenCom(int ComPort, int baud, int parity, int databits, int stopbits) {
  closeotherports(ComPort);
  comport& port = COM[ComPort];
  irqline& line = IRQ[port.int_id];
  bool wasopen = port.base_is_set == 1;
  port.base_is_set = 1;
  if (!wasopen) *savedvector[ComPort] = pc::get_vector(line.int_id);

  pc::disable_interrupts();
  pc::set_vector(line.int_id, irqentry[port.int_id]);
  std::uint8_t slave = pc::port_in(PIC2_MASK);
  std::uint8_t master = pc::port_in(PIC1_MASK);
  if (!wasopen) {
    line.old_PIC2_mask = slave;
    line.old_PIC1_mask = master;
  }
  pc::port_out(PIC2_MASK, slave & line.PIC2_mask);
  pc::port_out(PIC1_MASK, master & line.PIC1_mask);
  pc::enable_interrupts();

  pc::port_out(PIC2_COMMAND, PIC_EOI);
  pc::port_out(PIC1_COMMAND, PIC_EOI);

  ComBase = port.port_address;
  pc::port_out(ComBase + UART_IER, UART_IER_RDI);
  pc::port_out(ComBase + UART_MCR, UART_MCR_OUT2);  // DTR off: the transmitter is released
  std::uint8_t LCRreg = UART_LCR_DLAB | parity | databits | stopbits;
  pc::port_out(ComBase + UART_LCR, LCRreg);
  std::int32_t rate = static_cast<std::int32_t>(UART_BASE_BAUD) / baud;
  pc::port_out(ComBase + UART_DLM, (rate >> 8) & 0xFF);
  pc::port_out(ComBase + UART_DLL, rate & 0xFF);
  pc::port_out(ComBase + UART_LCR, LCRreg & ~UART_LCR_DLAB);

  // A byte already waiting is taken now, so the next one raises a fresh interrupt.
  pc::disable_interrupts();
  Asynch_COM(port.int_id);
  pc::enable_interrupts();
}

void CloseCom(int ComPort) {
  comport& port = COM[ComPort];
  irqline& line = IRQ[port.int_id];
  int base = port.port_address;
  port.base_is_set = 0;
  pc::port_out(PIC2_MASK, line.old_PIC2_mask);
  pc::port_out(PIC1_MASK, line.old_PIC1_mask);
  pc::set_vector(line.int_id, *savedvector[ComPort]);
  pc::port_out(base + UART_IER, 0);
  pc::port_out(base + UART_MCR, 0);  // DTR and OUT2 off
}
