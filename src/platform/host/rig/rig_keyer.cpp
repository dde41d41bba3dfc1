// A rig keyed and read through hamlib: rigctld, a rig on its CAT port, or a CM108 sound card's
// GPIO. One worker thread owns the rig and follows the PTT state the program wants; the
// program's thread never calls hamlib, so a rig that is slow or gone holds up nothing.
#include <fcntl.h>
#include <hamlib/rig.h>
#include <netdb.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "platform/host/process/safety.h"
#include "platform/host/rig/ptt.h"
#include "platform/host/serial/device_lock.h"
#include "platform/machine/machine.h"

namespace pc::host {

namespace {

// A rig on a busy CAT line answers seconds late, and a slow answer is not an absent rig.
constexpr int rig_timeout_ms = 5000;
constexpr int look_interval_ms = 1000;   // frequency read, and a rig that is gone looked for
constexpr int unkey_retry_ms = 500;      // an unkey not yet confirmed is asked again
constexpr int unconfirmed_notice_ms = 2000;  // the operator is told of an unkey that takes long
// The way out waits for a call under way, the unkey and its read-back on a rig that answers
// three seconds late (nine seconds), with room to spare.
constexpr int signal_wait_ms = 15000;
constexpr int max_keyers = 4;

std::int64_t monotonic_ms() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

// What a signal handler may touch of a keyer: descriptors and flags, no locks.
struct SignalChannel {
  int wake_write = -1;  // wakes the worker
  int done_read = -1;   // readable once the worker has unkeyed after a release
  std::atomic<bool> release{false};    // the program ends: unkey and say so
  std::atomic<bool> wanted{false};     // the program wants the rig keyed
  // The rig may be keyed: a keying (or a connection to a rig in an unknown state) was made,
  // and no unkey has been confirmed since.
  std::atomic<bool> rig_keyed{false};
  std::atomic<long> worker_thread{0};  // a crash there leaves no worker to wait for
};
static_assert(std::atomic<SignalChannel*>::is_always_lock_free &&
              std::atomic<long>::is_always_lock_free);
std::atomic<SignalChannel*> channels[max_keyers];

void listen_to_signals(SignalChannel* channel) {
  for (auto& slot : channels) {
    SignalChannel* expected = nullptr;
    if (slot.compare_exchange_strong(expected, channel)) return;
  }
}

void forget_signals(SignalChannel* channel) {
  for (auto& slot : channels) {
    SignalChannel* expected = channel;
    slot.compare_exchange_strong(expected, nullptr);
  }
}

long this_thread_id() { return syscall(SYS_gettid); }

// The program's thread holds the worker's lock only with its signals held back: a handler
// that waits for the worker must never find the worker waiting for that lock.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous_);
  }
  ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

void poke(int fd) {
  char byte = 1;
  if (fd >= 0) (void)!write(fd, &byte, 1);
}

void drain(int fd) {
  char bytes[64];
  while (fd >= 0 && read(fd, bytes, sizeof bytes) > 0) {
  }
}

bool make_pipe(int& read_end, int& write_end) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  read_end = ends[0];
  write_end = ends[1];
  return true;
}

// A rig that does not answer, or answers nonsense, is gone; one that refuses a question is
// still there.
bool means_rig_gone(int result) {
  int error = result < 0 ? -result : result;
  return error == RIG_EIO || error == RIG_ETIMEOUT || error == RIG_EPROTO;
}

// hamlib's text of an error, without the line end it comes with.
std::string error_text(int result) {
  std::string text = rigerror2(result);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.pop_back();
  }
  return text;
}

// The host's IPv4 (or else IPv6) address as a number, or the name when it resolves to none.
std::string numeric_host(const std::string& host) {
  for (int family : {AF_INET, AF_INET6}) {
    addrinfo hints{};
    hints.ai_family = family;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) continue;
    char number[NI_MAXHOST];
    bool named = getnameinfo(found->ai_addr, found->ai_addrlen, number, sizeof number, nullptr,
                             0, NI_NUMERICHOST) == 0;
    freeaddrinfo(found);
    if (named) return number;
  }
  return host;
}

