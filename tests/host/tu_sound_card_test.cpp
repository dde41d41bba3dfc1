// The terminal unit's sound card, on ALSA devices made of its file and null plugins: what is
// captured reaches the caller mono and scaled, what is played reaches the file after the
// latency's silence, and the emergency stop ends the playing.
#include "platform/host/unit/tu_sound_card.h"
#include "support/temp_directory.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace {

using pc::host::TuSoundCard;

constexpr unsigned rate = 8000;
constexpr std::size_t latency_frames =
    std::size_t{rate} * pc::host::tu_playback_latency_us / 1'000'000;
constexpr std::size_t frames = std::size_t{rate} * pc::host::tu_period_us / 1'000'000;  // a period

struct Refusal {
  const char* name;
  const char* device;
  unsigned rate;
  const char* says;
};

void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.device; }

class TuSoundCardRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(TuSoundCardRefusal, NamesTheDeviceAndWhatFailed) {
  std::string problem;
  EXPECT_FALSE(TuSoundCard::open(GetParam().device, GetParam().rate, problem));
  EXPECT_NE(problem.find(std::string("ALSA device ") + GetParam().device), std::string::npos)
      << problem;
  EXPECT_NE(problem.find(GetParam().says), std::string::npos) << problem;
}

INSTANTIATE_TEST_SUITE_P(
    TuSoundCard, TuSoundCardRefusal,
    ::testing::Values(Refusal{"Missing", "hw:97,0", rate, "cannot be opened for capture ("},
                      Refusal{"NoRate", "null", 0,
                              "cannot capture 16-bit sound at 0 frames a second ("}),
    [](const auto& info) { return std::string(info.param.name); });

// A device that keeps what is played in a file and captures what another file holds; the
// stereo one refuses a mono stream, as some sound cards do.
const char* const devices = R"(
pcm.tu_null { type null }
pcm.tu_stereo_null {
  type multi
  slaves.a { pcm tu_null channels 2 }
  bindings.0 { slave a channel 0 }
  bindings.1 { slave a channel 1 }
}
pcm.tu_mono {
  type asym
  capture.pcm { type file file "/dev/null" infile "DIR/in.raw" format raw slave.pcm tu_null }
  playback.pcm { type file file "DIR/out.raw" format raw slave.pcm tu_null }
}
pcm.tu_stereo {
  type asym
  capture.pcm { type file file "/dev/null" infile "DIR/in.raw" format raw slave.pcm tu_stereo_null }
  playback.pcm { type file file "DIR/out.raw" format raw slave.pcm tu_stereo_null }
}
)";

