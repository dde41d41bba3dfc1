// A fake terminal unit for end-to-end tests: the far end of a pseudo-terminal that the terminal
// program opens as its COM port, driven by one command a line on stdin.
//
//   fake_tu LINK-PATH      LINK-PATH becomes a symlink to the pty's slave device
//
//   send C1 C2 ...         writes those bytes (0-255) to the line now          -> ok
//   pace MS C1 C2 ...      writes them one every MS milliseconds               -> ok after the last
//   settings               the line settings the program set  -> speed=45 cstopb=1 csize=8
//   received               the bytes the program sent since the last time, in decimal, then
//                          forgets them (an empty line when there were none)
//   stamp                  CLOCK_MONOTONIC now, in microseconds
//
// End of input or SIGTERM (SIGINT, SIGHUP) removes the symlink and ends the tool.

// termios2 shows custom rates; its kernel header clashes with <termios.h>, never included here.
#include <asm/termbits.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

volatile sig_atomic_t stop_requested = 0;
sigset_t waiting_mask;  // the signal mask while blocked in ppoll: stop signals let through
int master_fd = -1;
int slave_fd = -1;
std::string link_path;
std::string slave_path;
std::vector<std::uint8_t> received_bytes;

void on_stop_signal(int) { stop_requested = 1; }

[[noreturn]] void finish(int code) {
  char target[256];
  ssize_t length = readlink(link_path.c_str(), target, sizeof target - 1);
  if (length >= 0 && slave_path == std::string(target, static_cast<std::size_t>(length))) {
    unlink(link_path.c_str());
  }
  _exit(code);
}

long long monotonic_us() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000000LL + now.tv_nsec / 1000;
}

void answer(const std::string& text) {
  std::string line = text + "\n";
  std::size_t done = 0;
  while (done < line.size()) {
    ssize_t n = write(STDOUT_FILENO, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) finish(1);
    done += static_cast<std::size_t>(n);
  }
}

void drain_master() {
  std::uint8_t chunk[256];
  for (;;) {
    ssize_t n = read(master_fd, chunk, sizeof chunk);
    if (n <= 0) return;
    received_bytes.insert(received_bytes.end(), chunk, chunk + n);
  }
}

// Waits up to timeout_ms (-1: no limit) while collecting what the program sends; true when
// stdin has input (only looked at when watch_stdin).
bool pump(int timeout_ms, bool watch_stdin) {
  pollfd fds[2] = {{.fd = master_fd, .events = POLLIN, .revents = 0},
                   {.fd = STDIN_FILENO, .events = POLLIN, .revents = 0}};
  timespec timeout{.tv_sec = timeout_ms / 1000, .tv_nsec = (timeout_ms % 1000) * 1000000L};
  int ready = ppoll(fds, watch_stdin ? 2 : 1, timeout_ms < 0 ? nullptr : &timeout, &waiting_mask);
  if (stop_requested) finish(0);
  if (ready <= 0) return false;
  if (fds[0].revents & POLLIN) {
    drain_master();
  } else if (fds[0].revents & (POLLHUP | POLLERR)) {
    // No slave open at the moment: do not spin on the hang-up while waiting for one.
    usleep(10000);
  }
  return watch_stdin && (fds[1].revents & (POLLIN | POLLHUP | POLLERR));
}

void wait_ms(int milliseconds) {
  long long until = monotonic_us() + milliseconds * 1000LL;
  for (long long left; (left = until - monotonic_us()) > 0;) {
    pump(static_cast<int>((left + 999) / 1000), false);
  }
}

bool write_byte(std::uint8_t byte) {
  long long give_up = monotonic_us() + 2000000;
  while (monotonic_us() < give_up) {
    ssize_t n = write(master_fd, &byte, 1);
    if (n == 1) return true;
    if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
    pump(10, false);
  }
  return false;
}

bool parse_number(const std::string& word, long low, long high, long& value) {
  char* end = nullptr;
  errno = 0;
  value = std::strtol(word.c_str(), &end, 10);
  return !word.empty() && *end == '\0' && errno == 0 && value >= low && value <= high;
}

// The bytes named after the command word; false (with the answer given) on a bad one.
bool parse_bytes(std::istringstream& words, std::vector<std::uint8_t>& bytes) {
  for (std::string word; words >> word;) {
    long value;
    if (!parse_number(word, 0, 255, value)) {
      answer("error bad byte " + word);
      return false;
    }
    bytes.push_back(static_cast<std::uint8_t>(value));
  }
  return true;
}

void send_paced(const std::vector<std::uint8_t>& bytes, long pace_ms) {
  long long start = monotonic_us();
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Each byte at its own point of the schedule, so the pace does not drift.
    long long due = start + static_cast<long long>(i) * pace_ms * 1000;
    long long now = monotonic_us();
    if (due > now) wait_ms(static_cast<int>((due - now + 999) / 1000));
    if (!write_byte(bytes[i])) {
      answer("error line not writable");
      return;
    }
  }
  answer("ok");
}