void set_conf(RIG* rig, const char* name, const std::string& value) {
  token_t token = rig_token_lookup(rig, name);
  if (token != RIG_CONF_END) rig_set_conf(rig, token, value.c_str());
}

class RigKeyer final : public Keyer {
 public:
  explicit RigKeyer(const PttSetting& setting) : setting_(setting) {
    // hamlib's messages would land on the screen.
    rig_set_debug(RIG_DEBUG_NONE);
    make_pipe(wake_read_, channel_.wake_write);
    make_pipe(channel_.done_read, done_write_);
    listen_to_signals(&channel_);
    worker_ = start_worker_thread([this] { work(); });
  }

  ~RigKeyer() override {
    stopping_ = true;
    poke(channel_.wake_write);
    worker_.join();
    forget_signals(&channel_);
    for (int fd : {wake_read_, channel_.wake_write, channel_.done_read, done_write_}) {
      if (fd >= 0) close(fd);
    }
  }
  RigKeyer(const RigKeyer&) = delete;
  RigKeyer& operator=(const RigKeyer&) = delete;

  void tell_operator() override {
    tell_if_unkey_unconfirmed();
    if (!news_waiting_) return;
    std::string news;
    {
      SignalsHeld held;
      std::lock_guard lock(mutex_);
      news.swap(news_);
      news_waiting_ = false;
    }
    if (!news.empty()) post_notice(news.c_str());
  }

  std::uint64_t news_due_us() override {
    if (keyings_.load() == 0 || channel_.wanted || !channel_.rig_keyed || told_maybe_keyed_) {
      return no_deadline;
    }
    return std::uint64_t(unkey_asked_ms_ + unconfirmed_notice_ms) * 1000;
  }

  bool tuning(pc::RigTuning& tuning) override {
    SignalsHeld held;
    std::lock_guard lock(mutex_);
    if (!tuning_known_) return false;
    tuning = tuning_;
    return true;
  }

 protected:
  void set_keyed(bool on) override {
    if (on) ++keyings_;
    if (!on) unkey_asked_ms_ = monotonic_ms();
    channel_.wanted = on;
    poke(channel_.wake_write);
  }

 private:
  // A rig that takes long over an unkey holds up the worker, not the operator, who is told
  // from here that the rig may still be keyed.
  void tell_if_unkey_unconfirmed() {
    if (news_due_us() > std::uint64_t(monotonic_ms()) * 1000) return;
    bool told = false;
    if (!told_maybe_keyed_.compare_exchange_strong(told, true)) return;
    // The worker may have had the unkey confirmed just now, too late to see this flag and say
    // so: nothing is told then, and the flag is not left standing to silence the next warning.
    if (!channel_.rig_keyed) {
      told_maybe_keyed_ = false;
      return;
    }
    post_notice(("MORVANTI_PTT " + setting_.text +
                 ": the rig has not confirmed the unkey yet; it may still be keyed.")
                    .c_str());
  }

  // ---- the worker's own ----

  void work() {
    channel_.worker_thread = this_thread_id();
    bool first = true;
    for (;;) {
      bool release = channel_.release.load();
      bool keying_asked = keyings_.load() != tried_keying_;
      if (rig_ == nullptr && (first || keying_asked || monotonic_ms() >= next_look_ms_)) {
        tried_keying_ = keyings_.load();
        look_for_rig(first || keying_asked);
        first = false;
      }
      follow_wanted_state(release);
      if (release && !channel_.rig_keyed) poke(done_write_);
      if (stopping_) break;
      look_at_rig();
      wait_for_news();
    }
    if (rig_ != nullptr) {
      if (channel_.rig_keyed) unkey();
      close_rig();
    }
  }