class TuSoundCardFiles : public ::testing::TestWithParam<unsigned> {
 protected:
  void SetUp() override {
    std::string config = devices;
    for (std::size_t at; (at = config.find("DIR")) != std::string::npos;) {
      config.replace(at, 3, directory_.path());
    }
    std::ofstream(path("asound.conf")) << config;
    setenv("ALSA_CONFIG_PATH", path("asound.conf").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("ALSA_CONFIG_PATH");
  }

  std::string path(const char* name) const { return directory_.path(name); }
  unsigned channels() const { return GetParam(); }

  std::unique_ptr<TuSoundCard> open_card() {
    std::string problem;
    auto card = TuSoundCard::open(channels() == 1 ? "tu_mono" : "tu_stereo", rate, problem);
    EXPECT_TRUE(card) << problem;
    return card;
  }

  void give_capture(const std::vector<std::int16_t>& frames) {
    std::ofstream(path("in.raw"), std::ios::binary)
        .write(reinterpret_cast<const char*>(frames.data()), std::streamsize(frames.size() * 2));
  }

  // What was played, one sample a frame, each frame's channels checked to agree.
  std::vector<std::int16_t> played() {
    std::ifstream file(path("out.raw"), std::ios::binary);
    std::vector<char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    std::vector<std::int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    std::vector<std::int16_t> frames;
    for (std::size_t i = 0; i + channels() <= samples.size(); i += channels()) {
      if (channels() == 2) {
        EXPECT_EQ(samples[i], samples[i + 1]) << "frame " << i / 2;
      }
      frames.push_back(samples[i]);
    }
    return frames;
  }

  test::TempDirectory directory_{"tu_sound_card"};
};

TEST_P(TuSoundCardFiles, CapturesMonoScaledPeriodAfterPeriod) {
  // Two periods of a ramp; a stereo card's right channel carries half of it.
  std::vector<std::int16_t> in;
  std::vector<float> expected;
  for (std::size_t i = 0; i < 2 * frames; ++i) {
    std::int16_t left = std::int16_t(int(i * 32000 / frames) - 32000);
    in.push_back(left);
    if (channels() == 2) in.push_back(std::int16_t(left / 2));
    expected.push_back((channels() == 1 ? left : 0.75f * left) / 32768.0f);
  }
  give_capture(in);
  auto card = open_card();
  ASSERT_TRUE(card);
  ASSERT_EQ(card->period_frames(), frames);
  std::vector<float> samples(frames);
  for (std::size_t period = 0; period < 2; ++period) {
    ASSERT_TRUE(card->capture(samples.data()));
    for (std::size_t i = 0; i < frames; ++i) {
      EXPECT_FLOAT_EQ(samples[i], expected[period * frames + i])
          << "period " << period << " frame " << i;
    }
  }
}

TEST_P(TuSoundCardFiles, PlaysTheLatencyInSilenceThenEachPeriodClipped) {
  give_capture(std::vector<std::int16_t>(3 * frames * channels()));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<std::pair<float, std::int16_t>> conversions = {
      {-2.0f, -32767}, {-1.0f, -32767}, {-0.25f, -8192}, {0.0f, 0},
      {0.5f, 16384},   {1.0f, 32767},   {7.5f, 32767},   {nan, 0}};
  {
    auto card = open_card();
    ASSERT_TRUE(card);
    std::vector<float> samples(card->period_frames());
    // As the worker does it: each period captured is answered by one played.
    for (std::size_t period = 0; period < 3; ++period) {
      ASSERT_TRUE(card->capture(samples.data()));
      for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = conversions[(period * frames + i) % conversions.size()].first;
      }
      ASSERT_TRUE(card->play(samples.data()));
    }
  }
  auto out = played();
  ASSERT_EQ(out.size(), latency_frames + 3 * frames);
  for (std::size_t i = 0; i < latency_frames; ++i) ASSERT_EQ(out[i], 0) << "frame " << i;
  for (std::size_t i = 0; i < 3 * frames; ++i) {
    EXPECT_EQ(out[latency_frames + i], conversions[i % conversions.size()].second) << "frame " << i;
  }
}

// Between transmissions the playback stream rests: the silence after a sound is played until
// the sound has left the buffer, and the next sound starts afresh behind the latency.
TEST_P(TuSoundCardFiles, PlaybackRestsThroughSilenceAndStartsAgainForSound) {
  constexpr std::size_t periods = 40;
  give_capture(std::vector<std::int16_t>(periods * frames * channels()));
  {
    auto card = open_card();
    ASSERT_TRUE(card);
    std::vector<float> samples(card->period_frames());
    for (std::size_t period = 0; period < periods; ++period) {
      ASSERT_TRUE(card->capture(samples.data()));
      const bool sound = period == 3 || period == periods - 3;
      std::fill(samples.begin(), samples.end(), sound ? 0.5f : 0.0f);
      ASSERT_TRUE(card->play(samples.data()));
    }
  }
  // Silence for the latency and a period after the first sound, in whole periods.
  const std::size_t tail = (latency_frames + 2 * frames - 1) / frames * frames;
  std::vector<std::int16_t> expected(latency_frames, 0);
  expected.insert(expected.end(), frames, 16384);
  expected.insert(expected.end(), tail + latency_frames, 0);  // and the next start
  expected.insert(expected.end(), frames, 16384);
  expected.insert(expected.end(), 2 * frames, 0);
  EXPECT_EQ(played(), expected);
}

TEST_P(TuSoundCardFiles, EmergencyStopEndsThePlayingButNotTheCapture) {
  give_capture(std::vector<std::int16_t>(4 * frames * channels()));
  {
    auto card = open_card();
    ASSERT_TRUE(card);
    std::vector<float> samples(card->period_frames(), 0.5f);
    ASSERT_TRUE(card->play(samples.data()));
    pc::host::tu_sound_cards_emergency_stop();
    for (int period = 0; period < 3; ++period) {
      EXPECT_TRUE(card->capture(samples.data()));
      std::fill(samples.begin(), samples.end(), 0.5f);
      EXPECT_TRUE(card->play(samples.data()));
    }
  }
  auto out = played();
  EXPECT_EQ(out.size(), latency_frames + frames);
  for (std::size_t i = latency_frames; i < out.size(); ++i) EXPECT_EQ(out[i], 16384);
}

INSTANTIATE_TEST_SUITE_P(TuSoundCard, TuSoundCardFiles, ::testing::Values(1u, 2u),
                         [](const auto& info) { return info.param == 1 ? "Mono" : "Stereo"; });

}  // namespace
