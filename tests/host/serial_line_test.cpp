// The host serial line: the UART-to-termios mapping, refusals, and a pty standing in for the
// serial device (its master side playing the terminal unit).
#include <asm/termbits.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/serial/serial_line.h"
#include "platform/machine/uart.h"
#include "platform/machine/uart_registers.h"
#include "support/temp_directory.h"

namespace {

using pc::LineSettings;
using pc::host::HostLineSettings;
using pc::host::HostParity;
using pc::host::SerialLine;
using bytes = std::vector<std::uint8_t>;
using namespace uart;

// ---- mapping ----------------------------------------------------------------------------------

struct MappingCase {
  // The divisor latch and line control register as the program would write them, already decoded
  // by line_settings.
  LineSettings uart;
  // What the host line must be set to for that: baud rate, data bits, whether the stop element is
  // long, and parity.
  HostLineSettings host;
};

class SerialLineMapping : public ::testing::TestWithParam<MappingCase> {};

// The rate is 115200 over the divisor, to the nearest whole baud: 115200 / 7 = 16457.14 gives
// 16457. A divisor of 0 counts as 65536, so 1.76 becomes 2. The parity modifiers mean nothing
// without UART_LCR_PARITY; with it, the sticky bit gives mark, or space when the even bit is set
// too. The break bit leaves the framing alone.
TEST_P(SerialLineMapping, GivesTheHostFraming) {
  EXPECT_EQ(pc::host::host_settings(GetParam().uart), GetParam().host);
}

// divisor latch and line control register
INSTANTIATE_TEST_SUITE_P(
    SerialLine, SerialLineMapping,
    ::testing::Values(
        MappingCase{pc::line_settings(2560, UART_LCR_WLEN5 | UART_LCR_STOP),
                    {45, 5, true, HostParity::none}},
        MappingCase{pc::line_settings(2304, UART_LCR_WLEN5 | UART_LCR_STOP),
                    {50, 5, true, HostParity::none}},
        MappingCase{pc::line_settings(2057, UART_LCR_WLEN5 | UART_LCR_STOP),
                    {56, 5, true, HostParity::none}},
        MappingCase{pc::line_settings(1536, UART_LCR_WLEN5 | UART_LCR_STOP),
                    {75, 5, true, HostParity::none}},
        MappingCase{pc::line_settings(1, UART_LCR_WLEN8), {115200, 8, false, HostParity::none}},
        MappingCase{pc::line_settings(7, UART_LCR_WLEN8 | UART_LCR_SBC),
                    {16457, 8, false, HostParity::none}},
        MappingCase{pc::line_settings(0, UART_LCR_WLEN8), {2, 8, false, HostParity::none}},
        MappingCase{pc::line_settings(12, UART_LCR_WLEN6 | UART_LCR_PARITY),
                    {9600, 6, false, HostParity::odd}},
        MappingCase{
            pc::line_settings(12, UART_LCR_WLEN7 | UART_LCR_STOP | UART_LCR_PARITY | UART_LCR_EPAR),
            {9600, 7, true, HostParity::even}},
        MappingCase{pc::line_settings(12, UART_LCR_WLEN7 | UART_LCR_PARITY | UART_LCR_SPAR),
                    {9600, 7, false, HostParity::mark}},
        MappingCase{
            pc::line_settings(12, UART_LCR_WLEN7 | UART_LCR_PARITY | UART_LCR_EPAR | UART_LCR_SPAR),
            {9600, 7, false, HostParity::space}},
        MappingCase{pc::line_settings(12, UART_LCR_WLEN8 | UART_LCR_EPAR | UART_LCR_SPAR),
                    {9600, 8, false, HostParity::none}}));

// ---- opening ----------------------------------------------------------------------------------

TEST(SerialLineOpen, RefusesWhatIsNoSerialDevice) {
  const test::TempDirectory directory("serial_line_test");
  const std::string& dir = directory.path();
  const std::string file = dir + "/plain";
  // Only a regular file at this path is needed, so the descriptor is closed at once.
  close(::open(file.c_str(), O_CREAT | O_WRONLY, 0644));

  // /dev/null is a character device but no terminal, so the kind of file alone cannot decide the
  // answer.
  struct Refusal {
    std::string path;
    std::string problem;
  } refusals[] = {
      {dir + "/missing", "no such device"},
      {file, "not a serial device"},
      {dir, "not a serial device"},
      {"/dev/null", "not a serial device"},
  };
  for (const auto& refusal : refusals) {
    // Fresh for each path, so that a message left by the refusal before cannot pass for this
    // one's.
    std::string problem;
    EXPECT_EQ(SerialLine::open(refusal.path.c_str(), problem), nullptr) << refusal.path;
    EXPECT_EQ(problem, refusal.problem) << refusal.path;
  }
  // The file goes first because rmdir removes only an empty directory.
  unlink(file.c_str());
  rmdir(dir.c_str());
}

// ---- on a pseudo-terminal ---------------------------------------------------------------------

termios2 settings_of(int fd) {
  // TCGETS2 reports speeds as plain numbers, which the older termios call cannot do for a rate
  // such as 45. Asked on a pty master, it answers with the slave's settings, so the tests see what
  // the line did to its device. If the call fails, the test is marked failed and the zeroed struct
  // is returned.
  termios2 t{};
  EXPECT_EQ(ioctl(fd, TCGETS2, &t), 0);
  return t;
}

// Each test gets a new pty: SerialLine holds the slave end, and the test writes, reads and
// inspects settings through the master.
class SerialLinePty : public ::testing::Test {
 protected:
  void SetUp() override {
    // Non-blocking, so that a read with nothing waiting returns at once and the helpers below can
    // keep to their deadlines.
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(grantpt(master_), 0);
    // The slave cannot be opened until the master has unlocked it, so this comes before
    // SerialLine::open.
    ASSERT_EQ(unlockpt(master_), 0);
    std::string problem;
    line_ = SerialLine::open(ptsname(master_), problem);
    ASSERT_NE(line_, nullptr) << problem;
  }
  void TearDown() override {
    // The line closes while the master is still open, so it can put the settings back on a living
    // device.
    line_.reset();
    if (master_ >= 0) close(master_);
  }