  void look_for_rig(bool tell) {
    next_look_ms_ = monotonic_ms() + (channel_.rig_keyed ? unkey_retry_ms : look_interval_ms);
    if (!own_rig(tell)) return;
    std::string problem;
    if (!open_rig(problem)) {
      if (tell || !told_unreachable_) {
        say("MORVANTI_PTT " + setting_.text + ": the rig cannot be reached (" + problem +
            "); it is not keyed.");
        told_unreachable_ = true;
      }
      return;
    }
    // Whatever state the rig was left in, it is unkeyed first; a keying that was under way
    // when the rig went away stays off until the next one. The rig counts as back once the
    // unkey is confirmed.
    channel_.rig_keyed = true;
    keyed_ = false;
    next_unkey_ms_ = 0;
    told_unreachable_ = false;
    next_read_ms_ = 0;
  }

  // The rig is this program's alone, as a serial port is: a second terminal on it would unkey
  // the first one's transmission. Until it is free it is not touched at all.
  bool own_rig(bool tell) {
    if (lock_) return true;
    long holder = 0;
    lock_ = DeviceLock::take(lock_key(), holder);
    if (lock_) return true;
    if (tell || !told_in_use_) {
      say("MORVANTI_PTT: the rig at " + setting_.text + " is " + in_use_by(holder) +
          "; it is not keyed.");
    }
    told_in_use_ = true;
    return false;
  }

  // The rig's device or address: a rigctld named either way (rigctld:HOST:PORT, or hamlib's
  // model 2 on HOST:PORT), by name or by number, is the same rig.
  std::string lock_key() const {
    if (setting_.kind == PttSetting::Kind::rigctld) {
      return "rigctld:" + numeric_host(setting_.host) + ":" + std::to_string(setting_.port);
    }
    if (setting_.kind != PttSetting::Kind::hamlib) return setting_.text;
    if (setting_.model != RIG_MODEL_NETRIGCTL) return "hamlib:" + setting_.device;
    std::size_t colon = setting_.device.rfind(':');
    if (colon == std::string::npos) {
      return "rigctld:" + numeric_host(setting_.device) + ":" + std::to_string(rigctld_port);
    }
    return "rigctld:" + numeric_host(setting_.device.substr(0, colon)) +
           setting_.device.substr(colon);
  }

  bool open_rig(std::string& problem) {
    rig_model_t model = RIG_MODEL_DUMMY;
    std::string path = setting_.device;
    if (setting_.kind == PttSetting::Kind::rigctld) {
      model = RIG_MODEL_NETRIGCTL;
      path = setting_.host + ":" + std::to_string(setting_.port);
    } else if (setting_.kind == PttSetting::Kind::hamlib) {
      model = setting_.model;
    }
    RIG* rig = rig_init(model);
    if (rig == nullptr) {
      problem = "hamlib knows no rig model " + std::to_string(model);
      return false;
    }
    // The questions that tell whether the rig is still there must reach it.
    rig_set_cache_timeout_ms(rig, HAMLIB_CACHE_ALL, 0);
    set_conf(rig, "timeout", std::to_string(rig_timeout_ms));
    set_conf(rig, "retry", "0");
    if (setting_.kind == PttSetting::Kind::cm108) {
      set_conf(rig, "ptt_type", "CM108");
      set_conf(rig, "ptt_pathname", path);
      set_conf(rig, "ptt_bitnum", std::to_string(setting_.gpio - 1));
    } else {
      set_conf(rig, "rig_pathname", path);
      if (setting_.baud != 0) set_conf(rig, "serial_speed", std::to_string(setting_.baud));
    }
    int result = rig_open(rig);
    if (result != RIG_OK) {
      problem = error_text(result);
      rig_cleanup(rig);
      return false;
    }
    rig_ = rig;
    return true;
  }

  void close_rig() {
    rig_close(rig_);
    rig_cleanup(rig_);
    rig_ = nullptr;
    std::lock_guard lock(mutex_);
    tuning_known_ = false;
  }

