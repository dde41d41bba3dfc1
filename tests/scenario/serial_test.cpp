// The serial driver on the simulated PC: opening and closing ports, the receive ring fed by
// the interrupt, and received RTTY appearing in the receive window.
#include <gtest/gtest.h>

#include "platform/machine/machine.h"
#include "platform/machine/uart_registers.h"
#include "rtty/rtty.h"
#include "support/station.h"

namespace {

using test::Station;
using namespace std::chrono_literals;
using namespace uart;

struct Opening {
  int port;
  int baud;
  int vector;
  std::uint8_t master_and;  // what the opening ANDs into the master mask
  std::uint8_t slave_and;
  unsigned divisor;
};

TEST(Serial, OpenComProgramsTheUartAndTheControllers) {
  const Opening cases[] = {
      {0, 45, 0x0C, 0xEF, 0xFF, 2560},
      {2, 56, 0x72, 0xFB, 0xFB, 2057},
      {1, 75, 0x0B, 0xF7, 0xFF, 1536},
  };
  for (const Opening& c : cases) {
    Station s;
    std::uint8_t master = pc::port_in(0x21), slave = pc::port_in(0xA1);
    pc::InterruptHandler before = pc::get_vector(c.vector);
    OpenCom(c.port, c.baud, 0, 0, 4);
    int base = COM[c.port].port_address;
    EXPECT_EQ(ComBase, base);
    EXPECT_NE(pc::get_vector(c.vector), before) << "port " << c.port;
    EXPECT_EQ(pc::port_in(0x21), master & c.master_and) << "port " << c.port;
    EXPECT_EQ(pc::port_in(0xA1), slave & c.slave_and) << "port " << c.port;
    EXPECT_EQ(pc::port_in(base + UART_IER), 1);
    EXPECT_EQ(pc::port_in(base + UART_MCR), 8);
    EXPECT_EQ(pc::port_in(base + UART_LCR), 0x04);
    ASSERT_FALSE(s.line(c.port).configurations().empty());
    const pc::LineSettings& line = s.line(c.port).configurations().back();
    EXPECT_EQ(line.divisor, c.divisor) << "port " << c.port;
    EXPECT_EQ(line.data_bits, 5u);
    EXPECT_EQ(line.stop_bits, 1.5);

    CloseCom(c.port);
    EXPECT_EQ(pc::get_vector(c.vector), before);
    EXPECT_EQ(pc::port_in(0x21), master);
    EXPECT_EQ(pc::port_in(0xA1), slave);
    EXPECT_EQ(pc::port_in(base + UART_IER), 0);
    EXPECT_EQ(pc::port_in(base + UART_MCR), 0);
  }
}

TEST(Serial, ReopeningKeepsWhatTheFirstOpeningSaved) {
  Station s;
  std::uint8_t master = pc::port_in(0x21);
  pc::InterruptHandler before = pc::get_vector(0x0C);
  OpenCom(0, 45, 0, 0, 4);
  OpenCom(0, 75, 0, 0, 4);
  EXPECT_EQ(s.line(0).configurations().back().divisor, 1536u);
  CloseCom(0);
  EXPECT_EQ(pc::get_vector(0x0C), before);
  EXPECT_EQ(pc::port_in(0x21), master);
}

TEST(Serial, OpeningAnotherPortClosesTheFirst) {
  Station s;
  std::uint8_t master = pc::port_in(0x21);
  pc::InterruptHandler com1_vector = pc::get_vector(0x0C);
  OpenCom(0, 45, 0, 0, 4);
  OpenCom(1, 45, 0, 0, 4);
  EXPECT_EQ(COM[0].base_is_set, 0);
  EXPECT_EQ(pc::get_vector(0x0C), com1_vector);
  EXPECT_EQ(pc::port_in(0x3F8 + UART_IER), 0);
  EXPECT_EQ(pc::port_in(0x21), master & 0xF7);
  CloseCom(1);
  EXPECT_EQ(pc::port_in(0x21), master);
}

TEST(Serial, RingHandsOutBytesInArrivalOrder) {
  Station s;
  OpenCom(0, 45, 0, 0, 4);
  EXPECT_EQ(recvchar(0), -1);
  s.receive_on(0, {1, 2, 3}, 0ms, 0ms);
  pc::delay_ms(500);  // the line brings them one a character time
  EXPECT_EQ(COM[0].datardy, 1);
  EXPECT_EQ(recvchar(0), 1);
  EXPECT_EQ(recvchar(0), 2);
  EXPECT_EQ(COM[0].datardy, 1);
  EXPECT_EQ(recvchar(0), 3);
  EXPECT_EQ(COM[0].datardy, 0);
  EXPECT_EQ(recvchar(0), -1);
  EXPECT_EQ(pc::interrupt_controllers().in_service(false), 0);
}

TEST(Serial, PurgeThrowsAwayWaitingBytes) {
  Station s;
  OpenCom(0, 45, 0, 0, 4);
  s.receive_on(0, {1, 2}, 0ms, 0ms);
  pc::port_in(0x21);
  purgeline(0);
  EXPECT_EQ(recvchar(0), -1);
}

TEST(Serial, InterruptWithNothingPendingStillAcknowledges) {
  for (int line : {4, 10}) {
    Station s;
    OpenCom(line == 4 ? 0 : 2, 45, 0, 0, 4);
    // Put the controllers in service by hand, as if they had delivered the interrupt.
    pc::disable_interrupts();
    Asynch_COM(line);
    pc::enable_interrupts();
    EXPECT_EQ(COM[0].datardy, 0);
    EXPECT_EQ(COM[2].datardy, 0);
    EXPECT_EQ(pc::interrupt_controllers().in_service(false), 0);
    EXPECT_EQ(pc::interrupt_controllers().in_service(true), 0);
  }
}

TEST(Serial, XmitcharWaitsForTheHoldingRegister) {
  Station s;
  OpenCom(0, 45, 0, 0, 4);
  EXPECT_EQ(xmitchar(0, 0x1F), 0);
  auto first = s.now();
  // The machine sleeps until the register empties instead of spinning on it.
  int busy_polls = xmitchar(0, 0x03);
  EXPECT_GT(busy_polls, 0);
  EXPECT_LT(busy_polls, 5);
  auto waited = s.now() - first;
  EXPECT_GE(waited, 166ms);
  EXPECT_LT(waited, 170ms);
  EXPECT_EQ(s.line(0).sent_characters(), (std::vector<std::uint8_t>{0x1F, 0x03}));
}

TEST(Serial, XmitcharQueuesKeysWhileItWaits) {
  Station s;
  s.start();
  xmitchar(0, 0x1F);
  s.at(50ms, 0x1E61);
  xmitchar(0, 0x03);
  EXPECT_EQ(ptr, 1);
}

TEST(Serial, AbsentUartNeverHangsTheDriver) {
  Station s{{.absent_ports = {0}}};
  s.start();
  EXPECT_EQ(xmitchar(0, 0x1F), 0);
  EXPECT_EQ(recvchar(0), -1);
  s.run_for(1s);
  EXPECT_EQ(COM[0].datardy, 0);
}

TEST(Serial, StartupOpensThePortAndReleasesPtt) {
  Station s;
  s.start();
  EXPECT_EQ(COM[0].base_is_set, 1);
  EXPECT_GE(s.line(0).configurations().size(), 1u);
  EXPECT_FALSE(s.line(0).dtr());
  EXPECT_EQ(pc::port_in(0x3F8 + UART_MCR), 8);
}

TEST(Serial, ReceivedCodesAppearDecodedWithTheShiftIndicator) {
  Station s;
  s.start();
  // C Q <space> FIGS 7 3
  s.receive_on(0, {14, 23, 4, 27, 7, 1});
  s.run_for(400ms);
  EXPECT_EQ(s.screen().text(2, 3, 6), "CQ  ");
  EXPECT_EQ(s.screen().text(23, 76, 78), "LTR");
  s.run_for(1s);
  EXPECT_EQ(s.screen().text(2, 3, 8), "CQ 73 ");
  EXPECT_EQ(s.screen().text(23, 76, 78), "FIG");
}

// A long modal wait lets bytes pile up in the ring; afterwards the loop works them off, one
// per pass, and what did not fit (beyond 255) is lost, which the operator is told once, where
// the gap is. A burst written at once comes through whole at the line's pace.
TEST(Serial, RingKeepsUpTo255BytesThroughALongWaitAndTellsTheRest) {
  Station s;
  s.start();
  std::vector<int> text(300, 3);  // A
  text[0] = 1;                    // E
  s.receive_on(0, text, 0ms, 170ms);
  s.at(60s, KEY_ESC);
  s.run_operation([] { disp_help(); }, 70s);
  EXPECT_EQ(COM[0].datardy, 1);
  s.run_for(1s);
  auto shown = [&] {
    int count = 0;
    for (int row = 2; row <= 19; ++row) {
      for (int column = 3; column <= 78; ++column) count += s.screen().code(column, row) == 'A';
    }
    return count;
  };
  EXPECT_EQ(shown(), 254);
  EXPECT_EQ(s.screen().code(3, 2), 'E');
  EXPECT_EQ(s.screen().text(6, 3, 59), "45 received characters lost: the receive buffer was full.");
  EXPECT_EQ(s.screen().fg(3, 6), 12);
  EXPECT_EQ(s.screen().text(7, 3, 60), std::string(58, ' '));

  s.receive_on(0, std::vector<int>(300, 3), 0ms, 0ms);
  s.run_for(50s);
  EXPECT_EQ(shown(), 554);
  EXPECT_EQ(s.screen().text(7, 3, 4), "AA");
  EXPECT_EQ(COM[0].lost, 0);
}

}  // namespace

