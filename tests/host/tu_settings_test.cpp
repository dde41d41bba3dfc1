// The software terminal unit's settings: which port settings name a unit rather than a serial
// device, and the unit's switches from the environment, a bad value keeping its default and
// being reported.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "platform/host/unit/tu_line.h"

namespace {

using pc::host::TuDevice;
using pc::host::TuSettings;

// A refused setting's row gives only the setting and false; the members after `unit` are compared
// only for a setting that is accepted.
struct DeviceCase {
  const char* setting;
  bool unit;
  TuDevice::Kind kind = TuDevice::Kind::sound_card;
  const char* device = "";
  const char* input = "";
  const char* output = "";
};

constexpr auto card = TuDevice::Kind::sound_card;
constexpr auto wav = TuDevice::Kind::wav;

TEST(TuSettings, PortSettingNamesAUnitOrNot) {
  // The word before the first colon must match in full and in lower case, and "soundcard" may
  // stand without a colon. What follows that colon is kept whole for a sound card, so
  // "soundcard:hw:1,0" gives "hw:1,0" with its own colon and comma. For "wav:" a comma parts the
  // input from the output; the output may be empty but the input may not, hence "wav:,b.wav" is
  // refused.
  const DeviceCase cases[] = {
      {"soundcard", true, card, "", "", ""},
      {"soundcard:", true, card, "", "", ""},
      {"soundcard:hw:1,0", true, card, "hw:1,0", "", ""},
      {"soundcard:plughw:CARD=USB,DEV=0", true, card, "plughw:CARD=USB,DEV=0", "", ""},
      {"wav:a.wav", true, wav, "", "a.wav", ""},
      {"wav:a.wav,b.wav", true, wav, "", "a.wav", "b.wav"},
      {"wav:/tmp/in.wav,", true, wav, "", "/tmp/in.wav", ""},
      {"wav:", false},
      {"wav:,b.wav", false},
      {"soundcards", false},
      {"Soundcard", false},
      {"WAV:a.wav", false},
      {"/dev/ttyUSB0", false},
      {"/dev/pts/3", false},
      {"", false},
  };
  for (const DeviceCase& c : cases) {
    TuDevice device;
    // Stale text makes the rows that expect an empty device, such as "soundcard" and "wav:a.wav",
    // fail unless the parser clears the member on success.
    device.device = "left over";
    ASSERT_EQ(pc::host::parse_tu_device(c.setting, device), c.unit) << c.setting;
    if (!c.unit) continue;
    EXPECT_EQ(device.kind, c.kind) << c.setting;
    EXPECT_EQ(device.device, c.device) << c.setting;
    EXPECT_EQ(device.input, c.input) << c.setting;
    EXPECT_EQ(device.output, c.output) << c.setting;
  }
  // A null setting gets the same answer as the empty string in the table: it names no unit.
  TuDevice device;
  EXPECT_FALSE(pc::host::parse_tu_device(nullptr, device));
}

// clear() unsets exactly these names. A variable that a test here sets directly must be in the
// list, or it stays set for the tests that run after it in the same process.
const char* const variables[] = {"MORVANTI_TU_MARK", "MORVANTI_TU_SHIFT",    "MORVANTI_TU_REVERSE",
                                 "MORVANTI_TU_AFC",  "MORVANTI_TU_FAST",     "MORVANTI_AUDIO_LEVEL"};

// Every test starts and ends with none of the unit's variables set, whatever the shell has.
class TuEnvironment : public ::testing::Test {
 protected:
  void SetUp() override { clear(); }
  // Runs after a failed assertion too, so variables set directly by a test don't outlive it.
  void TearDown() override { clear(); }
  static void clear() {
    for (const char* name : variables) unsetenv(name);
  }
  // Sets one variable just for the reading and unsets it before returning, so a loop's next case
  // starts from the defaults again. Reports are left in `problems`, which the callers create empty
  // for each case.
  static TuSettings settings_with(const char* name, const char* value, std::string& problems) {
    setenv(name, value, 1);
    TuSettings settings = pc::host::tu_settings(problems);
    unsetenv(name);
    return settings;
  }
};

TEST_F(TuEnvironment, NothingSetGivesTheDefaults) {
  std::string problems;
  TuSettings settings = pc::host::tu_settings(problems);
  EXPECT_EQ(problems, "");
  EXPECT_EQ(settings.mark_hz, 2125);
  EXPECT_EQ(settings.shift_hz, 170);
  EXPECT_FALSE(settings.reverse);
  EXPECT_EQ(settings.afc_hz, 100);
  EXPECT_FALSE(settings.fast);
  EXPECT_EQ(settings.level, 0.5);
  // The space tone is the mark plus the shift when not reversed: 2125 + 170 = 2295.
  EXPECT_EQ(settings.tones().mark_hz, 2125);
  EXPECT_EQ(settings.tones().space_hz, 2295);
}

// The pointer to member lets one loop check whichever setting the row's variable feeds. In a
// reported row, `expected` is that setting's default.
struct NumberCase {
  const char* name;
  const char* value;
  double TuSettings::*field;
  double expected;
  bool reported;
};

TEST_F(TuEnvironment, NumbersInRangeAreTakenOthersKeepTheDefault) {
  // The mark's limits are themselves accepted: 300 and 3500 pass, 299.9 does not. The whole text
  // must be a number, so "2125Hz" is refused rather than read as 2125, and "nan" and "inf" are
  // refused too. An empty value counts as unset: the default, with no report.
  const NumberCase cases[] = {
      {"MORVANTI_TU_MARK", "1275", &TuSettings::mark_hz, 1275, false},
      {"MORVANTI_TU_MARK", "300", &TuSettings::mark_hz, 300, false},
      {"MORVANTI_TU_MARK", "3500", &TuSettings::mark_hz, 3500, false},
      {"MORVANTI_TU_MARK", "299.9", &TuSettings::mark_hz, 2125, true},
      {"MORVANTI_TU_MARK", "2125Hz", &TuSettings::mark_hz, 2125, true},
      {"MORVANTI_TU_MARK", "high", &TuSettings::mark_hz, 2125, true},
      {"MORVANTI_TU_MARK", "nan", &TuSettings::mark_hz, 2125, true},
      {"MORVANTI_TU_MARK", "", &TuSettings::mark_hz, 2125, false},
      {"MORVANTI_TU_SHIFT", "850", &TuSettings::shift_hz, 850, false},
      {"MORVANTI_TU_SHIFT", "22.5", &TuSettings::shift_hz, 22.5, false},
      {"MORVANTI_TU_SHIFT", "1001", &TuSettings::shift_hz, 170, true},
      {"MORVANTI_TU_SHIFT", "-170", &TuSettings::shift_hz, 170, true},
      {"MORVANTI_TU_AFC", "0", &TuSettings::afc_hz, 0, false},
      {"MORVANTI_TU_AFC", "100", &TuSettings::afc_hz, 100, false},
      {"MORVANTI_TU_AFC", "30", &TuSettings::afc_hz, 30, false},
      {"MORVANTI_TU_AFC", "inf", &TuSettings::afc_hz, 100, true},
      {"MORVANTI_TU_AFC", "-1", &TuSettings::afc_hz, 100, true},
      {"MORVANTI_AUDIO_LEVEL", "0.25", &TuSettings::level, 0.25, false},
      {"MORVANTI_AUDIO_LEVEL", "1", &TuSettings::level, 1, false},
  };
  for (const NumberCase& c : cases) {
    std::string problems;
    TuSettings settings = settings_with(c.name, c.value, problems);
    EXPECT_EQ(settings.*c.field, c.expected) << c.name << "=" << c.value;
    // Only a shift the setting gave holds against the terminal's.
    EXPECT_EQ(settings.shift_set, c.field == &TuSettings::shift_hz && !c.reported)
        << c.name << "=" << c.value;
    if (c.reported) {
      EXPECT_EQ(problems,
                std::string(c.name) + "=" + c.value + " is not understood; the default is kept.");
    } else {
      EXPECT_EQ(problems, "") << c.name << "=" << c.value;
    }
  }
}

TEST_F(TuEnvironment, AudioLevelOutOfRangeKeepsTheDefault) {
  // These lie just outside the range or are no number; the table above shows that 1 itself is
  // still taken. Only the kept default is checked here, not the report.
  for (const char* value : {"1.5", "-0.1", "half"}) {
    std::string problems;
    EXPECT_EQ(settings_with("MORVANTI_AUDIO_LEVEL", value, problems).level, 0.5) << value;
  }
}

struct SwitchCase {
  const char* value;
  bool on;
  bool reported;
};

TEST_F(TuEnvironment, SwitchesTakeTheUsualWordsInAnyCase) {
  // Numbers other than 0 and 1 are not switches: "2" is reported and leaves the switch off. An
  // empty value is off without a report.
  const SwitchCase cases[] = {
      {"1", true, false},     {"on", true, false},   {"YES", true, false}, {"True", true, false},
      {"0", false, false},    {"off", false, false}, {"No", false, false}, {"FALSE", false, false},
      {"", false, false},     {"2", false, true},    {"maybe", false, true},
  };
  for (const char* name : {"MORVANTI_TU_REVERSE", "MORVANTI_TU_FAST"}) {
    // The std::string makes this a comparison of the text, not of two pointers.
    bool TuSettings::*field = name == std::string("MORVANTI_TU_FAST") ? &TuSettings::fast
                                                                     : &TuSettings::reverse;
    for (const SwitchCase& c : cases) {
      std::string problems;
      TuSettings settings = settings_with(name, c.value, problems);
      EXPECT_EQ(settings.*field, c.on) << name << "=" << c.value;
      EXPECT_EQ(problems, c.reported ? std::string(name) + "=" + c.value +
                                           " is not understood; it stays off."
                                     : "")
          << name << "=" << c.value;
    }
  }
}

TEST_F(TuEnvironment, EveryBadValueIsReportedTheGoodOnesStillTaken) {
  setenv("MORVANTI_TU_MARK", "loud", 1);
  setenv("MORVANTI_TU_SHIFT", "425", 1);
  setenv("MORVANTI_TU_REVERSE", "sometimes", 1);
  setenv("MORVANTI_TU_AFC", "500", 1);
  // Text already there must survive: each report is appended after a space.
  std::string problems = "Earlier.";
  TuSettings settings = pc::host::tu_settings(problems);
  // The reports come in the order the settings are read, not set: AFC stands before reverse,
  // although it was set last. The good shift between them adds nothing.
  EXPECT_EQ(problems,
            "Earlier. MORVANTI_TU_MARK=loud is not understood; the default is kept."
            " MORVANTI_TU_AFC=500 is not understood; the default is kept."
            " MORVANTI_TU_REVERSE=sometimes is not understood; it stays off.");
  EXPECT_EQ(settings.mark_hz, 2125);
  EXPECT_EQ(settings.shift_hz, 425);
}

TEST_F(TuEnvironment, ReverseSwapsTheTones) {
  setenv("MORVANTI_TU_MARK", "1275", 1);
  setenv("MORVANTI_TU_SHIFT", "850", 1);
  std::string problems;
  for (const char* reverse : {"0", "1"}) {
    // Replaces the value of the pass before, while mark and shift stay set. Unreversed, the tones
    // are 1275 and 1275 + 850 = 2125; reversed, the mark takes the upper one.
    setenv("MORVANTI_TU_REVERSE", reverse, 1);
    pc::tu::FskTones tones = pc::host::tu_settings(problems).tones();
    bool reversed = reverse[0] == '1';
    EXPECT_EQ(tones.mark_hz, reversed ? 2125 : 1275) << reverse;
    EXPECT_EQ(tones.space_hz, reversed ? 1275 : 2125) << reverse;
  }
  // `problems` is shared by both passes, so this one check covers them both.
  EXPECT_EQ(problems, "");
}

}  // namespace
