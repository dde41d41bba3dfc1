// The hamlib keyer against hamlib's dummy rig behind a real rigctld: it keys and unkeys,
// reads the frequency and mode, unkeys from the signal path, and holds nothing up when the
// rigctld is gone.
#include <gtest/gtest.h>
#include <hamlib/rig.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/host/rig/ptt.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A port that nothing listens on, as the kernel hands it out.
int free_port() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

bool listening(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return connected;
}

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds within = 3s) {
  for (auto end = Clock::now() + within; Clock::now() < end; std::this_thread::sleep_for(20ms)) {
    if (condition()) return true;
  }
  return condition();
}

// The dummy rig behind a rigctld of the test's own on a free port, and a connection of the
// test's own to look at it.
class DummyRig {
 public:
  DummyRig() {
    rig_set_debug(RIG_DEBUG_NONE);
    // Tests that run side by side may be handed the same free port: the rigctld that came
    // second cannot listen on it and ends, and another port is tried.
    for (int attempt = 0; attempt < 5 && !started_; ++attempt) {
      port_ = free_port();
      started_ = spawn() && eventually([this] { return listening(port_); }) &&
                 !eventually([this] { return ended(); }, 200ms);
    }
    address_ = "127.0.0.1:" + std::to_string(port_);
    // hamlib is asked only once rigctld listens: an open that fails half-way leaks in hamlib.
    started_ = started_ && connect();
  }
  int port() const { return port_; }
  ~DummyRig() {
    if (rig_ != nullptr) {
      rig_close(rig_);
      rig_cleanup(rig_);
    }
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool started() const { return started_; }
  // -1 when it cannot be asked.
  int ptt() {
    ptt_t ptt = RIG_PTT_OFF;
    return rig_get_ptt(rig_, RIG_VFO_CURR, &ptt) == RIG_OK ? int(ptt != RIG_PTT_OFF) : -1;
  }
  void tune(freq_t hz, rmode_t mode) {
    rig_set_freq(rig_, RIG_VFO_CURR, hz);
    rig_set_mode(rig_, RIG_VFO_CURR, mode, RIG_PASSBAND_NOCHANGE);
  }

 private:
  bool spawn() {
    std::string port_text = std::to_string(port_);
    const char* argv[] = {"rigctld", "-m", "1", "-P", "RIG", "-T", "127.0.0.1", "-t",
                          port_text.c_str(), nullptr};
    return posix_spawnp(&pid_, "rigctld", nullptr, nullptr, const_cast<char**>(argv),
                        environ) == 0;
  }
  bool ended() {
    if (pid_ <= 0 || waitpid(pid_, nullptr, WNOHANG) != pid_) return false;
    pid_ = -1;
    return true;
  }

  bool connect() {
    RIG* rig = rig_init(RIG_MODEL_NETRIGCTL);
    rig_set_conf(rig, rig_token_lookup(rig, "rig_pathname"), address_.c_str());
    if (rig_open(rig) != RIG_OK) {
      rig_cleanup(rig);
      return false;
    }
    // Every question goes to the rig, none is answered from what it said before.
    rig_set_cache_timeout_ms(rig, HAMLIB_CACHE_ALL, 0);
    rig_ = rig;
    return true;
  }

  int port_ = 0;
  std::string address_;
  pid_t pid_ = -1;
  bool started_ = false;
  RIG* rig_ = nullptr;
};

pc::host::PttSetting setting_of(const std::string& text) {
  pc::host::PttSetting setting;
  std::string problem;
  EXPECT_TRUE(pc::host::parse_ptt_setting(text.c_str(), setting, problem)) << problem;
  return setting;
}

TEST(RigKeyer, KeysTheRigAndReadsItsFrequencyAndMode) {
  DummyRig rig;
  ASSERT_TRUE(rig.started()) << "rigctld (libhamlib-utils) must be installed";
  int port = rig.port();
  rig.tune(14'085'000, RIG_MODE_PKTUSB);
  // Both ways to a rigctld: the short form, and hamlib's own model of it on an address.
  for (std::string text : {"rigctld:127.0.0.1:" + std::to_string(port),
                           "hamlib:2:127.0.0.1:" + std::to_string(port)}) {
    auto keyer = pc::host::hamlib_keyer(setting_of(text));
    pc::RigTuning tuning{};
    EXPECT_TRUE(eventually([&] { return keyer->tuning(tuning); })) << text;
    EXPECT_EQ(tuning.frequency_hz, 14'085'000) << text;
    EXPECT_STREQ(tuning.mode, "PKTUSB") << text;
    keyer->key(0, true);
    EXPECT_TRUE(eventually([&] { return rig.ptt() == 1; })) << text;
    keyer->key(0, false);
    EXPECT_TRUE(eventually([&] { return rig.ptt() == 0; })) << text;
    keyer->key(1, true);
    keyer.reset();  // a keyer that ends leaves the rig unkeyed
    EXPECT_EQ(rig.ptt(), 0) << text;
  }
}

TEST(RigKeyer, TheSignalPathUnkeysBeforeItReturns) {
  DummyRig rig;
  ASSERT_TRUE(rig.started());
  auto keyer =
      pc::host::hamlib_keyer(setting_of("rigctld:127.0.0.1:" + std::to_string(rig.port())));
  keyer->key(0, true);
  ASSERT_TRUE(eventually([&] { return rig.ptt() == 1; }));
  pc::host::unkey_rigs_from_signal();
  EXPECT_EQ(rig.ptt(), 0);
}

TEST(RigKeyer, NoRigHoldsNothingUpAndNoRigIsKeyed) {
  auto keyer =
      pc::host::hamlib_keyer(setting_of("rigctld:127.0.0.1:" + std::to_string(free_port())));
  auto start = Clock::now();
  keyer->key(0, true);
  keyer->key(0, false);
  keyer->key(0, true);
  pc::RigTuning tuning{};
  EXPECT_FALSE(keyer->tuning(tuning));
  // Nothing keyed means nothing for the signal path to wait for.
  keyer->key(0, false);
  pc::host::unkey_rigs_from_signal();
  EXPECT_LT(Clock::now() - start, 500ms);
  keyer.reset();
  EXPECT_LT(Clock::now() - start, 2s);
}

}  // namespace
