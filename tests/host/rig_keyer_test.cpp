// The hamlib keyer against hamlib's dummy rig behind a real rigctld: it keys and unkeys, reads
// the frequency and mode, unkeys from the signal path, and holds nothing up when the rigctld is
// gone. Behind a rig that misbehaves (refusing the unkey, slow, silent, hanging up, talking
// nonsense) the rig is unkeyed once it behaves again, and on the way out.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

#include "platform/host/rig/ptt.h"
#include "support/fake_rig.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::FakeRig;
using test::Misbehaviour;
using test::RigBehaviour;
using test::Rigctld;

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds within = 3s) {
  for (auto end = Clock::now() + within; Clock::now() < end; std::this_thread::sleep_for(20ms)) {
    if (condition()) return true;
  }
  return condition();
}

pc::host::PttSetting setting_of(const std::string& text) {
  pc::host::PttSetting setting;
  std::string problem;
  EXPECT_TRUE(pc::host::parse_ptt_setting(text.c_str(), setting, problem)) << problem;
  return setting;
}

std::unique_ptr<pc::host::Keyer> keyer_at(int port) {
  return pc::host::hamlib_keyer(setting_of("rigctld:127.0.0.1:" + std::to_string(port)));
}

TEST(RigKeyer, KeysTheRigAndReadsItsFrequencyAndMode) {
  Rigctld rig;
  ASSERT_TRUE(rig.started()) << "rigctld (libhamlib-utils) must be installed";
  int port = rig.port();
  rig.command("F 14085000");
  // Once in many runs on a loaded machine the keyer's first read saw the dummy rig's starting
  // mode (FM): the set is read back before the keyer starts, and the keyer, which reads the
  // rig once a second, is given until a later read to report it.
  ASSERT_TRUE(eventually([&] { rig.command("M PKTUSB 0"); return rig.command("m") == "PKTUSB"; }));
  // Both ways to a rigctld: the short form, and hamlib's own model of it on an address.
  for (std::string text : {"rigctld:127.0.0.1:" + std::to_string(port),
                           "hamlib:2:127.0.0.1:" + std::to_string(port)}) {
    auto keyer = pc::host::hamlib_keyer(setting_of(text));
    pc::RigTuning tuning{};
    EXPECT_TRUE(eventually([&] {
      return keyer->tuning(tuning) && std::string(tuning.mode) == "PKTUSB";
    }, 5s)) << text << " read " << tuning.mode;
    EXPECT_EQ(tuning.frequency_hz, 14'085'000) << text;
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
  Rigctld rig;
  ASSERT_TRUE(rig.started());
  auto keyer = keyer_at(rig.port());
  keyer->key(0, true);
  ASSERT_TRUE(eventually([&] { return rig.ptt() == 1; }));
  pc::host::unkey_rigs_from_signal();
  EXPECT_EQ(rig.ptt(), 0);
}

TEST(RigKeyer, NoRigHoldsNothingUpAndNoRigIsKeyed) {
  auto keyer = keyer_at(test::free_port());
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

// ---- rigs that misbehave ----------------------------------------------------------------------

// Keyed, then the fault (the keyer's questions while keyed meet it first), the operator
// returning to receive in the middle of it, then the rig behaving again, then the way out.
enum class Meanwhile {
  held,      // the fault keeps the rig keyed: it must be unkeyed once the rig behaves
  unkeyed,   // a slow rig still answers: it must be unkeyed while it is slow
  quitting,  // the way out begins during the fault: the rig must be unkeyed when it returns
};

struct MisbehavingRig {
  const char* name;
  Misbehaviour fault;
  std::chrono::milliseconds before_unkey;
  std::chrono::milliseconds after_unkey;  // how long the fault goes on after the unkey
  Meanwhile meanwhile;
};

void PrintTo(const MisbehavingRig& row, std::ostream* out) { *out << row.name; }

class RigKeyerFaults : public ::testing::TestWithParam<MisbehavingRig> {};

TEST_P(RigKeyerFaults, TheRigEndsUnkeyed) {
  const MisbehavingRig& row = GetParam();
  Rigctld rig;
  ASSERT_TRUE(rig.started());
  FakeRig fake(rig.port());
  auto keyer = keyer_at(fake.port());
  keyer->key(0, true);
  ASSERT_TRUE(eventually([&] { return rig.ptt() == 1; }));

  fake.behave(row.fault);
  std::this_thread::sleep_for(row.before_unkey);
  keyer->key(0, false);
  auto recovery_at = Clock::now() + row.after_unkey;
  std::mutex mutex;
  std::condition_variable done;
  bool over = false;
  std::thread recovery([&] {
    std::unique_lock lock(mutex);
    done.wait_until(lock, recovery_at, [&] { return over; });
    fake.behave({});
  });
  switch (row.meanwhile) {
    case Meanwhile::quitting:
      pc::host::unkey_rigs_from_signal();
      EXPECT_EQ(rig.ptt(), 0) << "after the way out";
      {
        std::lock_guard lock(mutex);
        over = true;
      }
      done.notify_one();
      recovery.join();
      return;
    case Meanwhile::held:
      std::this_thread::sleep_until(recovery_at - 200ms);
      EXPECT_EQ(rig.ptt(), 1) << "the fault did not hold the rig";
      break;
    case Meanwhile::unkeyed:
      EXPECT_TRUE(eventually([&] { return rig.ptt() == 0; }, row.after_unkey - 500ms))
          << "a slow rig is not unkeyed";
      break;
  }
  recovery.join();
  EXPECT_TRUE(eventually([&] { return rig.ptt() == 0; }, 15s)) << "once the rig behaves";
  keyer->key(0, true);
  EXPECT_TRUE(eventually([&] { return rig.ptt() == 1; }, 10s)) << "keyed again";
  pc::host::unkey_rigs_from_signal();
  EXPECT_EQ(rig.ptt(), 0) << "after the way out";
}

constexpr Misbehaviour refusing(int code) { return {RigBehaviour::refuse_unkey, 0, code}; }
constexpr Misbehaviour slow(int delay_ms) { return {RigBehaviour::slow, delay_ms, 0}; }

INSTANTIATE_TEST_SUITE_P(
    RigKeyer, RigKeyerFaults,
    ::testing::Values(
        MisbehavingRig{"RefusesTheUnkeyAsTimedOut", refusing(-5), 500ms, 2500ms, Meanwhile::held},
        MisbehavingRig{"RefusesTheUnkeyAsInvalid", refusing(-1), 500ms, 2500ms, Meanwhile::held},
        MisbehavingRig{"AnswersLate", slow(1500), 2500ms, 8s, Meanwhile::unkeyed},
        MisbehavingRig{"AnswersVeryLate", slow(3000), 3500ms, 12s, Meanwhile::unkeyed},
        MisbehavingRig{"FallsSilent", {RigBehaviour::silent}, 500ms, 2500ms, Meanwhile::held},
        MisbehavingRig{"HangsUp", {RigBehaviour::hang_up}, 500ms, 2500ms, Meanwhile::held},
        MisbehavingRig{"TalksNonsense", {RigBehaviour::garbage}, 500ms, 2500ms, Meanwhile::held},
        MisbehavingRig{"RefusesUntilTheWayOut", refusing(-1), 500ms, 3s, Meanwhile::quitting},
        MisbehavingRig{"IsSlowOnTheWayOut", slow(3000), 3500ms, 15s, Meanwhile::quitting}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- one rig, two terminals ------------------------------------------------------------------

// A second keyer on a rig that another holds never touches it (its unkey would cut the first
// one's transmission), and takes it once it is free.
TEST(RigKeyer, ARigInUseIsLeftToItsOwner) {
  Rigctld rig;
  ASSERT_TRUE(rig.started());
  auto first = keyer_at(rig.port());
  first->key(0, true);
  ASSERT_TRUE(eventually([&] { return rig.ptt() == 1; }));
  // The same rigctld, named the other way, and by its name.
  auto second =
      pc::host::hamlib_keyer(setting_of("hamlib:2:localhost:" + std::to_string(rig.port())));
  second->key(0, true);
  second->key(0, false);
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(rig.ptt(), 1) << "the second keyer unkeyed the first one's transmission";
  first.reset();
  ASSERT_EQ(rig.ptt(), 0);
  second->key(0, true);
  EXPECT_TRUE(eventually([&] { return rig.ptt() == 1; }, 5s)) << "the rig, free, is not taken";
  second.reset();
  EXPECT_EQ(rig.ptt(), 0);
}

}  // namespace