  // The rig went away: the connection is closed, and looked for again, soon when it may still
  // be keyed (an unkey is sent on the fresh connection).
  void lose_rig(int result) {
    close_rig();
    keyed_ = false;
    told_unreachable_ = true;
    blocked_keying_ = keyings_.load();
    next_look_ms_ = monotonic_ms() + (channel_.rig_keyed ? unkey_retry_ms : look_interval_ms);
    if (lost_) return;
    lost_ = true;
    if (channel_.rig_keyed) told_maybe_keyed_ = true;
    say("MORVANTI_PTT " + setting_.text + ": the rig went away (" + error_text(result) + "); " +
        (channel_.rig_keyed ? "it may still be keyed, and is looked for again to unkey it."
                            : "it is looked for again."));
  }

  void follow_wanted_state(bool release) {
    if (rig_ == nullptr) return;
    bool want = channel_.wanted && !release && !stopping_ && keyings_.load() != blocked_keying_;
    if (want && !keyed_) {
      key();
    } else if (!want && channel_.rig_keyed && monotonic_ms() >= next_unkey_ms_) {
      unkey();
    }
    if (rig_ != nullptr && lost_ && !channel_.rig_keyed) {
      say("MORVANTI_PTT " + setting_.text + ": the rig is back.");
      lost_ = false;
    }
  }

  void key() {
    channel_.rig_keyed = true;
    int result = rig_set_ptt(rig_, RIG_VFO_CURR, RIG_PTT_ON);
    if (result == RIG_OK) {
      keyed_ = true;
    } else if (means_rig_gone(result)) {
      lose_rig(result);
    } else {
      // Refused: this keying stays off, and the rig is unkeyed in case it took it after all.
      blocked_keying_ = keyings_.load();
      say("MORVANTI_PTT " + setting_.text + ": the rig refuses to be keyed (" +
          error_text(result) + ").");
    }
  }

  // An unkey counts once the rig confirms it: its answer, and its PTT read back where it can
  // be read. Until then it is asked again, and the operator is told the rig may be keyed.
  void unkey() {
    keyed_ = false;
    next_unkey_ms_ = monotonic_ms() + unkey_retry_ms;
    int result = rig_set_ptt(rig_, RIG_VFO_CURR, RIG_PTT_OFF);
    if (result == RIG_OK) result = read_back_unkeyed();
    if (result == RIG_OK) {
      channel_.rig_keyed = false;
      // A rig that was lost is told as back instead.
      if (told_maybe_keyed_.exchange(false) && !lost_) {
        say("MORVANTI_PTT " + setting_.text + ": the rig is unkeyed now.");
      }
      return;
    }
    if (means_rig_gone(result)) {
      lose_rig(result);
      return;
    }
    if (told_maybe_keyed_.exchange(true)) return;
    say("MORVANTI_PTT " + setting_.text + ": the rig did not confirm the unkey (" +
        error_text(result) + "); it may still be keyed, and is asked again.");
  }

  // RIG_OK when the rig reads unkeyed, or cannot be read at all (a CM108's GPIO, a rig
  // without the command).
  int read_back_unkeyed() {
    if (setting_.kind == PttSetting::Kind::cm108) return RIG_OK;
    ptt_t ptt = RIG_PTT_ON;
    int result = rig_get_ptt(rig_, RIG_VFO_CURR, &ptt);
    int error = result < 0 ? -result : result;
    if (error == RIG_ENIMPL || error == RIG_ENAVAIL) return RIG_OK;
    if (result != RIG_OK) return result;
    return ptt == RIG_PTT_OFF ? RIG_OK : -RIG_ERJCTED;
  }

