// The interrupt controllers and the UART model, reached through the port bus as a driver
// reaches them.
#include <gtest/gtest.h>

#include "platform/pc/edge.h"
#include "platform/machine/machine.h"
#include "platform/pc.h"
#include "platform/sim/sim_edge.h"
#include "platform/sim/sim_line.h"
#include "platform/machine/uart_registers.h"

namespace {

using namespace uart;

constexpr std::uint16_t com1 = 0x3F8;

int interrupts_taken = 0;
void counting_handler() {
  ++interrupts_taken;
  pc::port_in(com1 + UART_RX);
  pc::port_out(0x20, 0x20);
}

class Machine : public ::testing::Test {
 protected:
  Machine() : line(edge) {
    interrupts_taken = 0;
    pc::power_on(edge);
    pc::install_uart(0, line);
  }
  void program_45_baud() {
    pc::port_out(com1 + UART_LCR, 0x84);
    pc::port_out(com1 + UART_DLM, 0x0A);
    pc::port_out(com1 + UART_DLL, 0x00);
    pc::port_out(com1 + UART_LCR, 0x04);
  }
  void open_interrupt() {
    pc::set_vector(0x0C, counting_handler);
    pc::port_out(0x21, pc::port_in(0x21) & 0xEF);
    pc::port_out(com1 + UART_IER, UART_IER_RDI);
  }
  pc::sim::SimEdge edge;
  pc::sim::SimLine line;
};

TEST_F(Machine, UnmappedPortsReadFF) {
  EXPECT_EQ(pc::port_in(0x2F8), 0xFF);  // COM2 has no UART fitted here
  EXPECT_EQ(pc::port_in(0x300), 0xFF);
}

TEST_F(Machine, DivisorLatchAndLineSettings) {
  program_45_baud();
  ASSERT_EQ(line.configurations().size(), 1u);  // settings reach the line once, latch closed
  const pc::LineSettings& s = line.configurations().back();
  EXPECT_EQ(s.divisor, 2560u);
  EXPECT_EQ(s.data_bits, 5u);
  EXPECT_EQ(s.stop_bits, 1.5);
  EXPECT_FALSE(s.parity);
  EXPECT_EQ(pc::port_in(com1 + UART_LCR), 0x04);
}

TEST_F(Machine, IdentificationIsExactlyFourForDataAndOneForNothing) {
  program_45_baud();
  pc::port_out(com1 + UART_IER, UART_IER_RDI);
  EXPECT_EQ(pc::port_in(com1 + UART_IIR), 1);
  line.schedule(0, 0x13);
  EXPECT_EQ(pc::port_in(com1 + UART_IIR), 4);
  EXPECT_EQ(pc::port_in(com1 + UART_LSR) & UART_LSR_DR, UART_LSR_DR);
  EXPECT_EQ(pc::port_in(com1 + UART_RX), 0x13);
  EXPECT_EQ(pc::port_in(com1 + UART_IIR), 1);
}

TEST_F(Machine, HoldingRegisterIsBusyForOneCharacterTime) {
  program_45_baud();
  EXPECT_NE(pc::port_in(com1 + UART_LSR) & UART_LSR_THRE, 0);
  pc::port_out(com1 + UART_TX, 0x1F);
  EXPECT_EQ(pc::port_in(com1 + UART_LSR) & UART_LSR_THRE, 0);
  // Start, five data and one and a half stop bits at 45 baud: 7.5 * 2560 / 115200 s.
  std::uint64_t character_us = 15ull * 2560 * 1'000'000 / (2 * 115200);
  edge.sleep_until(character_us - 1);
  EXPECT_EQ(pc::port_in(com1 + UART_LSR) & UART_LSR_THRE, 0);
  edge.sleep_until(character_us + 1);
  EXPECT_NE(pc::port_in(com1 + UART_LSR) & UART_LSR_THRE, 0);
  EXPECT_EQ(pc::next_device_event_us(), ~std::uint64_t{0});
  ASSERT_EQ(line.sent().size(), 1u);
  EXPECT_EQ(line.sent()[0].character, 0x1F);
}

TEST_F(Machine, Out2GatesTheInterrupt) {
  program_45_baud();
  open_interrupt();
  line.schedule(0, 1);
  pc::port_in(com1 + UART_LSR);
  EXPECT_EQ(interrupts_taken, 0);
  pc::port_out(com1 + UART_MCR, UART_MCR_OUT2);
  EXPECT_EQ(interrupts_taken, 1);
}

TEST_F(Machine, MaskedLineAndDisabledInterruptsWait) {
  program_45_baud();
  pc::set_vector(0x0C, counting_handler);
  pc::port_out(com1 + UART_IER, UART_IER_RDI);
  pc::port_out(com1 + UART_MCR, UART_MCR_OUT2);
  line.schedule(0, 1);
  pc::port_in(0x21);
  EXPECT_EQ(interrupts_taken, 0);  // line 4 is masked at power-on
  pc::disable_interrupts();
  pc::port_out(0x21, pc::port_in(0x21) & 0xEF);
  EXPECT_EQ(interrupts_taken, 0);
  pc::enable_interrupts();
  EXPECT_EQ(interrupts_taken, 1);
}

TEST_F(Machine, InServiceBlocksUntilEndOfInterrupt) {
  pc::set_vector(0x0C, [] {
    ++interrupts_taken;
    pc::port_in(com1 + UART_RX);  // no end of interrupt
  });
  program_45_baud();
  pc::port_out(0x21, pc::port_in(0x21) & 0xEF);
  pc::port_out(com1 + UART_IER, UART_IER_RDI);
  pc::port_out(com1 + UART_MCR, UART_MCR_OUT2);
  line.schedule(0, 1);
  line.schedule(0, 2);
  pc::port_in(com1 + UART_LSR);
  EXPECT_EQ(interrupts_taken, 1);
  edge.sleep_until(1'000'000);  // the second character has been taken by now
  pc::port_in(com1 + UART_LSR);
  EXPECT_EQ(interrupts_taken, 1);
  EXPECT_EQ(pc::interrupt_controllers().in_service(false), 0x10);
  pc::port_out(0x20, 0x20);
  EXPECT_EQ(interrupts_taken, 2);
}

// A host hands over a burst at once; the receiver takes one character a reception time
// (start, five data bits and the middle of the stop bit at 45 baud: 6.5 * 2560 / 115200 s),
// and none is lost however many wait.
TEST_F(Machine, ReceiverTakesABurstAtTheLinesPace) {
  program_45_baud();
  const std::uint64_t reception_us = 13ull * 2560 * 1'000'000 / (2 * 115200);
  for (int i = 0; i < 1000; ++i) line.schedule(0, static_cast<std::uint8_t>(i));
  std::uint64_t taken_at = 0;
  for (int i = 0; i < 1000; ++i) {
    ASSERT_NE(pc::port_in(com1 + UART_LSR) & UART_LSR_DR, 0) << i;
    ASSERT_EQ(pc::port_in(com1 + UART_RX), static_cast<std::uint8_t>(i));
    // Read at once, the buffer stays empty until the receiver is ready again.
    EXPECT_EQ(pc::port_in(com1 + UART_LSR) & UART_LSR_DR, 0);
    EXPECT_EQ(pc::next_device_event_us(), taken_at + reception_us);
    if (i < 999) {
      EXPECT_EQ(pc::next_line_arrival_us(), taken_at + reception_us);
    }
    edge.sleep_until(taken_at + reception_us - 1);
    EXPECT_EQ(pc::port_in(com1 + UART_LSR) & UART_LSR_DR, 0);
    taken_at += reception_us;
    edge.sleep_until(taken_at);
  }
  EXPECT_EQ(line.waiting(), 0u);
  // After a pause a character is taken the moment it arrives.
  line.schedule(taken_at + 10 * reception_us, 0x55);
  edge.sleep_until(taken_at + 10 * reception_us);
  EXPECT_EQ(pc::port_in(com1 + UART_RX), 0x55);
}

TEST_F(Machine, VectorsReadBackAndDefaultHandlerAcknowledges) {
  pc::InterruptHandler original = pc::get_vector(0x0C);
  ASSERT_NE(original, nullptr);
  pc::set_vector(0x0C, counting_handler);
  EXPECT_EQ(pc::get_vector(0x0C), counting_handler);
  pc::set_vector(0x0C, original);
  program_45_baud();
  pc::port_out(0x21, pc::port_in(0x21) & 0xEF);
  pc::port_out(com1 + UART_IER, UART_IER_RDI);
  pc::port_out(com1 + UART_MCR, UART_MCR_OUT2);
  line.schedule(0, 1);
  pc::port_in(com1 + UART_LSR);
  EXPECT_EQ(pc::interrupt_controllers().in_service(false), 0);
}

TEST_F(Machine, ModemLinesGoToTheLine) {
  pc::port_out(com1 + UART_MCR, UART_MCR_OUT2 | UART_MCR_DTR);
  EXPECT_TRUE(line.dtr());
  pc::port_out(com1 + UART_MCR, UART_MCR_OUT2);
  EXPECT_FALSE(line.dtr());
}

TEST_F(Machine, UnpluggedDeviceReadsAsAbsent) {
  program_45_baud();
  line.unplug();
  EXPECT_EQ(pc::port_in(com1 + UART_LSR), 0xFF);
  EXPECT_EQ(pc::port_in(com1 + UART_IIR), 0xFF);
}

}  // namespace
