#include "platform/host/serial/serial_line.h"

// termios2 carries any exact rate (BOTHER); the kernel's header that defines it clashes with
// <termios.h>, which this file therefore never includes.
#include <asm/termbits.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/host/process/environment.h"
#include "platform/machine/machine.h"

namespace pc::host {

namespace {

// The open devices and the settings each had when it was opened, which the signal path puts
// back: fixed storage, since a handler may not allocate. A slot's settings are written before
// its descriptor is, and the handler reads only slots that hold a descriptor. A COM port and
// the PTT port of a sound-card unit on it each take one.
constexpr int max_open_lines = 2 * com_ports;
constexpr int slot_free = -1;
constexpr int slot_taken = -2;  // claimed, its settings not yet written
static_assert(std::atomic<int>::is_always_lock_free);
struct OpenLine {
  std::atomic<int> fd{slot_free};
  termios2 found{};
};
OpenLine open_lines[max_open_lines];

// The slot of a newly opened device; -1 when every slot is taken.
int remember_open_fd(int fd, const termios2& found) {
  for (int slot = 0; slot < max_open_lines; ++slot) {
    int expected = slot_free;
    if (open_lines[slot].fd.compare_exchange_strong(expected, slot_taken)) {
      open_lines[slot].found = found;
      open_lines[slot].fd = fd;
      return slot;
    }
  }
  return -1;
}

void drop_dtr_and_rts(int fd) {
  int bits = TIOCM_DTR | TIOCM_RTS;
  ioctl(fd, TIOCMBIC, &bits);
}

// The device as it was found, and open to others again. Async-signal-safe.
void give_back(int fd, const termios2& found) {
  ioctl(fd, TCSETS2, &found);
  ioctl(fd, TIOCNXCL);
}

// The usual claim of a serial device on Linux: a lock that every program that locks its
// devices honours, and the driver's exclusive mode, which refuses any further open but root's.
bool claim(int fd) {
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) return false;
  ioctl(fd, TIOCEXCL);
  return true;
}

bool means_device_gone(int error) {
  return error == EIO || error == ENXIO || error == ENODEV || error == EBADF;
}

bool means_no_modem_lines(int error) { return error == ENOTTY || error == EINVAL; }

std::string open_problem(int error) {
  switch (error) {
    case ENOENT:
    case ENXIO:
    case ENODEV:
      return "no such device";
    case EIO:
      return "device not responding (no hardware at this port?)";
    case EACCES:
    case EPERM:
      return "permission denied (is the user in the dialout group?)";
    case EBUSY:  // opened by another program in exclusive mode
      return SerialLine::in_use;
    case EISDIR:
      return "not a serial device";
    default:
      return std::strerror(error);
  }
}

void make_raw(termios2& t) {
  t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                 IXANY | INPCK | IMAXBEL);
  t.c_oflag &= ~OPOST;
  t.c_lflag &= ~(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN);
  // HUPCL: the kernel drops DTR when the last descriptor closes, however the process ends.
  t.c_cflag &= ~CRTSCTS;
  t.c_cflag |= CLOCAL | CREAD | HUPCL;
  // Leaving speed 0 later would make the kernel raise DTR by itself.
  if ((t.c_cflag & CBAUD) == B0) t.c_cflag |= B9600;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
}

tcflag_t framing_flags(const HostLineSettings& settings) {
  static constexpr tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
  tcflag_t flags = sizes[settings.data_bits - 5];
  if (settings.two_stop_bits) flags |= CSTOPB;
  switch (settings.parity) {
    case HostParity::none:
      break;
    case HostParity::odd:
      flags |= PARENB | PARODD;
      break;
    case HostParity::even:
      flags |= PARENB;
      break;
    case HostParity::mark:
      flags |= PARENB | PARODD | CMSPAR;
      break;
    case HostParity::space:
      flags |= PARENB | CMSPAR;
      break;
  }
  return flags;
}

bool write_framing(int fd, const HostLineSettings& settings) {
  termios2 t;
  if (ioctl(fd, TCGETS2, &t) != 0) return false;
  t.c_cflag &= ~(CBAUD | CIBAUD | CSIZE | CSTOPB | PARENB | PARODD | CMSPAR);
  t.c_cflag |= BOTHER | framing_flags(settings);
  t.c_ispeed = settings.speed;
  t.c_ospeed = settings.speed;
  return ioctl(fd, TCSETS2, &t) == 0;
}

HostParity parity_of(const LineSettings& settings) {
  if (!settings.parity) return HostParity::none;
  // Stick parity sends the inverse of the even-parity select bit as a constant parity bit.
  if (settings.stick_parity) return settings.even_parity ? HostParity::space : HostParity::mark;
  return settings.even_parity ? HostParity::even : HostParity::odd;
}

}  // namespace

HostLineSettings host_settings(const LineSettings& settings) {
  return {
      .speed = unsigned(std::lround(settings.baud)),
      .data_bits = settings.data_bits,
      .two_stop_bits = settings.stop_bits > 1,
      .parity = parity_of(settings),
  };
}