unsigned decode_speed(const termios2& t) {
  struct Rate {
    tcflag_t code;
    unsigned speed;
  };
  static constexpr Rate rates[] = {
      {B0, 0},           {B50, 50},         {B75, 75},         {B110, 110},
      {B134, 134},       {B150, 150},       {B200, 200},       {B300, 300},
      {B600, 600},       {B1200, 1200},     {B1800, 1800},     {B2400, 2400},
      {B4800, 4800},     {B9600, 9600},     {B19200, 19200},   {B38400, 38400},
      {B57600, 57600},   {B115200, 115200}, {B230400, 230400}, {B460800, 460800},
      {B500000, 500000}, {B576000, 576000}, {B921600, 921600}, {B1000000, 1000000}};
  tcflag_t code = t.c_cflag & CBAUD;
  if (code == BOTHER) return t.c_ospeed;
  for (const Rate& rate : rates) {
    if (rate.code == code) return rate.speed;
  }
  return t.c_ospeed;
}

std::string describe_settings() {
  termios2 t;
  // Termios requests on a pty master act on its slave: this is what the program set.
  if (ioctl(master_fd, TCGETS2, &t) != 0) return std::string("error ") + std::strerror(errno);
  static constexpr tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
  int csize = 5;
  while (csize < 8 && sizes[csize - 5] != (t.c_cflag & CSIZE)) ++csize;
  return "speed=" + std::to_string(decode_speed(t)) +
         " cstopb=" + std::to_string((t.c_cflag & CSTOPB) ? 1 : 0) +
         " csize=" + std::to_string(csize);
}

std::string describe_received() {
  std::string text;
  for (std::uint8_t byte : received_bytes) {
    if (!text.empty()) text += ' ';
    text += std::to_string(byte);
  }
  received_bytes.clear();
  return text;
}

void run_command(const std::string& line) {
  std::istringstream words(line);
  std::string command;
  if (!(words >> command)) return;
  if (command == "send" || command == "pace") {
    long pace_ms = 0;
    std::string pace_word;
    if (command == "pace" && !(words >> pace_word && parse_number(pace_word, 0, 60000, pace_ms))) {
      answer("error bad pace " + pace_word);
      return;
    }
    std::vector<std::uint8_t> bytes;
    if (parse_bytes(words, bytes)) send_paced(bytes, pace_ms);
  } else if (command == "settings") {
    answer(describe_settings());
  } else if (command == "received") {
    drain_master();
    answer(describe_received());
  } else if (command == "stamp") {
    answer(std::to_string(monotonic_us()));
  } else {
    answer("error unknown command " + command);
  }
}

void make_raw(int fd) {
  termios2 t;
  if (ioctl(fd, TCGETS2, &t) != 0) return;
  t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                 IXANY | INPCK);
  t.c_oflag &= ~OPOST;
  t.c_lflag &= ~(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~(CSIZE | PARENB | CRTSCTS);
  t.c_cflag |= CS8 | CREAD | CLOCAL;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  ioctl(fd, TCSETS2, &t);
}

bool open_pty() {
  master_fd = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (master_fd < 0 || grantpt(master_fd) != 0 || unlockpt(master_fd) != 0) return false;
  const char* name = ptsname(master_fd);
  if (name == nullptr) return false;
  slave_path = name;
  // Holding the slave open keeps the master from reading a hang-up whenever the program has
  // the line closed; this descriptor is never read.
  slave_fd = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (slave_fd < 0) return false;
  make_raw(master_fd);
  return true;
}

bool make_link() {
  struct stat existing;
  if (lstat(link_path.c_str(), &existing) == 0) {
    if (!S_ISLNK(existing.st_mode)) return false;
    unlink(link_path.c_str());
  }
  return symlink(slave_path.c_str(), link_path.c_str()) == 0;
}

void catch_stop_signals() {
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    sigaction(signal_number, &action, nullptr);
    sigaddset(&stop_signals, signal_number);
  }
  signal(SIGPIPE, SIG_IGN);
  // Blocked except inside ppoll, so a stop signal can never slip in before a wait.
  sigprocmask(SIG_BLOCK, &stop_signals, &waiting_mask);
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) sigdelset(&waiting_mask, signal_number);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fake_tu LINK-PATH\n");
    return 2;
  }
  link_path = argv[1];
  catch_stop_signals();
  if (!open_pty()) {
    std::fprintf(stderr, "fake_tu: cannot create a pty: %s\n", std::strerror(errno));
    return 1;
  }
  if (!make_link()) {
    std::fprintf(stderr, "fake_tu: cannot make the link %s\n", link_path.c_str());
    return 1;
  }
  std::fprintf(stderr, "fake_tu: %s -> %s\n", link_path.c_str(), slave_path.c_str());

  std::string pending;
  for (;;) {
    if (!pump(-1, true)) continue;
    char chunk[4096];
    ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) {
      if (!pending.empty()) run_command(pending);
      finish(0);
    }
    pending.append(chunk, static_cast<std::size_t>(n));
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
      std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      run_command(line);
    }
  }
}
