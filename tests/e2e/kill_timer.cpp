// Sends a signal to a process and measures how long the process takes to end, for fault tests.
//
//   kill_timer PID SIGNAL-NUMBER
//
// Prints "sent_us=T dead_after_us=N": T is CLOCK_MONOTONIC at the kill(2), in microseconds,
// and N the time from then until the process had ended. The end is seen through a pidfd, so
// the process need not be a child of this tool and nothing polls /proc. Exit status 1 when the
// process is still there after five seconds, 2 on a usage or system error.
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

long long monotonic_us() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000000LL + now.tv_nsec / 1000;
}

bool parse(const char* text, long low, long high, long& value) {
  char* end = nullptr;
  errno = 0;
  value = std::strtol(text, &end, 10);
  return *text != '\0' && *end == '\0' && errno == 0 && value >= low && value <= high;
}

}  // namespace

int main(int argc, char** argv) {
  long pid = 0;
  long signal_number = 0;
  if (argc != 3 || !parse(argv[1], 1, 1L << 22, pid) || !parse(argv[2], 1, 64, signal_number)) {
    std::fprintf(stderr, "usage: kill_timer PID SIGNAL-NUMBER\n");
    return 2;
  }
  int pidfd = static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
  if (pidfd < 0) {
    std::fprintf(stderr, "kill_timer: pidfd_open(%ld): %s\n", pid, std::strerror(errno));
    return 2;
  }
  long long sent = monotonic_us();
  if (kill(static_cast<pid_t>(pid), static_cast<int>(signal_number)) != 0) {
    std::fprintf(stderr, "kill_timer: kill(%ld): %s\n", pid, std::strerror(errno));
    return 2;
  }
  pollfd ended{.fd = pidfd, .events = POLLIN, .revents = 0};
  int ready;
  do {
    ready = poll(&ended, 1, 5000);
  } while (ready < 0 && errno == EINTR);
  long long after = monotonic_us() - sent;
  std::printf("sent_us=%lld dead_after_us=%lld\n", sent, ready > 0 ? after : -1);
  return ready > 0 ? 0 : 1;
}