std::unique_ptr<SerialLine> SerialLine::open(const char* path, std::string& problem) {
  int fd = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    problem = open_problem(errno);
    return nullptr;
  }
  termios2 found;
  if (!isatty(fd) || ioctl(fd, TCGETS2, &found) != 0) {
    close(fd);
    problem = "not a serial device";
    return nullptr;
  }
  if (!claim(fd)) {
    close(fd);
    problem = in_use;
    return nullptr;
  }
  termios2 t = found;
  make_raw(t);
  if (ioctl(fd, TCSETS2, &t) != 0) {
    problem = std::string("cannot set up the line: ") + std::strerror(errno);
    give_back(fd, found);
    close(fd);
    return nullptr;
  }
  int slot = remember_open_fd(fd, found);
  if (slot < 0) {
    problem = "too many serial devices open";
    give_back(fd, found);
    close(fd);
    return nullptr;
  }
  std::unique_ptr<SerialLine> line{new SerialLine(fd, slot)};
  // Opening a serial device raises DTR; a UART comes out of reset with it low.
  line->apply_modem_lines();
  return line;
}

SerialLine::SerialLine(int fd, int slot) : fd_(fd), slot_(slot) {}

SerialLine::~SerialLine() {
  if (fd_ >= 0) close_device();
}

void SerialLine::lose_device() {
  close_device();
  buffered_ = next_ = 0;
}

// The transmitter released, then the device as it was found, also when it went away (the
// requests then fail, harmlessly).
void SerialLine::close_device() {
  drop_dtr_and_rts(fd_);
  give_back(fd_, open_lines[slot_].found);
  open_lines[slot_].fd = slot_free;
  close(fd_);
  fd_ = -1;
}

void SerialLine::send(std::uint8_t character) {
  while (fd_ >= 0) {
    ssize_t written = write(fd_, &character, 1);
    if (written >= 0) return;
    if (errno == EINTR) continue;
    // A full output queue loses the character, as an overrun would.
    if (errno != EAGAIN) lose_device();
    return;
  }
}

void SerialLine::configure(const LineSettings& settings) {
  if (fd_ < 0) return;
  if (settings.break_on != break_on_) {
    break_on_ = settings.break_on;
    ioctl(fd_, break_on_ ? TIOCSBRK : TIOCCBRK);
  }
  HostLineSettings wanted = host_settings(settings);
  // Reprogramming a real UART can garble the character on the wire: unchanged framing stays.
  if (configured_ && wanted == applied_) return;
  if (!write_framing(fd_, wanted)) {
    if (means_device_gone(errno)) lose_device();
    return;
  }
  applied_ = wanted;
  configured_ = true;
  // Whatever the driver does to the modem lines on a speed change, the UART's word stands.
  apply_modem_lines();
}

void SerialLine::set_modem_lines(bool dtr, bool rts) {
  dtr_ = dtr;
  rts_ = rts;
  apply_modem_lines();
}

// Asked of the driver on every change, also of one without modem lines (a pty): it costs an
// ioctl per switch of the transmitter, and a trace of the program shows each.
void SerialLine::apply_modem_lines() {
  if (fd_ < 0) return;
  int drop = (dtr_ ? 0 : TIOCM_DTR) | (rts_ ? 0 : TIOCM_RTS);
  int raise = (dtr_ ? TIOCM_DTR : 0) | (rts_ ? TIOCM_RTS : 0);
  // Dropping first: the transmitter is never keyed by a half-applied change.
  if ((drop == 0 || ioctl(fd_, TIOCMBIC, &drop) == 0) &&
      (raise == 0 || ioctl(fd_, TIOCMBIS, &raise) == 0)) {
    return;
  }
  if (means_no_modem_lines(errno)) {
    modem_lines_ = false;
  } else if (means_device_gone(errno)) {
    lose_device();
  }
}

bool SerialLine::receive(std::uint8_t& character) {
  if (next_ == buffered_ && !fill_buffer()) return false;
  character = buffer_[next_++];
  return true;
}

bool SerialLine::fill_buffer() {
  next_ = buffered_ = 0;
  if (fd_ < 0) return false;
  pollfd watch{.fd = fd_, .events = POLLIN, .revents = 0};
  if (poll(&watch, 1, 0) <= 0) return false;
  // Characters that arrived before a hang-up are still read; the hang-up counts after them.
  if ((watch.revents & POLLIN) == 0) {
    if (watch.revents & (POLLHUP | POLLERR | POLLNVAL)) lose_device();
    return false;
  }
  ssize_t count = read(fd_, buffer_, sizeof buffer_);
  if (count > 0) {
    buffered_ = static_cast<std::size_t>(count);
    return true;
  }
  // End of file on a tty is a hang-up: the device is gone (a USB adapter unplugged).
  if (count == 0 || means_device_gone(errno)) lose_device();
  return false;
}

void drop_all_dtr_from_signal() {
  int saved_errno = errno;
  for (OpenLine& line : open_lines) {
    int fd = line.fd.load();
    if (fd >= 0) drop_dtr_and_rts(fd);
  }
  errno = saved_errno;
}

void restore_all_lines_from_signal() {
  int saved_errno = errno;
  for (OpenLine& line : open_lines) {
    int fd = line.fd.load();
    if (fd >= 0) give_back(fd, line.found);
  }
  errno = saved_errno;
}

const char* com_device(int com_index) {
  if (com_index < 0 || com_index >= com_ports) return nullptr;
  char name[] = "MORVANTI_COM1";
  name[sizeof name - 2] = static_cast<char>('1' + com_index);
  if (const char* chosen = environment_value(name)) return chosen;
  static const char* const standard_ports[] = {"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2",
                                               "/dev/ttyS3"};
  return com_index < 4 ? standard_ports[com_index] : nullptr;
}

}  // namespace pc::host