namespace {

TEST(Serial, ExitClosesThePortAndLeavesWithCodeZero) {
  Station s;
  std::uint8_t master = pc::port_in(0x21);
  pc::InterruptHandler before = pc::get_vector(0x0C);
  s.start();
  s.run_for(10ms);
  EXPECT_NE(pc::get_vector(0x0C), before);
  s.leave_with([] { exitsequence(); });
  EXPECT_TRUE(s.exited());
  EXPECT_EQ(s.exit_code(), 0);
  EXPECT_EQ(pc::get_vector(0x0C), before);
  EXPECT_EQ(pc::port_in(0x21), master);
  EXPECT_EQ(pc::port_in(0x3F8 + UART_MCR), 0);
  EXPECT_EQ(s.screen().text(23, 1, 80), std::string(80, ' '));
}

}  // namespace

namespace {

// A USB adapter pulled out while running: the port reads as absent, the operator is told
// once in the receive window, and the terminal goes on.
TEST(Serial, UnpluggedDeviceIsToldOnceAndNothingBreaks) {
  Station s;
  s.start();
  s.receive_on(0, {3});
  s.run_for(200ms);
  s.line(0).unplug();
  s.run_for(200ms);
  EXPECT_EQ(s.screen().text(2, 3, 56), "COM1: the serial device went away; the port is absent.");
  EXPECT_EQ(s.screen().fg(3, 2), 12);
  EXPECT_EQ(s.screen().text(3, 3, 4), "A ");  // the line under way, below the notice
  EXPECT_EQ(xmitchar(0, 3), 0);
  s.run_for(1s);
  EXPECT_EQ(s.screen().text(4, 3, 6), "    ");
  EXPECT_EQ(s.screen().cursor_row(), 3);
}

}  // namespace

