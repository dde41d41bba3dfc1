#include "platform/host/process/safety.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>

namespace pc::host {

namespace {
constexpr int max_steps = 16;  // the station has nine; room for more
SafetyStep steps[max_steps];
std::atomic<int> step_count{0};
std::atomic<bool> resize_pending{false};
std::atomic<bool> safety_done{false};
int pipe_fds[2] = {-1, -1};

void wake() {
  char byte = 1;
  if (pipe_fds[1] >= 0) {
    ssize_t ignored = write(pipe_fds[1], &byte, 1);
    (void)ignored;
  }
}

// The signals that end the program from outside. A terminal that goes away sends SIGHUP just
// as the program may be seeing the hang-up on its input and running the safety steps itself:
// the handler would find them begun, skip them and end the program before the transmitter is
// released. So while the steps run, these signals wait.
// Every signal whose default action ends the process is one: a UPS's SIGPWR and a CPU limit's
// SIGXCPU end a keyed station as surely as SIGTERM. (SIGPIPE and SIGXFSZ are ignored instead:
// a write that fails is reported where it is made.)
constexpr int termination_signals[] = {SIGTERM, SIGHUP,  SIGINT,    SIGQUIT, SIGUSR1,
                                       SIGUSR2, SIGALRM, SIGPWR,    SIGXCPU, SIGVTALRM,
                                       SIGPROF, SIGIO,   SIGSTKFLT};
constexpr int fault_signals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS};

// The real-time signals end the process too; their range is known only at run time.
template <typename Each>
void for_each_termination_signal(Each each) {
  for (int signal_number : termination_signals) each(signal_number);
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
    each(signal_number);
  }
}

sigset_t termination_set() {
  sigset_t set;
  sigemptyset(&set);
  for_each_termination_signal([&set](int signal_number) { sigaddset(&set, signal_number); });
  return set;
}

// A fault signal sent from outside may land on a worker thread (they take only their own
// faults), which the unkey would then wait for: it goes on to the program's thread.
bool passed_to_main_thread(int signal_number, const siginfo_t* info) {
  pid_t process = getpid();
  bool from_outside = info != nullptr && info->si_code == SI_USER && info->si_pid != process;
  if (!from_outside || gettid() == process) return false;
  return syscall(SYS_tgkill, process, process, signal_number) == 0;
}

void on_termination(int signal_number, siginfo_t* info, void*) {
  if (passed_to_main_thread(signal_number, info)) return;
  run_safety_steps();
  // The default action of the same signal ends the process as the sender meant it to, once
  // the handler returns and the signal is no longer blocked.
  std::signal(signal_number, SIG_DFL);
  raise(signal_number);
}

void on_resize(int) {
  resize_pending = true;
  wake();
}
}  // namespace

// Steps are added at start-up, before anything is keyed: a step that found no room would
// leave a way out unguarded without a word, so the program stops there instead.
void add_safety_step(SafetyStep step) {
  int n = step_count.load();
  if (n >= max_steps) {
    static const char said[] = "morvanti: no room for another safety step\n";
    (void)!write(STDERR_FILENO, said, sizeof said - 1);
    std::abort();
  }
  steps[n] = step;
  step_count = n + 1;
}

// Every caller ends the process right after, so the signals stay blocked; in a handler the
// mask it had is put back when the handler returns.
void run_safety_steps() {
  sigset_t blocked = termination_set();
  pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
  if (safety_done.exchange(true)) return;
  for (int i = 0; i < step_count.load(); ++i) steps[i]();
}

void install_signal_handlers() {
  if (pipe_fds[0] < 0 && pipe2(pipe_fds, O_NONBLOCK | O_CLOEXEC) != 0) {
    pipe_fds[0] = pipe_fds[1] = -1;
  }
  struct sigaction action {};
  // A second termination signal waits for the handler of the first.
  action.sa_mask = termination_set();
  action.sa_sigaction = on_termination;
  action.sa_flags = SA_SIGINFO;
  for_each_termination_signal(
      [&action](int signal_number) { sigaction(signal_number, &action, nullptr); });
  for (int signal_number : fault_signals) sigaction(signal_number, &action, nullptr);
  sigemptyset(&action.sa_mask);
  action.sa_handler = on_resize;
  action.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  // A file-size limit then fails the write, which the log capture reports, instead of ending
  // the station.
  std::signal(SIGXFSZ, SIG_IGN);
}

int signal_pipe() { return pipe_fds[0]; }

void wake_host() { wake(); }

bool take_resize() {
  char drain[64];
  while (pipe_fds[0] >= 0 && read(pipe_fds[0], drain, sizeof drain) > 0) {
  }
  return resize_pending.exchange(false);
}

std::thread start_worker_thread(std::function<void()> work) {
  sigset_t blocked;
  sigset_t previous;
  sigfillset(&blocked);
  for (int fault : fault_signals) sigdelset(&blocked, fault);
  pthread_sigmask(SIG_BLOCK, &blocked, &previous);
  std::thread worker(std::move(work));
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return worker;
}

}  // namespace pc::host
