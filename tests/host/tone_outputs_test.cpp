// The host's tone outputs: the sine and its timeline, the WAV recording and its header on
// every way out, the choice from the environment, the PC speaker's events, the sound card's
// failure and its feeding thread, and the proof that the keying is RTTY another decoder reads.
#include <fcntl.h>
#include <linux/input.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "wav/wav_tones.h"
#include "platform/host/audio/tone_outputs.h"
#include "platform/host/process/environment.h"
#include "support/temp_directory.h"

namespace {

using pc::host::ToneRenderer;
using pc::host::ToneSetting;

constexpr unsigned space_hz = 2125;  // bit 1, and the resting tone
constexpr unsigned mark_hz = 2295;   // bit 0
// At 48000 samples a second; turns the analyser's milliseconds into sample numbers.
constexpr double samples_per_ms = 48.0;

// A change of tone at a moment in microseconds. It holds until the next entry, and 0 Hz means
// silence.
struct Tone {
  unsigned hz;
  std::uint64_t at_us;
};

// What the AFSK sender makes of 5-bit codes: frame (code << 1) | 0xC0 read from bit 0, a rest
// of the space tone before and after, then silence.
std::vector<Tone> keying(const std::vector<int>& codes, unsigned element_ms, std::uint64_t start_us,
                         unsigned rest_ms = 100) {
  std::vector<Tone> tones{{space_hz, start_us}};
  std::uint64_t at = start_us + rest_ms * 1000;
  for (int code : codes) {
    // Code 10 gives 20 | 0xC0 = 0xD4, read from bit 0 as 0 0 1 0 1 0 1 1: a start element of 0,
    // the five code bits lowest first, then two stop elements of 1.
    int frame = (code << 1) | 0xC0;
    for (int bit = 0; bit < 8; ++bit) {
      // Each element gets an entry even if the tone stays the same, as the outputs must cope with
      // repeated tones; audible() sorts those out for the comparison.
      tones.push_back({(frame >> bit) & 1 ? space_hz : mark_hz, at});
      at += element_ms * 1000;
    }
  }
  // The stop elements are the space tone already, so the rest after the last character needs no
  // entry of its own, only a later silence.
  tones.push_back({0, at + rest_ms * 1000});
  return tones;
}

// The changes a listener hears: a tone repeated is no change.
std::vector<Tone> audible(const std::vector<Tone>& tones) {
  std::vector<Tone> heard;
  // Starts as silence, so a silence at the head of the list counts as no change. Code 31 after a
  // rest is eight entries but two changes: to mark for the start element, and back to space.
  unsigned sounding = 0;
  for (const Tone& tone : tones) {
    if (tone.hz != sounding) heard.push_back(tone);
    sounding = tone.hz;
  }
  return heard;
}

// By the table in ita2_letters: two letter shifts, RYRY, a space, THE, code 0, carriage return and
// line feed. RY alternates the code bits, which gives many changes to measure.
const std::vector<int> sample_codes{31, 31, 10, 21, 10, 21, 4, 16, 20, 1, 0, 8, 2};

// A file that cannot be opened reads as no bytes, so callers check the size before they index.
std::vector<std::uint8_t> file_bytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The top byte is widened to unsigned before its shift, because a byte of 0x80 or more moved up 24
// places would not fit an int. The caller sees to it that four bytes are there.
std::uint32_t le32_at(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | std::uint32_t(bytes[at + 3]) << 24;
}

class ToneFiles : public ::testing::Test {
 protected:
  std::string path(const char* name) const { return directory_.path(name); }

  // Records the tones and reads the recording back.
  wav_tones::Recording record(const std::vector<Tone>& tones, double level = 0.5) {
    std::string file = path("record.wav");
    std::string reason;
    auto output = pc::host::open_wav_output(file, level, reason);
    EXPECT_TRUE(output) << reason;
    // The failure is noted already; the empty recording lets the caller's own checks go on without
    // a null output.
    if (!output) return {};
    for (const Tone& tone : tones) output->set_tone(tone.hz, tone.at_us);
    // Must come before the reading: it completes the file, and nothing but the file is looked at
    // from here on.
    output->finish();
    wav_tones::Recording recording;
    std::string error;
    EXPECT_TRUE(wav_tones::read_wav(file, recording, error)) << error;
    return recording;
  }