  // Pty data crosses a kernel work queue, so arrival takes a moment.
  bytes receive_up_to(std::size_t count) {
    // On a timeout the bytes so far are returned, so a lost byte shows as a failed comparison and
    // not as a hang.
    bytes got;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
      // The descriptor is asked for on each round because it becomes -1 when the line is lost;
      // poll ignores a negative descriptor and just waits out its 20 ms.
      pollfd watch{.fd = line_->wait_descriptor(), .events = POLLIN, .revents = 0};
      poll(&watch, 1, 20);
      // The count is tested before receive is called, so no byte beyond it is taken and a surplus
      // one stays for the caller to find.
      for (std::uint8_t c; got.size() < count && line_->receive(c);) got.push_back(c);
    }
    return got;
  }

  bytes read_master_up_to(std::size_t count) {
    bytes got;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
      pollfd watch{.fd = master_, .events = POLLIN, .revents = 0};
      poll(&watch, 1, 20);
      std::uint8_t chunk[64];
      // A whole chunk is kept even when it goes past count, so unexpected extra bytes spoil the
      // comparison. After a poll that timed out, read returns -1 and adds nothing.
      ssize_t n = read(master_, chunk, sizeof chunk);
      if (n > 0) got.insert(got.end(), chunk, chunk + n);
    }
    return got;
  }

  // -1 means no master is open, and TearDown then closes nothing.
  int master_ = -1;
  std::unique_ptr<SerialLine> line_;
};

TEST_F(SerialLinePty, OpensRawWithHangUpOnClose) {
  termios2 t = settings_of(master_);
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  // With these on, the driver would swallow 0x11 and 0x13 as flow control, swap CR and LF, or cut
  // the eighth bit.
  EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL | INLCR | ISTRIP), 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
  EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
  // CLOCAL lets the line work without a carrier signal, CREAD enables reception, and HUPCL drops
  // the modem lines at the last close.
  EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD | HUPCL), CLOCAL | CREAD | HUPCL);
}