namespace {

pc::sim::SimLine* replugged = nullptr;
pc::Line* fit_replugged(int com) { return com == 0 ? replugged : nullptr; }

// COM1's device goes away, and `again` stands at its place a moment later.
void unplug_and_plug_in(Station& s, pc::sim::SimLine& again) {
  s.line(0).unplug();
  s.run_for(200ms);
  replugged = &again;
  pc::set_card_fitter(fit_replugged);
  s.run_for(1500ms);
}

// A device that comes back is found again within a second and gets the settings in force.
TEST(Serial, DeviceThatComesBackIsUsedAgain) {
  Station s;
  s.start();
  pc::sim::SimLine again(s.edge());
  unplug_and_plug_in(s, again);
  EXPECT_EQ(s.screen().text(2, 3, 36), "COM1: the serial device went away;");
  EXPECT_EQ(s.screen().text(3, 3, 36), "COM1: the serial device is back.  ");
  ASSERT_FALSE(again.configurations().empty());
  EXPECT_EQ(again.configurations().back().divisor, 2560u);
  s.receive_on(0, {1});  // the old line is gone: its E never arrives
  again.schedule(0, 3);
  s.run_for(500ms);
  EXPECT_EQ(s.screen().text(4, 3, 4), "A ");
  pc::set_card_fitter(nullptr);
}

// A keying cut off by the lost device is not taken up again by the new one: the rig stays
// unkeyed until the operator keys it.
TEST(Serial, DeviceLostWhileKeyedComesBackUnkeyed) {
  Station s;
  s.start();
  s.type({KEY_F1});
  s.run_for(200ms);
  ASSERT_TRUE(s.line(0).dtr());
  pc::sim::SimLine again(s.edge());
  unplug_and_plug_in(s, again);
  ASSERT_FALSE(again.configurations().empty());
  EXPECT_FALSE(again.dtr());
  s.type({KEY_F1});
  s.run_for(1s);
  s.type({KEY_F1});
  s.run_for(1s);
  EXPECT_TRUE(again.dtr());
  pc::set_card_fitter(nullptr);
}

}  // namespace
