// Register map of the 8250/16450 UART: offsets from the port's base address, each followed by
// its bits. The UART model and the terminal's serial driver share these names.
#pragma once

namespace uart {

constexpr int UART_RX = 0;   // In: receive buffer (DLAB = 0)
constexpr int UART_TX = 0;   // Out: transmit holding register (DLAB = 0)
constexpr int UART_DLL = 0;  // Out: divisor latch low byte (DLAB = 1)
constexpr int UART_DLM = 1;  // Out: divisor latch high byte (DLAB = 1)

constexpr int UART_IER = 1;  // Out: interrupt enable register
constexpr int UART_IER_MSI = 0x08;   // Enable modem status interrupt
constexpr int UART_IER_RLSI = 0x04;  // Enable receiver line status interrupt
constexpr int UART_IER_THRI = 0x02;  // Enable transmitter holding register empty interrupt
constexpr int UART_IER_RDI = 0x01;   // Enable receiver data interrupt

constexpr int UART_IIR = 2;  // In: interrupt identification register
constexpr int UART_IIR_NO_INT = 0x01;  // No interrupt pending
constexpr int UART_IIR_ID = 0x06;      // Mask for the interrupt source
constexpr int UART_IIR_MSI = 0x00;     // Modem status interrupt
constexpr int UART_IIR_THRI = 0x02;    // Transmitter holding register empty
constexpr int UART_IIR_RDI = 0x04;     // Receiver data interrupt
constexpr int UART_IIR_RLSI = 0x06;    // Receiver line status interrupt

constexpr int UART_LCR = 3;  // Out: line control register
constexpr int UART_LCR_DLAB = 0x80;    // Divisor latch access bit
constexpr int UART_LCR_SBC = 0x40;     // Set break control
constexpr int UART_LCR_SPAR = 0x20;    // Stick parity
constexpr int UART_LCR_EPAR = 0x10;    // Even parity select
constexpr int UART_LCR_PARITY = 0x08;  // Parity enable
constexpr int UART_LCR_STOP = 0x04;    // Stop bits: 0 = 1 bit, 1 = 1.5 bits (5-bit words) or 2
constexpr int UART_LCR_WLEN5 = 0x00;   // Word length: 5 bits
constexpr int UART_LCR_WLEN6 = 0x01;   // Word length: 6 bits
constexpr int UART_LCR_WLEN7 = 0x02;   // Word length: 7 bits
constexpr int UART_LCR_WLEN8 = 0x03;   // Word length: 8 bits
constexpr int UART_LCR_WLEN = 0x03;    // Mask for the word length

constexpr int UART_MCR = 4;  // Out: modem control register
constexpr int UART_MCR_LOOP = 0x10;  // Enable loopback test mode
constexpr int UART_MCR_OUT2 = 0x08;  // Out2 complement: gates the interrupt line on a PC
constexpr int UART_MCR_OUT1 = 0x04;  // Out1 complement
constexpr int UART_MCR_RTS = 0x02;   // RTS complement
constexpr int UART_MCR_DTR = 0x01;   // DTR complement

constexpr int UART_LSR = 5;  // In: line status register
constexpr int UART_LSR_TEMT = 0x40;  // Transmitter empty
constexpr int UART_LSR_THRE = 0x20;  // Transmit holding register empty
constexpr int UART_LSR_BI = 0x10;    // Break interrupt indicator
constexpr int UART_LSR_FE = 0x08;    // Frame error indicator
constexpr int UART_LSR_PE = 0x04;    // Parity error indicator
constexpr int UART_LSR_OE = 0x02;    // Overrun error indicator
constexpr int UART_LSR_DR = 0x01;    // Receiver data ready

constexpr int UART_MSR = 6;  // In: modem status register
constexpr int UART_SCR = 7;  // I/O: scratch register

// The clock of the PC's UART divided by 16: the rate of divisor 1.
constexpr unsigned UART_BASE_BAUD = 115200;

}  // namespace uart
