/*
 * Runs a real rigctld as a child process and puts a TCP server in front of it that passes on,
 * delays, refuses or drops what a client says. A test starts Rigctld first and gives its port to
 * FakeRig, whose acceptor thread starts one serving thread per client, each with its own
 * connection to rigctld. The behaviour set by the test is shared under a mutex and read afresh for
 * each command. Shutdown rests on an atomic flag that the polling loops look at every 50 ms or so.
 */
#include "support/fake_rig.h"

#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <sstream>

extern char** environ;

namespace test {

namespace {

using namespace std::chrono_literals;

sockaddr_in loopback(int port) {
  // Port 0 asks the kernel to choose one when the address is bound.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  return address;
}

// The caller owns and closes the descriptor; -1 means that nobody accepted.
int connect_to(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = loopback(port);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// send may take only part of the text, so the rest is offered again. MSG_NOSIGNAL turns a vanished
// peer into an error return, where SIGPIPE would end the whole test process. On an error the
// remainder is dropped silently.
void write_all(int fd, const std::string& text) {
  for (std::size_t done = 0; done < text.size();) {
    ssize_t n = send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// One line of an answer, within five seconds; empty when none came. A rigctld on a loaded
// machine can take over a second, and one whose client hangs up first may drop the command.
std::string read_line(int fd) {
  std::string line;
  char c = 0;
  for (;;) {
    pollfd ready{fd, POLLIN, 0};
    // A timeout or a closed connection also ends the line, so what had come by then is returned.
    if (poll(&ready, 1, 5000) <= 0 || recv(fd, &c, 1, 0) != 1 || c == '\n') return line;
    line += c;
  }
}

bool eventually(bool (*condition)(int), int port, std::chrono::milliseconds within) {
  for (auto end = std::chrono::steady_clock::now() + within;
       std::chrono::steady_clock::now() < end; std::this_thread::sleep_for(20ms)) {
    if (condition(port)) return true;
  }
  return false;
}

// Probes by connecting, so each successful probe is a short-lived client of whatever listens
// there.
bool listening(int port) {
  int fd = connect_to(port);
  if (fd >= 0) close(fd);
  return fd >= 0;
}

// "T 0", "T VFO 0", "\set_ptt 0": the PTT command, with 0 last.
bool is_unkey(const std::string& command) {
  std::istringstream words(command);
  std::string first;
  std::string word;
  std::string last;
  words >> first;
  while (words >> word) last = word;
  // The last word decides: "T VFO 0" gives first "T" and last "0", an unkey, while "T VFO 1" is
  // not. A lone "T" leaves last empty and does not count.
  return (first == "T" || first == "\\set_ptt") && last == "0";
}

// Looks without waiting and without consuming: a peek of 0 bytes is the peer's orderly close,
// while unread commands give 1 and stay in the socket for serve.
bool hung_up(int fd) {
  pollfd ready{fd, POLLIN, 0};
  char byte = 0;
  return poll(&ready, 1, 0) > 0 && recv(fd, &byte, 1, MSG_PEEK) == 0;
}

}  // namespace

int free_port() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = loopback(0);
  socklen_t length = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  // The port has to be released for rigctld to bind it, so another process can take it in between;
  // the Rigctld constructor copes by trying again.
  close(fd);
  return ntohs(address.sin_port);
}

// ---- rigctld ----

Rigctld::Rigctld() {
  // Tests that run side by side may be handed the same free port: the rigctld that came
  // second cannot listen on it and ends, and another port is tried.
  for (int attempt = 0; attempt < 5 && !started(); ++attempt) {
    port_ = free_port();
    start();
  }
}

Rigctld::~Rigctld() { stop(); }

bool Rigctld::spawn() {
  std::string port_text = std::to_string(port_);
  const char* argv[] = {"rigctld", "-m", "1",         "-P",    "RIG", "-T",
                        "127.0.0.1", "-t", port_text.c_str(), nullptr};
  return posix_spawnp(&pid_, "rigctld", nullptr, nullptr, const_cast<char**>(argv), environ) ==
         0;
}

bool Rigctld::start() {
  if (!spawn()) {
    pid_ = -1;
    return false;
  }
  // A successful connection does not prove that our child answered: another process may hold the
  // port. So the child gets 100 ms to fail its bind, and is then checked for having ended.
  bool ended_at_once = false;
  if (eventually(listening, port_, 3s)) {
    std::this_thread::sleep_for(100ms);
    // With WNOHANG, waitpid gives 0 while the child runs, and its pid once it has ended, which
    // also reaps it.
    ended_at_once = waitpid(pid_, nullptr, WNOHANG) == pid_;
  } else {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    ended_at_once = true;
  }
  if (ended_at_once) pid_ = -1;
  return started();
}

void Rigctld::stop() {
  // The guard matters: kill with pid -1 would signal every process the user may signal.
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  // Waiting for the end means the old process no longer holds the port when start is called again.
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

std::string Rigctld::command(const std::string& line) const {
  int fd = connect_to(port_);
  if (fd < 0) return "";
  write_all(fd, line + "\n");
  std::string answer = read_line(fd);
  close(fd);
  return answer;
}

int Rigctld::ptt() const {
  std::string answer = command("t");
  if (answer == "0") return 0;
  // Hamlib has three keyed states (1 plain, 2 microphone, 3 data), and all count as on. An empty
  // answer or an "RPRT" error falls through to -1.
  if (answer == "1" || answer == "2" || answer == "3") return 1;
  return -1;
}

// ---- the server in front of it ----

FakeRig::FakeRig(int rigctld_port) : rigctld_port_(rigctld_port) {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = loopback(0);
  socklen_t length = sizeof address;
  int yes = 1;
  setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  listen(listener_, 8);
  getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  // The thread starts last, when the socket listens and port_ is set, so a client may connect as
  // soon as the constructor returns.
  acceptor_ = std::thread([this] { accept_clients(); });
}

FakeRig::~FakeRig() {
  stopping_ = true;
  // The acceptor goes first, since it adds to clients_; only after its end is the vector stable
  // enough to walk.
  acceptor_.join();
  for (std::thread& client : clients_) client.join();
  close(listener_);
}

void FakeRig::behave(const Misbehaviour& misbehaviour) {
  std::lock_guard lock(mutex_);
  misbehaviour_ = misbehaviour;
}

Misbehaviour FakeRig::now() {
  std::lock_guard lock(mutex_);
  return misbehaviour_;
}

void FakeRig::accept_clients() {
  while (!stopping_) {
    pollfd ready{listener_, POLLIN, 0};
    // The timeout lets the loop notice stopping_ when no client comes.
    if (poll(&ready, 1, 50) <= 0) continue;
    int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    if (now().behaviour == RigBehaviour::hang_up) {
      close(client);
      continue;
    }
    clients_.emplace_back([this, client] { serve(client); });
  }
}

// Answers from rigctld go back as they come; each command of the client is handled as the
// behaviour of the moment says.
void FakeRig::serve(int client) {
  // May be -1 when rigctld is down. The client is still served then, since silence and garbage
  // need no rig; passing a command on ends the connection.
  int rig = connect_to(rigctld_port_);
  std::string pending;
  while (!stopping_) {
    pollfd ready[2] = {{client, POLLIN, 0}, {rig, POLLIN, 0}};
    if (poll(ready, rig >= 0 ? 2 : 1, 50) <= 0) continue;
    char bytes[4096];
    if (rig >= 0 && (ready[1].revents & (POLLIN | POLLHUP))) {
      ssize_t n = recv(rig, bytes, sizeof bytes, 0);
      if (n <= 0) break;  // rigctld went away: so does the connection
      write_all(client, std::string(bytes, static_cast<std::size_t>(n)));
    }
    if (!(ready[0].revents & (POLLIN | POLLHUP))) continue;
    ssize_t n = recv(client, bytes, sizeof bytes, 0);
    if (n <= 0) break;
    pending.append(bytes, static_cast<std::size_t>(n));
    // TCP keeps no command boundaries. If "t\nT 1\nT" arrives, "t" and "T 1" are handled now and
    // the last "T" waits in pending for its remaining bytes.
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
      std::string command = pending.substr(0, end);
      pending.erase(0, end + 1);
      Misbehaviour misbehaviour = now();
      switch (misbehaviour.behaviour) {
        case RigBehaviour::hang_up:
          goto done;
        case RigBehaviour::silent:
          break;
        case RigBehaviour::garbage:
          write_all(client, "\x01?%garbage%!\n");
          break;
        case RigBehaviour::refuse_unkey:
          // With the default refusal of -5 the client reads "RPRT -5" and the rig stays keyed;
          // other commands pass as usual.
          if (is_unkey(command)) {
            write_all(client, "RPRT " + std::to_string(misbehaviour.refusal) + "\n");
            break;
          }
          write_all(rig, command + "\n");
          break;
        case RigBehaviour::slow:
          // The sleep holds up this whole connection: later commands and rigctld's answers wait
          // too, so two commands sent together at 200 ms each leave at about 200 and 400 ms.
          std::this_thread::sleep_for(std::chrono::milliseconds(misbehaviour.delay_ms));
          // A client that gave up meanwhile took its command with it.
          if (hung_up(client)) goto done;
          [[fallthrough]];
        case RigBehaviour::pass:
          if (rig < 0) goto done;
          write_all(rig, command + "\n");
          break;
      }
    }
  }
// Reached by goto because a break inside the switch would only go on to the next command. Both
// sockets belong to this thread and are closed here.
done:
  if (rig >= 0) close(rig);
  close(client);
}

}  // namespace test