  test::TempDirectory directory_{"tone_outputs"};
};

// Every heard change must come out at the sample of its moment, found to a small fraction of
// a sample by the analyser.
void expect_changes_on_their_samples(const wav_tones::Recording& recording,
                                     const std::vector<Tone>& tones, std::uint64_t first_us,
                                     std::int64_t offset_samples = 0) {
  // The analyser finds only changes of tone, so the repeated entries have to go before the two
  // lists can be matched one to one.
  auto heard = audible(tones);
  auto found = wav_tones::find_transitions(recording, mark_hz, space_hz);
  ASSERT_EQ(found.size(), heard.size());
  for (std::size_t i = 0; i < heard.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(found[i].to_hz, heard[i].hz);
    // A transition that is no element boundary is checked for its tone only, not for its place.
    if (!found[i].element_boundary()) continue;
    double expected =
        double(pc::host::samples_for_us(std::int64_t(heard[i].at_us - first_us)) + offset_samples);
    // The expected place is a whole sample: 22,000 us after first_us is sample 1056, plus the
    // offset for a recording whose burst starts later. The tolerance of 0.05 sample is about one
    // microsecond.
    EXPECT_NEAR(found[i].at_ms * samples_per_ms, expected, 0.05);
  }
}

// ---- the sine ----------------------------------------------------------------------------------

TEST(ToneRenderer, NeverStepsFasterThanTheSineItself) {
  const double level = 0.8;
  ToneRenderer renderer(level);
  std::vector<std::int16_t> samples;
  // Appends to one continuous run of samples, so the step from the last sample of one tone to the
  // first of the next is checked as well.
  auto play = [&](unsigned hz, std::size_t count) {
    renderer.change(hz);
    std::size_t at = samples.size();
    samples.resize(at + count);
    renderer.render(samples.data() + at, count);
  };
  // Changes land at every phase: lengths that are no whole number of periods.
  for (int round = 0; round < 20; ++round) {
    // 37 samples at 2125 Hz are about 1.64 periods, and the lengths grow each round, so the
    // changes fall at ever different points of the wave.
    play(2125, 37 + round);
    play(2975, 53 + 3 * round);
    play(2295, 29 + 7 * round);
  }
  play(0, 500);
  play(2550, 300);
  play(0, 50);
  play(2125, 400);  // back before the fade had ended
  play(0, 200);
  double amplitude = level * 32767;
  // Neighbouring samples of a sine with amplitude A differ by at most 2A sin(pi f / rate). For
  // 2975 Hz, the highest tone played here, and level 0.8 that is about 10,144; the 1 allows for
  // both samples being rounded. A jump in phase or a hard cut at a change would exceed it.
  double steepest = 2 * amplitude * std::sin(std::numbers::pi * 2975 / 48000.0) + 1;
  for (std::size_t n = 1; n < samples.size(); ++n) {
    // Fatal, so a fault shows once at its first sample and not thousands of times.
    ASSERT_LE(std::abs(samples[n] - samples[n - 1]), steepest) << "at sample " << n;
  }
  EXPECT_NE(samples.front(), 0) << "a burst shows in its first sample";
  // The closing 200 samples of silence have to be long enough for the fade to reach zero.
  EXPECT_EQ(samples.back(), 0);
}

// One microsecond is 0.048 sample: 10 us is 0.48 and goes to 0, 11 us is 0.528 and goes to 1.
// Negative moments mirror this, so -11 gives -1, where cutting off the fraction would give 0.
TEST(ToneRenderer, SamplesForMomentsRoundToTheNearest) {
  struct Case {
    std::int64_t us;
    std::int64_t sample;
  } cases[] = {{0, 0},         {10, 0},       {11, 1},   {21, 1},
               {22'000, 1056}, {13'000, 624}, {-11, -1}, {-10, 0}};
  for (const Case& c : cases) EXPECT_EQ(pc::host::samples_for_us(c.us), c.sample) << c.us;
}

// ---- the WAV recording -------------------------------------------------------------------------

class ToneWavElements : public ToneFiles, public ::testing::WithParamInterface<unsigned> {};

TEST_P(ToneWavElements, EveryChangeFallsOnItsSample) {
  // A large, uneven start: places in the file have to be counted from the first tone and not from
  // the clock's zero.
  const std::uint64_t start = 987'654'321;
  // The rests last five elements, so the whole burst lies on one grid of elements, as
  // place_on_grid is told below.
  auto tones = keying(sample_codes, GetParam(), start, 5 * GetParam());
  auto recording = record(tones);
  expect_changes_on_their_samples(recording, tones, start);

  auto placed = wav_tones::place_on_grid(wav_tones::find_transitions(recording, mark_hz, space_hz),
                                         GetParam(), wav_tones::Origin::burst);
  auto summary = wav_tones::summarise(placed);
  // Makes sure that the worst deviation below is drawn from a good number of boundaries and not
  // from a handful.
  EXPECT_GT(summary.boundaries, 30);
  // 0.002 ms is just under a tenth of a sample.
  EXPECT_LT(summary.worst_deviation_ms, 0.002);
}

// Element lengths in milliseconds, the same four that the minimodem test decodes.
INSTANTIATE_TEST_SUITE_P(ToneWav, ToneWavElements, ::testing::Values(22u, 20u, 18u, 13u));

TEST_F(ToneFiles, ToneWavStartsAtTheFirstToneAndKeepsSilencesBetween) {
  const std::uint64_t start = 5'000'000;
  // Moments between two samples go to the nearer one.
  std::vector<Tone> tones{
      {0, start - 300'000},  // before the first tone: not recorded
      {space_hz, start},
      {mark_hz, start + 20'011},   // sample 960.528
      {space_hz, start + 40'010},  // sample 1920.48
      {0, start + 50'000},
      {mark_hz, start + 150'000},
      {0, start + 200'000},
  };
  auto recording = record(tones);
  ASSERT_EQ(recording.rate, 48000u);
  // The last stop fades out over the ramp after its moment.
  EXPECT_EQ(recording.samples.size(), 200u * 48 + ToneRenderer::ramp_samples);
  EXPECT_NE(recording.samples[0], 0);
  // From sample 2400 plus the ramp up to sample 7200 the silence must be exact zeros, and it must
  // keep its full length so that the next tone starts on time.
  for (std::size_t n = 50 * 48 + ToneRenderer::ramp_samples; n < 150 * 48; ++n) {
    ASSERT_EQ(recording.samples[n], 0) << n;
  }
  EXPECT_NE(recording.samples[150 * 48], 0);
  auto found = wav_tones::find_transitions(recording, mark_hz, space_hz);
  // Start, two changes, stop, second start, second stop; the silence before the first tone is not
  // among them.
  ASSERT_EQ(found.size(), 6u);
  EXPECT_DOUBLE_EQ(found[0].at_ms, 0.0);
  // The change at sample 960.528 goes up to 961, the one at 1920.48 down to 1920.
  EXPECT_NEAR(found[1].at_ms * samples_per_ms, 961, 0.05);
  EXPECT_NEAR(found[2].at_ms * samples_per_ms, 1920, 0.05);
  EXPECT_DOUBLE_EQ(found[4].at_ms, 150.0);
}

TEST_F(ToneFiles, ToneWavLevelFollowsTheSetting) {
  // A number from 0 to 1 is taken as it is. One outside that range, one with text after it, a word
  // or "nan" gives the default of 0.5.
  struct Case {
    const char* setting;
    double level;
  } cases[] = {{nullptr, 0.5}, {"", 0.5},     {"0.25", 0.25}, {"1", 1.0},    {"0", 0.0},
               {"1.5", 0.5},   {"-0.1", 0.5}, {"loud", 0.5},  {"0.3x", 0.5}, {"nan", 0.5}};
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(pc::host::audio_level(c.setting), c.level)
        << (c.setting ? c.setting : "unset");
  }
  for (double level : {0.25, 0.5, 1.0}) {
    // 1000 Hz is 48 samples a period, so the crest can fall on a sample and the measured peak
    // comes close to the full amplitude.
    auto recording = record({{1000, 0}, {0, 100'000}}, level);
    int peak = 0;
    // Widened to int first, where the size of the lowest 16-bit value, 32768, fits.
    for (std::int16_t sample : recording.samples) peak = std::max(peak, std::abs(int(sample)));
    EXPECT_NEAR(peak, level * 32767, 2) << level;
  }
}

TEST_F(ToneFiles, ToneWavHeaderIsRightOnEveryWayOut) {
  // Checks the 44-byte header against the file: the RIFF size at byte 4 is the data size at byte
  // 40 plus the 36 header bytes between them. The data size may lag behind what has been written
  // but must never claim more than the file holds. The fatal check leaves only this lambda.
  auto header_matches_file = [](const std::string& file, std::uint32_t at_least) {
    auto bytes = file_bytes(file);
    ASSERT_GE(bytes.size(), 44u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
    EXPECT_EQ(le32_at(bytes, 4), le32_at(bytes, 40) + 36);
    EXPECT_LE(le32_at(bytes, 40), bytes.size() - 44);
    EXPECT_GE(le32_at(bytes, 40), at_least);
    wav_tones::Recording recording;
    std::string error;
    EXPECT_TRUE(wav_tones::read_wav(file, recording, error)) << error;
    EXPECT_EQ(recording.rate, 48000u);
  };
  std::string reason;
  std::string killed = path("killed.wav");
  auto output = pc::host::open_wav_output(killed, 0.5, reason);
  ASSERT_TRUE(output) << reason;
  header_matches_file(killed, 0);  // valid before the first tone
  // 2.4 s of keying and no end: a program killed outright leaves this much described.
  for (const Tone& tone :
       keying({31, 10, 21, 10, 21, 10, 21, 10, 21, 10, 21, 10, 21}, 22, 0, 100)) {
    // The closing silence is held back, so the output cannot know that the keying is over.
    if (tone.hz != 0) output->set_tone(tone.hz, tone.at_us);
  }
  // A second is 96,000 bytes, 48,000 samples of two bytes. At least two of the roughly 2.4 seconds
  // must be described although nobody has called finish().
  header_matches_file(killed, 2 * 96'000);

  pc::host::tone_outputs_emergency_stop();
  auto bytes = file_bytes(killed);
  // Exact equality here, where the running header only had to stay at or below the file's size.
  EXPECT_EQ(le32_at(bytes, 40), bytes.size() - 44) << "the emergency stop describes it all";

  output->finish();
  // Read again, as finish() may write more samples; the header has to match the new size too.
  bytes = file_bytes(killed);
  EXPECT_EQ(le32_at(bytes, 40), bytes.size() - 44);
  header_matches_file(killed, std::uint32_t(bytes.size() - 44));
}

// ---- choosing the output -----------------------------------------------------------------------

struct SettingCase {
  const char* name;
  const char* value;
  ToneSetting::Kind kind;
  const char* argument;
  const char* notice;  // a part of it; "" for none
};

// googletest calls this to show a case; without it a failure would print the struct's raw bytes.
void PrintTo(const SettingCase& c, std::ostream* out) { *out << c.name; }

class ToneSelection : public ::testing::TestWithParam<SettingCase> {};

TEST_P(ToneSelection, ReadsTheSetting) {
  const SettingCase& c = GetParam();
  ToneSetting setting = pc::host::parse_tone_setting(c.value);
  EXPECT_EQ(setting.kind, c.kind);
  EXPECT_EQ(setting.argument, c.argument);
  if (*c.notice == '\0') {
    EXPECT_EQ(setting.notice, "");
  } else {
    EXPECT_NE(setting.notice.find(c.notice), std::string::npos) << setting.notice;
  }
}

using Kind = ToneSetting::Kind;
INSTANTIATE_TEST_SUITE_P(
    Tone, ToneSelection,
    ::testing::Values(
        // Unset, ALSA's default device: no card need be listed for it to play.
        SettingCase{"Unset", nullptr, Kind::alsa, "", ""},
        SettingCase{"Empty", "", Kind::alsa, "", ""},
        SettingCase{"None", "none", Kind::none, "", ""},
        SettingCase{"Alsa", "alsa", Kind::alsa, "", ""},
        SettingCase{"AlsaDevice", "alsa:hw:1,0", Kind::alsa, "hw:1,0", ""},
        SettingCase{"PcSpeaker", "pcspkr", Kind::pcspkr, "", ""},
        SettingCase{"PcSpeakerDevice", "pcspkr:/dev/input/event3", Kind::pcspkr,
                    "/dev/input/event3", ""},
        SettingCase{"WavFile", "wav:/tmp/a:b.wav", Kind::wav, "/tmp/a:b.wav", ""},
        SettingCase{"WavWithoutColon", "wav", Kind::none, "",
                    "MORVANTI_AUDIO=wav: a recording needs a file"},
        SettingCase{"WavWithoutFile", "wav:", Kind::none, "", "needs a file name"},
        SettingCase{"AlsaPrefixOnly", "alsamixer", Kind::none, "",
                    "MORVANTI_AUDIO=alsamixer: not alsa"},
        SettingCase{"Nonsense", "beep", Kind::none, "", "AFSK tones are not played"}),
    [](const ::testing::TestParamInfo<SettingCase>& info) { return info.param.name; });

TEST_F(ToneFiles, ToneSelectionFallsBackToSilenceWithTheReason) {
  struct Case {
    const char* value;
    std::vector<const char*> notice_parts;
  } cases[] = {
      {"wav:/nonexistent-dir/x.wav",
       {"MORVANTI_AUDIO=wav:/nonexistent-dir/x.wav: cannot create the file", "No such file"}},
      {"alsa:no-such-device", {"MORVANTI_AUDIO=alsa:no-such-device: cannot open ALSA device"}},
      {"pcspkr:/nonexistent-dir/event9", {"cannot open /nonexistent-dir/event9"}},
  };
  for (const Case& c : cases) {
    std::string notice;
    auto output = pc::host::open_tone_output(pc::host::parse_tone_setting(c.value), c.value,
                                             0.5, notice);
    ASSERT_TRUE(output);
    output->set_tone(2125, 0);  // plays nothing, and does not fail
    output->finish();
    for (const char* part : c.notice_parts) {
      EXPECT_NE(notice.find(part), std::string::npos) << notice;
    }
    EXPECT_NE(notice.find("AFSK tones are not played"), std::string::npos) << notice;
    EXPECT_LT(notice.size(), 200u) << "a notice fits the machine's notice line";
  }
}

TEST_F(ToneFiles, ToneSelectionFromTheEnvironmentRecords) {
  std::string file = path("env.wav");
  std::string value = "wav:" + file;
  setenv("MORVANTI_AUDIO", value.c_str(), 1);
  setenv("MORVANTI_AUDIO_LEVEL", "0.25", 1);
  std::string notice;
  pc::ToneOutput* output = pc::host::open_tone_output(notice);
  ASSERT_NE(output, nullptr);
  EXPECT_EQ(notice, "");
  // The pointer is shared and not the test's to delete; a second call hands out the same output
  // and does not open the file anew.
  EXPECT_EQ(pc::host::open_tone_output(notice), output) << "one speaker for the program";
  output->set_tone(1000, 0);
  output->set_tone(0, 50'000);
  output->finish();
  wav_tones::Recording recording;
  std::string error;
  ASSERT_TRUE(wav_tones::read_wav(file, recording, error)) << error;
  int peak = 0;
  for (std::int16_t sample : recording.samples) peak = std::max(peak, std::abs(int(sample)));
  // A peak near 8192 shows that the level came from the environment, as the default would give
  // twice that.
  EXPECT_NEAR(peak, 0.25 * 32767, 2);
  unsetenv("MORVANTI_AUDIO");
  unsetenv("MORVANTI_AUDIO_LEVEL");
}

TEST(ToneSelection, HelpNamesEverySetting) {
  std::string help = pc::host::environment_help();
  for (const char* part : {"  MORVANTI_AUDIO  ", "alsa[:DEVICE]", "pcspkr[:EVENT-DEVICE]",
                           "wav:FILE", "none", "default alsa (device default",
                           "  MORVANTI_AUDIO_LEVEL  ", "    default 0.5\n"}) {
    EXPECT_NE(help.find(part), std::string::npos) << part;
  }
}

// ---- the PC speaker ----------------------------------------------------------------------------

std::vector<input_event> events_in(const std::vector<std::uint8_t>& bytes) {
  // The division drops an incomplete event at the end. The bytes are copied because a byte buffer
  // need not be aligned for the struct.
  std::vector<input_event> events(bytes.size() / sizeof(input_event));
  std::memcpy(events.data(), bytes.data(), events.size() * sizeof(input_event));
  return events;
}

void expect_tones(const std::vector<input_event>& events, const std::vector<int>& hz) {
  ASSERT_EQ(events.size(), hz.size());
  for (std::size_t i = 0; i < hz.size(); ++i) {
    // The kernel's form of a beeper command: a sound event with code SND_TONE whose value is the
    // frequency in hertz, 0 for off.
    EXPECT_EQ(events[i].type, EV_SND);
    EXPECT_EQ(events[i].code, SND_TONE);
    EXPECT_EQ(events[i].value, hz[i]);
  }
}

TEST_F(ToneFiles, TonePcSpeakerWritesToneEvents) {
  std::string file = path("event-file");
  { std::ofstream create(file); }
  std::string reason;
  // A plain file takes the events as a device would and keeps them for reading back.
  auto speaker = pc::host::open_pc_speaker(file, reason);
  ASSERT_TRUE(speaker) << reason;
  speaker->set_tone(2125, 100);
  speaker->set_tone(2295, 200);
  speaker->set_tone(0, 300);
  speaker->finish();  // silences once more on the way out
  expect_tones(events_in(file_bytes(file)), {2125, 2295, 0, 0});
}

TEST_F(ToneFiles, TonePcSpeakerOnAFifoStopsInAnEmergencyAndWhenItsReaderGoes) {
  std::string fifo = path("speaker-fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string reason;
  // A FIFO without a reader makes a blocking open for writing wait for one, so the output has to
  // open without blocking to come back with a reason.
  EXPECT_FALSE(pc::host::open_pc_speaker(fifo, reason)) << "nobody listens yet";
  EXPECT_NE(reason.find("cannot open " + fifo), std::string::npos) << reason;

  // Non-blocking, so this end opens although no writer is there yet.
  int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  auto speaker = pc::host::open_pc_speaker(fifo, reason);
  ASSERT_TRUE(speaker) << reason;
  speaker->set_tone(1000, 0);
  // Called with the tone still sounding; it must write the 0 Hz event itself, without finish().
  pc::host::tone_outputs_emergency_stop();
  // Room for four events where two are expected, so a surplus one would show in the count.
  std::vector<std::uint8_t> bytes(4 * sizeof(input_event));
  ssize_t got = read(reader, bytes.data(), bytes.size());
  ASSERT_GT(got, 0);
  bytes.resize(std::size_t(got));
  expect_tones(events_in(bytes), {1000, 0});

  // The device going away silences the output for good; the program goes on.
  close(reader);
  // Writing to a FIFO whose reader has gone raises SIGPIPE, which by default would end the test
  // program before the output could see the error.
  signal(SIGPIPE, SIG_IGN);
  speaker->set_tone(2125, 1000);
  speaker->set_tone(2295, 2000);
  speaker->finish();
}

// ---- the sound card ----------------------------------------------------------------------------

TEST(ToneAlsa, AMissingDeviceIsAReasonNotACrash) {
  std::string reason;
  EXPECT_FALSE(pc::host::open_alsa_output("hw:97,0", 0.5, reason));
  EXPECT_NE(reason.find("cannot open ALSA device hw:97,0"), std::string::npos) << reason;
}

// On Linux steady_clock reads this same clock, which is why play_through_alsa can build a
// steady_clock time from these microseconds.
std::uint64_t monotonic_now_us() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::uint64_t(now.tv_sec) * 1'000'000 + std::uint64_t(now.tv_nsec) / 1000;
}

// Plays the tones through ALSA's file device, which keeps what it is given, so the feeding
// thread's timeline can be read back. Each call is made at call_us(i, moment).
template <typename CallTime>
wav_tones::Recording play_through_alsa(const std::string& raw, const std::vector<Tone>& tones,
                                       CallTime call_us, std::string& reason) {
  auto output = pc::host::open_alsa_output("file:'" + raw + "',raw", 0.5, reason);
  // The empty recording has a rate of 0, by which the callers know to skip.
  if (!output) return {};
  for (std::size_t i = 0; i < tones.size(); ++i) {
    // The call is made at its own time, which may lie before or after the moment it carries in
    // at_us. A time already past returns at once, so overdue calls follow each other directly.
    std::this_thread::sleep_until(std::chrono::steady_clock::time_point(
        std::chrono::microseconds(call_us(i, tones[i].at_us))));
    output->set_tone(tones[i].hz, tones[i].at_us);
  }
  output->finish();
  // The output is finished and destroyed before the file is read, so that all its samples are in
  // it.
  output.reset();
  // The raw file has no header, so the rate is filled in by hand.
  wav_tones::Recording recording{48000, {}};
  auto bytes = file_bytes(raw);
  recording.samples.resize(bytes.size() / 2);
  std::memcpy(recording.samples.data(), bytes.data(), recording.samples.size() * 2);
  return recording;
}

TEST_F(ToneFiles, ToneAlsaPlacesChangesByTheirMomentsNotTheirCalls) {
  // A little ahead of now, which leaves time to open the output before the first tone is due.
  const std::uint64_t start = monotonic_now_us() + 20'000;
  auto tones = keying({31, 10, 21, 4, 16, 20, 1}, 13, start, 40);
  // Each call comes late by a varying few milliseconds, as a busy program's would.
  auto late_by_a_few_ms = [](std::size_t i, std::uint64_t at) { return at + (i * 7 % 23) * 1000; };
  std::string reason;
  // The lateness runs 0, 7, 14, 21, 5 ms and so on up to 22 ms, more than the 13 ms of an element.
  // An output that went by the time of the call would misplace nearly every change.
  auto recording = play_through_alsa(path("alsa.raw"), tones, late_by_a_few_ms, reason);
  if (recording.rate == 0) GTEST_SKIP() << "no ALSA file device here: " << reason;
  auto found = wav_tones::find_transitions(recording, mark_hz, space_hz);
  ASSERT_FALSE(found.empty());
  // Whatever latency the burst got, every change keeps its place after the burst's start.
  std::int64_t burst_start = std::llround(found[0].at_ms * samples_per_ms);
  // The burst's own first sample serves as offset, so the checks hold from there and not from the
  // file's beginning.
  expect_changes_on_their_samples(recording, tones, start, burst_start);
}

TEST_F(ToneFiles, ToneAlsaTakesAStalledProgramsChangesInOrderAndKeepsTheirLengths) {
  const std::uint64_t start = monotonic_now_us() + 20'000;
  auto tones = keying({31, 10, 21, 4, 16, 20, 1}, 13, start, 40);
  // The program stands still for 150 ms in the middle of a character, then catches up. Its
  // other calls come 40 ms ahead of their moments, so that a machine too busy to wake this
  // thread on time does not stretch another element than the stalled one.
  const std::uint64_t stall_from = tones[20].at_us;
  // tones[20] is bit 3 of the third character: entry 0 is the rest, and each character takes
  // eight. Code 21 goes from 0 to 1 there, so the stall delays a change that can be heard.
  const std::uint64_t stall_end = stall_from + 150'000;
  auto stalled = [&](std::size_t, std::uint64_t at) {
    const std::uint64_t ahead = at - 40'000;
    // Calls that fall due during the stall wait for its end. With 40 ms of lead these are the
    // changes with moments up to 190 ms after stall_from, and they all arrive in one rush.
    return at >= stall_from ? std::max(ahead, stall_end) : ahead;
  };
  std::string reason;
  auto recording = play_through_alsa(path("alsa.raw"), tones, stalled, reason);
  if (recording.rate == 0) GTEST_SKIP() << "no ALSA file device here: " << reason;

  auto heard = audible(tones);
  auto found = wav_tones::find_transitions(recording, mark_hz, space_hz);
  // No change may be lost or merged with another in the rush; the pairing by index below depends
  // on it.
  ASSERT_EQ(found.size(), heard.size());
  // The element the program was late to end is stretched. On a machine too busy to let this
  // thread make its catching-up calls at once, the next ones may be too; every other element
  // keeps its length.
  std::size_t late = 0;
  while (late < heard.size() && heard[late].at_us < stall_from) ++late;
  std::vector<std::size_t> stretched;
  // Leaves out the opening rest, which change 1 ends, and the closing one, which the last change
  // ends; only lengths inside the keying are compared.
  for (std::size_t i = 2; i + 1 < heard.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(found[i].to_hz, heard[i].hz);
    double length = (found[i].at_ms - found[i - 1].at_ms) * samples_per_ms;
    double expected = double(heard[i].at_us - heard[i - 1].at_us) * samples_per_ms / 1000;
    // More than one sample too long counts as stretched. An element that came out too short goes
    // to the other branch and fails there, since catching up must not squeeze any. One element of
    // 13 ms is 624 samples.
    if (length > expected + 1) {
      stretched.push_back(i);
    } else {
      EXPECT_NEAR(length, expected, 0.05);
    }
  }
  ASSERT_FALSE(stretched.empty());
  EXPECT_EQ(stretched.front(), late);
  // The indexes must follow each other without a gap: 7, 8, 9 gives 9 - 7 + 1 = 3, the number of
  // entries.
  EXPECT_EQ(stretched.back() - stretched.front() + 1, stretched.size()) << "one run at the stall";
}

// ---- a real decoder ----------------------------------------------------------------------------

std::vector<int> ita2_letters(const std::string& text) {
  // Letters case by code: index is the 5-bit code.
  static const std::string letters = std::string("\0E\nA SIU\rDRJNFCKTZLWHYPQOBG\x1bMXV\x1f", 32);
  std::vector<int> codes;
  // The place in the table is the code: R is 10, Y is 21. The text may hold only characters from
  // the table, as another would give no valid code.
  for (char c : text) codes.push_back(int(letters.find(c)));
  return codes;
}

std::string decode_with_minimodem(const std::string& file, unsigned mark, const char* mode) {
  // minimodem calls the tone of a 1 bit mark and that of a 0 bit space, the reverse of the names
  // here. So 2125 goes to -M, and this function's mark goes to -S.
  std::string command = "minimodem --rx -q -f '" + file + "' -M 2125 -S " + std::to_string(mark) +
                        " --stopbits 2 " + mode + " 2>/dev/null";
  FILE* decoder = popen(command.c_str(), "r");
  if (decoder == nullptr) return "(minimodem did not start)";
  std::string decoded;
  char buffer[256];
  // Reads until the decoder closes its output; the text can come in several pieces.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, decoder)) > 0;) {
    decoded.append(buffer, n);
  }
  pclose(decoder);
  return decoded;
}

// Each speed and shift, read by minimodem with its element length as the rate.
TEST_F(ToneFiles, ToneMinimodemReadsTheRecordedKeying) {
  // The shell gives 0 only when it finds the program.
  if (std::system("command -v minimodem >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "minimodem is not installed";
  }
  struct Case {
    // The rate in mode is 1000 divided by this: 20 ms is 50 baud, 18 ms is 55.56, 13 ms is 76.92,
    // and 22 ms is the 45.45 of "rtty".
    unsigned element_ms;
    unsigned mark;
    const char* mode;
  } cases[] = {{22, 2295, "rtty"},
               {20, 2295, "--baudot 50"},
               {18, 2550, "--baudot 55.56"},
               {13, 2975, "--baudot 76.92"}};
  const std::string text = "RYRY THE QUICK BROWN FOX";
  // Four letter shifts ahead of the text give the decoder characters to settle on and put it in
  // letters case.
  std::vector<int> codes{31, 31, 31, 31};
  for (int code : ita2_letters(text)) codes.push_back(code);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    std::string file = path("fox.wav");
    std::string reason;
    auto output = pc::host::open_wav_output(file, 0.5, reason);
    ASSERT_TRUE(output) << reason;
    for (Tone tone : keying(codes, c.element_ms, 1'000'000, 300)) {
      // keying() knows only the 2295 Hz mark, so that tone is replaced by the case's own; the
      // space tone and the silence pass unchanged.
      output->set_tone(tone.hz == mark_hz ? c.mark : tone.hz, tone.at_us);
    }
    output->finish();
    std::string decoded = decode_with_minimodem(file, c.mark, c.mode);
    // A search and not a comparison, since the decoder may put other characters around the text.
    EXPECT_NE(decoded.find(text), std::string::npos) << "minimodem read: " << decoded;
  }
}

}  // namespace