TEST_F(SerialLinePty, BytesFromTheFarSideArriveUnchangedAndInOrder) {
  // More than one internal buffer's worth, with every control code a cooked tty would eat.
  bytes sent;
  // As 7 is odd, i * 7 runs through all 256 byte values before it repeats: i = 37 gives 259,
  // stored as 3.
  for (int i = 0; i < 600; ++i) sent.push_back(static_cast<std::uint8_t>(i * 7));
  ASSERT_EQ(write(master_, sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
  EXPECT_EQ(receive_up_to(sent.size()), sent);
  std::uint8_t extra;
  // An empty queue and a lost line both make receive return false; present tells them apart.
  EXPECT_FALSE(line_->receive(extra));
  EXPECT_TRUE(line_->present());
}

TEST_F(SerialLinePty, SentBytesArriveUnchanged) {
  // Output processing would turn the 0x0A into CR LF, and the result would be a byte too long.
  const bytes sent = {0x0A, 0x0D, 0x03, 0x11, 0x13, 0x1F, 0x00, 0xFF};
  for (std::uint8_t c : sent) line_->send(c);
  EXPECT_EQ(read_master_up_to(sent.size()), sent);
}

TEST_F(SerialLinePty, ConfigureSetsTheExactRateAndStopBits) {
  struct {
    unsigned divisor;
    bool long_stop;
    unsigned speed;
  } cases[] = {{2560, true, 45}, {2304, true, 50}, {2057, true, 56}, {1536, true, 75},
               {2560, false, 45}, {12, false, 9600}};
  for (const auto& c : cases) {
    // One line takes every case in turn, so the short-stop cases after the long ones also show
    // that CSTOPB is cleared again.
    line_->configure(pc::line_settings(c.divisor, c.long_stop ? UART_LCR_STOP : 0));
    termios2 t = settings_of(master_);
    // BOTHER says that the rate is the number in c_ospeed; there is no Bxxx constant for 45 or 56
    // baud.
    EXPECT_EQ(t.c_cflag & CBAUD, static_cast<tcflag_t>(BOTHER)) << c.divisor;
    EXPECT_EQ(t.c_ospeed, c.speed) << c.divisor;
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.long_stop) << c.divisor;
  }
}

TEST_F(SerialLinePty, StickParityReachesTheDriver) {
  // A pty drops PARENB but keeps the bits that tell mark from space parity.
  const tcflag_t parity_bits = PARODD | CMSPAR;
  line_->configure(pc::line_settings(12, UART_LCR_WLEN7 | UART_LCR_PARITY | UART_LCR_SPAR));
  EXPECT_EQ(settings_of(master_).c_cflag & parity_bits, parity_bits);
  line_->configure(
      pc::line_settings(12, UART_LCR_WLEN7 | UART_LCR_PARITY | UART_LCR_EPAR | UART_LCR_SPAR));
  // Space parity is CMSPAR alone, so the PARODD left by the mark setting above must have been
  // cleared.
  EXPECT_EQ(settings_of(master_).c_cflag & parity_bits, static_cast<tcflag_t>(CMSPAR));
}

TEST_F(SerialLinePty, ModemLinesOnAPtyAreAbsentNotAFault) {
  line_->set_modem_lines(true, true);
  line_->set_modem_lines(false, false);
  pc::host::drop_all_dtr_from_signal();
  EXPECT_FALSE(line_->has_modem_lines());
  EXPECT_TRUE(line_->present());
  // A byte still gets through after the modem line calls, so their failure has not been taken for
  // a lost device.
  line_->send(0x42);
  EXPECT_EQ(read_master_up_to(1), bytes{0x42});
}

TEST_F(SerialLinePty, FarSideClosingMakesTheLineAbsent) {
  close(master_);
  // Keeps TearDown from closing the same descriptor number twice.
  master_ = -1;
  std::uint8_t c;
  EXPECT_FALSE(line_->receive(c));
  EXPECT_FALSE(line_->present());
  EXPECT_EQ(line_->wait_descriptor(), -1);
  // Everything after the loss is a quiet no-op.
  line_->send(0x41);
  line_->configure(pc::line_settings(2560, UART_LCR_WLEN5 | UART_LCR_STOP));
  line_->set_modem_lines(true, false);
  EXPECT_FALSE(line_->receive(c));
}

// ---- one owner, and the device left as it was found ------------------------------------------

bool same_settings(const termios2& a, const termios2& b) {
  // The speeds are compared on their own because with BOTHER the c_cflag bits do not hold the
  // rate.
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && a.c_ispeed == b.c_ispeed && a.c_ospeed == b.c_ospeed;
}

TEST_F(SerialLinePty, ASecondOpenerIsToldTheDeviceIsInUse) {
  std::string problem;
  EXPECT_EQ(SerialLine::open(ptsname(master_), problem), nullptr);
  EXPECT_EQ(problem, SerialLine::in_use);
  line_.reset();
  // The line opened here is a temporary and closes again at the end of the statement.
  EXPECT_NE(SerialLine::open(ptsname(master_), problem), nullptr) << "free again once closed";
}

// Closing, and the safety step of a signal, each give the device back its speed, framing and
// modes; the exclusive mode goes with the program.
TEST(SerialLineRestore, TheDeviceGetsTheSettingsItWasFoundWith) {
  for (bool from_signal : {false, true}) {
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    // Read before the open, which itself switches the device to raw mode.
    const termios2 found = settings_of(master);
    std::string problem;
    auto line = SerialLine::open(ptsname(master), problem);
    ASSERT_NE(line, nullptr) << problem;
    line->configure(pc::line_settings(2534, UART_LCR_WLEN5 | UART_LCR_STOP));  // 45.45 baud
    // Without a real change here, the comparison below would pass even if nothing were restored.
    ASSERT_FALSE(same_settings(settings_of(master), found));
    if (from_signal) {
      pc::host::restore_all_lines_from_signal();
    } else {
      line.reset();
    }
    EXPECT_TRUE(same_settings(settings_of(master), found)) << "from a signal: " << from_signal;
    // In the signal case the line object still holds the device, so this open also shows that the
    // exclusive mode was lifted without a close.
    int other = ::open(ptsname(master), O_RDWR | O_NOCTTY | O_NONBLOCK);
    EXPECT_GE(other, 0) << "exclusive mode left on";
    if (other >= 0) close(other);
    // Closes the line in the signal case, before its master goes; in the other case it is already
    // empty.
    line.reset();
    close(master);
  }
}

// ---- which device each port is ------------------------------------------------------------

TEST(SerialLineComDevice, EnvironmentOverridesTheStandardPorts) {
  // Cleared so that the settings of whoever runs the tests cannot change the expected defaults.
  unsetenv("MORVANTI_COM2");
  setenv("MORVANTI_COM1", "/dev/pts/7", 1);
  setenv("MORVANTI_COM3", "", 1);
  setenv("MORVANTI_COM6", "/tmp/tu", 1);
  unsetenv("MORVANTI_COM5");
  struct {
    // Variable names count from 1 and indexes from 0, so index 5 reads MORVANTI_COM6. Indexes 0 to
    // 3 fall back on a ttyS device, index 4 has no default, and -1 and 8 are out of range.
    // EXPECT_STREQ accepts a null only against a null.
    int index;
    const char* device;
  } cases[] = {{0, "/dev/pts/7"}, {1, "/dev/ttyS1"}, {2, "/dev/ttyS2"}, {3, "/dev/ttyS3"},
               {4, nullptr},      {5, "/tmp/tu"},    {7, nullptr},      {-1, nullptr},
               {8, nullptr}};
  for (const auto& c : cases) {
    const char* device = pc::host::com_device(c.index);
    EXPECT_STREQ(device, c.device) << c.index;
  }
  // The environment belongs to the whole process, so these would otherwise reach later tests.
  unsetenv("MORVANTI_COM1");
  unsetenv("MORVANTI_COM3");
  unsetenv("MORVANTI_COM6");
}

}  // namespace
