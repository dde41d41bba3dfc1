// Rigs for the tests: hamlib's dummy rig behind a rigctld of the test's own, and a small server
// of ours in front of it that speaks rigctld's protocol to the program and misbehaves as the
// test tells it (silent, slow, refusing the unkey, hanging up, talking nonsense), as real rigs
// and rigctlds do.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace test {

// A local TCP port that nothing listens on, as the kernel hands it out.
int free_port();

// `rigctld -m 1` with its PTT, on a free local port.
class Rigctld {
 public:
  Rigctld();
  ~Rigctld();
  Rigctld(const Rigctld&) = delete;
  Rigctld& operator=(const Rigctld&) = delete;

  bool started() const { return pid_ > 0; }
  int port() const { return port_; }
  // The dummy rig's PTT, asked over rigctld's own protocol: 0 or 1, -1 when it cannot be asked.
  int ptt() const;
  // Sends one command straight to rigctld; the first line of its answer.
  std::string command(const std::string& line) const;
  // Goes away, and comes back on the same port (the rig starts unkeyed again).
  void stop();
  bool start();

 private:
  bool spawn();
  int port_ = 0;
  pid_t pid_ = -1;
};

enum class RigBehaviour {
  pass,          // every command reaches rigctld, every answer comes back
  silent,        // commands are taken and never answered
  slow,          // each command reaches rigctld delay_ms late
  refuse_unkey,  // an unkey is answered "RPRT <refusal>" and never reaches the rig
  hang_up,       // a connection is closed as soon as it is made or says anything
  garbage,       // each command is answered with nonsense
};

struct Misbehaviour {
  RigBehaviour behaviour = RigBehaviour::pass;
  int delay_ms = 0;
  int refusal = -5;
};

// The server between the program and a rigctld, on a free local port of its own.
class FakeRig {
 public:
  explicit FakeRig(int rigctld_port);
  ~FakeRig();
  FakeRig(const FakeRig&) = delete;
  FakeRig& operator=(const FakeRig&) = delete;

  int port() const { return port_; }
  // From the next command on.
  void behave(const Misbehaviour& misbehaviour);
  // "HOST:PORT" for hamlib and MORVANTI_PTT.
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  void accept_clients();
  void serve(int client);
  Misbehaviour now();

  int rigctld_port_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  Misbehaviour misbehaviour_;
  std::thread acceptor_;
  std::vector<std::thread> clients_;
};

}  // namespace test