  // Once a second the rig is asked something: its frequency and mode while receiving (for the
  // log), its PTT while transmitting, so that a rig that went away is noticed either way. A
  // CM108 sound card has nothing to ask.
  void look_at_rig() {
    if (rig_ == nullptr || setting_.kind == PttSetting::Kind::cm108 ||
        monotonic_ms() < next_read_ms_) {
      return;
    }
    next_read_ms_ = monotonic_ms() + look_interval_ms;
    if (keyed_) {
      ptt_t ptt = RIG_PTT_OFF;
      int result = rig_get_ptt(rig_, RIG_VFO_CURR, &ptt);
      if (means_rig_gone(result)) lose_rig(result);
      return;
    }
    freq_t frequency = 0;
    rmode_t mode = RIG_MODE_NONE;
    pbwidth_t width = 0;
    int result = rig_get_freq(rig_, RIG_VFO_CURR, &frequency);
    if (means_rig_gone(result)) {
      lose_rig(result);
      return;
    }
    // A rig that cannot tell its mode still tells its frequency.
    if (result == RIG_OK && rig_get_mode(rig_, RIG_VFO_CURR, &mode, &width) != RIG_OK) {
      mode = RIG_MODE_NONE;
    }
    std::lock_guard lock(mutex_);
    tuning_known_ = result == RIG_OK && frequency > 0;
    tuning_.frequency_hz = static_cast<std::int64_t>(frequency + 0.5);
    std::snprintf(tuning_.mode, sizeof tuning_.mode, "%s",
                  mode == RIG_MODE_NONE ? "" : rig_strrmode(mode));
  }

  void say(const std::string& text) {
    {
      std::lock_guard lock(mutex_);
      news_ = news_.empty() ? text : news_ + " " + text;
      news_waiting_ = true;
    }
    wake_host();
  }

  void wait_for_news() {
    std::int64_t now = monotonic_ms();
    std::int64_t next = rig_ == nullptr ? next_look_ms_ : next_read_ms_;
    if (rig_ != nullptr && channel_.rig_keyed && !channel_.wanted) {
      next = std::min(next, next_unkey_ms_);
    }
    int timeout = static_cast<int>(std::clamp<std::int64_t>(next - now, 0, look_interval_ms));
    if (rig_ != nullptr && setting_.kind == PttSetting::Kind::cm108 && !channel_.rig_keyed) {
      timeout = look_interval_ms;
    }
    pollfd wake{wake_read_, POLLIN, 0};
    poll(&wake, 1, timeout);
    drain(wake_read_);
  }

  PttSetting setting_;
  SignalChannel channel_;
  int wake_read_ = -1;
  int done_write_ = -1;

  // Asked by the program's thread.
  std::atomic<std::uint32_t> keyings_{0};  // how many times the rig was asked to key
  std::atomic<bool> stopping_{false};

  std::mutex mutex_;  // guards what the worker hands the program's thread, below
  std::string news_;
  std::atomic<bool> news_waiting_{false};  // read without the lock, on every platform call
  pc::RigTuning tuning_{};
  bool tuning_known_ = false;

  // The worker's own.
  RIG* rig_ = nullptr;
  bool keyed_ = false;
  bool lost_ = false;  // went away; back once connected again and unkeyed
  bool told_unreachable_ = false;
  // The operator knows the rig may still be keyed; the worker's and the program's.
  std::atomic<bool> told_maybe_keyed_{false};
  std::int64_t unkey_asked_ms_ = 0;  // the program's thread's own
  bool told_in_use_ = false;
  std::unique_ptr<DeviceLock> lock_;
  std::int64_t next_unkey_ms_ = 0;
  std::uint32_t tried_keying_ = 0;    // the keying at which the rig was last looked for
  std::uint32_t blocked_keying_ = 0;  // the keying under way when the rig went away
  std::int64_t next_look_ms_ = 0;
  std::int64_t next_read_ms_ = 0;

  std::thread worker_;
};

}  // namespace

std::unique_ptr<Keyer> hamlib_keyer(const PttSetting& setting) {
  return std::make_unique<RigKeyer>(setting);
}

void unkey_rigs_from_signal() {
  int saved_errno = errno;
  for (auto& slot : channels) {
    SignalChannel* channel = slot.load();
    if (channel == nullptr || (!channel->wanted && !channel->rig_keyed)) continue;
    if (channel->worker_thread == this_thread_id()) continue;
    channel->release = true;
    poke(channel->wake_write);
    pollfd done{channel->done_read, POLLIN, 0};
    // A handler's own clock: poll(2) may return early for another signal.
    for (int waited = 0; waited < signal_wait_ms; waited += 100) {
      if (poll(&done, 1, 100) > 0) break;
    }
  }
  errno = saved_errno;
}

}  // namespace pc::host
