// The receive interrupt: one entry routine per interrupt line, all serving Asynch_COM.
#include "platform/machine/pic_registers.h"
#include "platform/machine/uart_registers.h"
#include "rtty/rtty.h"

using namespace pic;
using namespace uart;

void Asynch_COM(int irq_id) {
  for (comport& port : COM) {
    if (port.int_id != irq_id || port.base_is_set != 1) continue;
    if (pc::port_in(port.port_address + UART_IIR) != UART_IIR_RDI) continue;
    std::uint8_t byte = pc::port_in(port.port_address + UART_RX);
    // A full ring drops the new byte rather than overwrite the 255 that wait, and counts it
    // for the operator.
    std::uint16_t next = (port.writptr + 1) & 0xFF;
    if (next == port.readptr) {
      if (port.lost < 0xFFFF) port.lost = port.lost + 1;
      continue;
    }
    port.ringbuf[port.writptr] = byte;
    port.writptr = next;
    port.datardy = 1;
  }
  if (irq_id > 7) pc::port_out(PIC2_COMMAND, PIC_EOI);
  pc::port_out(PIC1_COMMAND, PIC_EOI);
}

void IRQ0_Interrupt() { Asynch_COM(0); }
void IRQ1_Interrupt() { Asynch_COM(1); }
void IRQ2_Interrupt() { Asynch_COM(2); }
void IRQ3_Interrupt() { Asynch_COM(3); }
void IRQ4_Interrupt() { Asynch_COM(4); }
void IRQ5_Interrupt() { Asynch_COM(5); }
void IRQ6_Interrupt() { Asynch_COM(6); }
void IRQ7_Interrupt() { Asynch_COM(7); }
void IRQ8_Interrupt() { Asynch_COM(8); }
void IRQ9_Interrupt() { Asynch_COM(9); }
void IRQ10_Interrupt() { Asynch_COM(10); }
void IRQ11_Interrupt() { Asynch_COM(11); }
void IRQ12_Interrupt() { Asynch_COM(12); }
void IRQ13_Interrupt() { Asynch_COM(13); }
void IRQ14_Interrupt() { Asynch_COM(14); }
void IRQ15_Interrupt() { Asynch_COM(15); }
