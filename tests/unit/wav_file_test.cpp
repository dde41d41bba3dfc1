// The terminal unit's recordings: every sample format a recording may come in, the chunks a
// reader must step over, what it refuses and why, and a writer whose file is whole after
// every write.
#include "platform/wav/wav_file.h"
#include "support/temp_directory.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

using pc::wav::WavReader;
using pc::wav::WavWriter;
using Bytes = std::vector<std::uint8_t>;

// The format tags a fmt chunk starts with, as fmt() writes them. The first and third are the ones
// the layouts below expect to be read, plain or as a sub-format; adpcm occurs only among the
// refusals.
constexpr std::uint16_t pcm = 1;
constexpr std::uint16_t adpcm = 2;
constexpr std::uint16_t ieee_float = 3;
constexpr std::uint16_t extensible = 0xFFFE;

// Appends the low size bytes of value, least significant first, and drops the rest. A negative
// level cast to 64 bits therefore comes out as two's complement of the size asked for: -0.5 at 16
// bits is -16384, stored as 00 C0.
void put(Bytes& bytes, std::uint64_t value, int size) {
  for (int i = 0; i < size; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
// The terminating zero is left out, so a four-letter chunk id takes exactly four bytes.
void put(Bytes& bytes, const char* text) {
  bytes.insert(bytes.end(), text, text + std::strlen(text));
}

// The id must have four characters, since nothing pads or checks it. The body's length is what
// riff() declares as the chunk's size.
struct Chunk {
  const char* id;
  Bytes body;
};

// A RIFF file of these chunks, each odd-sized one followed by its pad byte.
Bytes riff(const std::vector<Chunk>& chunks, const char* form = "WAVE") {
  Bytes body;
  put(body, form);
  for (const Chunk& chunk : chunks) {
    put(body, chunk.id);
    // The size declared leaves out the pad byte: a 3-byte body says 3 but takes 12 bytes with its
    // header and padding. A reader has to round up to find the next chunk.
    put(body, chunk.body.size(), 4);
    body.insert(body.end(), chunk.body.begin(), chunk.body.end());
    if (chunk.body.size() & 1) body.push_back(0);
  }
  Bytes file;
  put(file, "RIFF");
  // Counts the form name and every chunk with its padding, but not the eight bytes of "RIFF" and
  // this size.
  put(file, body.size(), 4);
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

// The 16-byte format; a sub-format makes it the 40-byte extensible one that carries it.
Chunk fmt(std::uint16_t tag, unsigned channels, unsigned rate, unsigned bits,
          std::uint16_t sub_format = 0) {
  // Bytes in one frame, each sample rounded up to whole bytes: 24-bit stereo gives 6, and 4-bit
  // mono gives 1 rather than 0.
  unsigned block = channels * ((bits + 7) / 8);
  Bytes body;
  // With a sub-format the tag argument is ignored, which is why the extensible cases pass 0 for
  // it.
  put(body, sub_format ? extensible : tag, 2);
  put(body, channels, 2);
  put(body, rate, 4);
  put(body, rate * block, 4);
  put(body, block, 2);
  put(body, bits, 2);
  if (sub_format) {
    // The bytes still to come: 2 of valid bits, 4 of speaker mask and 16 of GUID, the sub-format
    // being the GUID's first two. With the 16 before and this field itself that makes 40.
    put(body, 22, 2);
    put(body, bits, 2);
    put(body, 0x4, 4);  // front centre
    put(body, sub_format, 2);
    // The rest of the sub-format's GUID, the same for every audio format.
    body.insert(body.end(), {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00,
                             0x38, 0x9B, 0x71});
  }
  return {"fmt ", body};
}

// Samples in -1..1 as PCM of this many bits (8 bits are offset, the rest two's complement).
Bytes pcm_samples(unsigned bits, const std::vector<double>& values) {
  Bytes bytes;
  for (double value : values) {
    // Full scale is 2^(bits-1), so at 8 bits 0.5 becomes 64 and then 192 with the offset, and -1.0
    // becomes 0. A value of 1.0 must not be passed: at 16 bits it gives 32768, which reads back as
    // -1.0.
    auto level = static_cast<std::int64_t>(std::llround(value * std::ldexp(1.0, int(bits) - 1)));
    if (bits == 8) level += 128;
    put(bytes, static_cast<std::uint64_t>(level), int(bits / 8));
  }
  return bytes;
}

Bytes float_samples(const std::vector<float>& values) {
  Bytes bytes;
  for (float value : values) {
    std::uint32_t word;
    // Copying the bit pattern lets NaN and infinity reach the file unchanged; a conversion to an
    // integer would be undefined for them.
    std::memcpy(&word, &value, 4);
    put(bytes, word, 4);
  }
  return bytes;
}

// Values every format holds exactly.
const std::vector<double> exact = {0.0, 0.5, -0.5, -1.0, 0.25, -0.125};

// One constant on the right makes a mix-up show: the stereo layout uses 0.75, which is not among
// the exact values, so a reader that mixed the channels or took the second would fail.
std::vector<double> interleave(const std::vector<double>& left, double right) {
  std::vector<double> frames;
  for (double value : left) frames.insert(frames.end(), {value, right});
  return frames;
}

class TuWavFile : public ::testing::Test {
 protected:
  std::string file(const Bytes& bytes, const char* name = "in.wav") const {
    std::string path = directory_.path(name);
    // The stream is a temporary, destroyed at the end of this statement, so the bytes are flushed
    // and the file closed before a reader opens the path.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
  }

  // Uses the reader up: only a read that gives nothing ends the loop, so a read shorter than the
  // buffer does not cut the result.
  static std::vector<float> read_all(WavReader& reader) {
    std::vector<float> samples;
    float buffer[4];
    // A small buffer, so that reads continue where the last one stopped.
    for (std::size_t got; (got = reader.read(buffer, 4)) > 0;) {
      samples.insert(samples.end(), buffer, buffer + got);
    }
    return samples;
  }

  test::TempDirectory directory_{"tu_wav_file"};
};

// The bytes of a recording, then the rate and first-channel samples expected from it. The name
// becomes part of the test's name, so it must be unique and hold only letters and digits.
struct Layout {
  const char* name;
  Bytes bytes;
  unsigned rate;
  std::vector<double> samples;
};
// Found by GoogleTest when it prints a parameter; without it a failure would dump the struct's raw
// bytes.
void PrintTo(const Layout& c, std::ostream* out) { *out << c.name; }

std::vector<Layout> layouts() {
  const std::vector<float> floats = {0.5f, -0.25f, 2.0f, -3.0f,
                                     std::numeric_limits<float>::quiet_NaN(),
                                     std::numeric_limits<float>::infinity()};
  // Matches floats place by place: 2 and -3 are clamped to the ends of the range, while NaN and
  // infinity both become 0, so infinity is not clamped to 1.
  const std::vector<double> clamped = {0.5, -0.25, 1.0, -1.0, 0.0, 0.0};
  // Three bytes, so riff() pads it; a reader that forgot the pad would look for the next id one
  // byte early.
  Chunk odd{"junk", {1, 2, 3}};
  Chunk list{"LIST", Bytes(26, 'x')};
  return {
      {"Pcm8", riff({fmt(pcm, 1, 8000, 8), {"data", pcm_samples(8, exact)}}), 8000, exact},
      {"Pcm16", riff({fmt(pcm, 1, 48000, 16), {"data", pcm_samples(16, exact)}}), 48000, exact},
      {"Pcm24", riff({fmt(pcm, 1, 44100, 24), {"data", pcm_samples(24, exact)}}), 44100, exact},
      {"Pcm32", riff({fmt(pcm, 1, 96000, 32), {"data", pcm_samples(32, exact)}}), 96000, exact},
      {"Float32ClampedAndFinite",
       riff({fmt(ieee_float, 1, 48000, 32), {"data", float_samples(floats)}}), 48000, clamped},
      {"StereoGivesTheFirstChannel",
       riff({fmt(pcm, 2, 22050, 16), {"data", pcm_samples(16, interleave(exact, 0.75))}}), 22050,
       exact},
      {"ExtensiblePcm24",
       riff({fmt(0, 1, 48000, 24, pcm), {"data", pcm_samples(24, exact)}}), 48000, exact},
      {"ExtensibleFloat",
       riff({fmt(0, 1, 48000, 32, ieee_float), {"data", float_samples(floats)}}), 48000, clamped},
      {"ChunksBeforeFormatAndData",
       riff({list, fmt(pcm, 1, 8000, 16), odd, list, {"data", pcm_samples(16, exact)}}), 8000,
       exact},
      {"OddFormatChunkPadded",
       riff({{"fmt ", [] { Bytes b = fmt(pcm, 1, 8000, 16).body; b.push_back(0); return b; }()},
             {"data", pcm_samples(16, exact)}}),
       8000, exact},
      {"OddDataAtTheEnd",
       riff({fmt(pcm, 1, 384000, 8), {"data", pcm_samples(8, {0.5, -0.5, 0.25})}}), 384000,
       {0.5, -0.5, 0.25}},
  };
}

// The fixture already derives from Test, so the parameter comes through WithParamInterface;
// TestWithParam would bring in a second Test base.
class TuWavLayout : public TuWavFile, public ::testing::WithParamInterface<Layout> {};

TEST_P(TuWavLayout, ReadsTheFirstChannelAsSamples) {
  std::string problem;
  auto reader = WavReader::open(file(GetParam().bytes), problem);
  ASSERT_TRUE(reader) << problem;
  EXPECT_EQ(reader->rate(), GetParam().rate);
  // Frames, not values: the stereo case stores 12 values and must report 6.
  EXPECT_EQ(reader->frames(), GetParam().samples.size());
  std::vector<float> samples = read_all(*reader);
  ASSERT_EQ(samples.size(), GetParam().samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) {
    EXPECT_FLOAT_EQ(samples[i], float(GetParam().samples[i])) << "sample " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(TuWavFile, TuWavLayout, ::testing::ValuesIn(layouts()),
                         [](const auto& info) { return std::string(info.param.name); });

// The text in says need only occur somewhere in the reason given, not be all of it.
struct Refusal {
  const char* name;
  Bytes bytes;
  const char* says;
};
void PrintTo(const Refusal& c, std::ostream* out) { *out << c.name; }

std::vector<Refusal> refusals() {
  Bytes text;
  put(text, "This is a letter, not a recording.\n");
  Chunk data{"data", pcm_samples(16, exact)};
  Chunk short_format = fmt(pcm, 1, 8000, 16);
  // Cuts off the bits per sample. The chunk's declared size shrinks with it to 14, so here the
  // chunk itself is short, not the file.
  short_format.body.resize(14);
  Bytes format_cut = riff({fmt(pcm, 1, 8000, 16)});
  // Keeps the 12-byte RIFF header, the chunk's 8-byte header and 10 of its 16 bytes, while the
  // declared sizes still promise the whole.
  format_cut.resize(12 + 8 + 10);
  return {
      {"Empty", {}, "not a WAV recording"},
      {"TextFile", text, "not a WAV recording"},
      {"RiffButNotWave", riff({fmt(pcm, 1, 8000, 16), data}, "AVI "), "not a WAV recording"},
      {"NoDataChunk", riff({fmt(pcm, 1, 8000, 16), {"LIST", Bytes(4)}}), "it has no samples"},
      {"DataBeforeFormat", riff({data, fmt(pcm, 1, 8000, 16)}), "samples come before their format"},
      {"Float64", riff({fmt(ieee_float, 1, 8000, 64), data}), "not PCM or 32-bit floating-point"},
      {"Adpcm", riff({fmt(adpcm, 1, 8000, 4), data}), "not PCM or 32-bit floating-point"},
      {"ExtensibleAdpcm", riff({fmt(0, 1, 8000, 16, adpcm), data}),
       "not PCM or 32-bit floating-point"},
      {"Pcm4Bits", riff({fmt(pcm, 1, 8000, 4), data}), "not PCM or 32-bit floating-point"},
      {"RateBelow8000", riff({fmt(pcm, 1, 7999, 16), data}), "sample rate outside 8000-384000"},
      {"RateAbove384000", riff({fmt(pcm, 1, 384001, 16), data}), "sample rate outside"},
      {"NoChannels", riff({fmt(pcm, 0, 8000, 16), data}), "no channels"},
      {"FormatTooShort", riff({short_format, data}), "format chunk is cut short"},
      {"FormatCutByTheEnd", format_cut, "format chunk is cut short"},
  };
}

class TuWavRefusal : public TuWavFile, public ::testing::WithParamInterface<Refusal> {};

TEST_P(TuWavRefusal, GivesNothingAndTheReasonWithThePath) {
  std::string path = file(GetParam().bytes);
  std::string problem;
  EXPECT_FALSE(WavReader::open(path, problem));
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(problem.rfind(path + ": ", 0), 0u) << problem;
  EXPECT_NE(problem.find(GetParam().says), std::string::npos) << problem;
}

INSTANTIATE_TEST_SUITE_P(TuWavFile, TuWavRefusal, ::testing::ValuesIn(refusals()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TuWavFile, MissingFileIsRefusedWithTheSystemsReason) {
  std::string path = directory_.path("absent.wav");
  std::string problem;
  EXPECT_FALSE(WavReader::open(path, problem));
  EXPECT_EQ(problem, path + ": " + std::strerror(ENOENT));
}

// A FIFO without a writer would block the open, a device would be read for ever: a recording
// is a regular file, and anything else is refused at once.
TEST_F(TuWavFile, OnlyARegularFileIsARecording) {
  std::string fifo = directory_.path("fifo.wav");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  std::string zero = directory_.path("zero.wav");
  // The link has an ordinary name in an ordinary directory, so the refusal must come from what it
  // leads to.
  ASSERT_EQ(symlink("/dev/zero", zero.c_str()), 0);
  for (const std::string& path : {fifo, zero, directory_.path()}) {
    std::string problem;
    EXPECT_FALSE(WavReader::open(path, problem)) << path;
    EXPECT_EQ(problem, path + ": not a regular file");
  }
}

TEST_F(TuWavFile, DataShorterThanItsHeaderSaysEndsWhereTheBytesEnd) {
  // Stereo 16-bit: three whole frames and one byte of a fourth, under a header claiming 1000.
  Bytes bytes = riff({fmt(pcm, 2, 8000, 16)});
  put(bytes, "data");
  // 1000 frames of 4 bytes, though only 13 bytes follow. The chunk is added after riff() has run,
  // so the outer size does not count it either.
  put(bytes, 4000, 4);
  Bytes frames = pcm_samples(16, interleave({0.5, -0.5, 0.25}, 0.0));
  bytes.insert(bytes.end(), frames.begin(), frames.end());
  bytes.push_back(0x7F);
  std::string problem;
  auto reader = WavReader::open(file(bytes), problem);
  ASSERT_TRUE(reader) << problem;
  // Before reading, the count is the header's claim; once reading has met the end of the bytes it
  // drops to the whole frames found, and the stray byte counts for nothing.
  EXPECT_EQ(reader->frames(), 1000u);
  EXPECT_EQ(read_all(*reader), (std::vector<float>{0.5f, -0.5f, 0.25f}));
  EXPECT_EQ(reader->frames(), 3u);
  float more;
  EXPECT_EQ(reader->read(&more, 1), 0u);
}

TEST_F(TuWavFile, WrittenSamplesReadBackClippedAndTheHeaderIsWholeAfterEveryWrite) {
  std::string path = directory_.path("out.wav");
  std::string problem;
  auto writer = WavWriter::create(path, 48000, problem);
  ASSERT_TRUE(writer) << problem;
  const std::vector<std::vector<float>> writes = {
      {}, {0.5f, -0.5f, 1.5f}, {-7.0f, 0.0f, 0.1f, 1.0f}};
  std::vector<float> expected;
  for (const auto& samples : writes) {
    // The first write is empty, so the checks below also cover a file that is a header and nothing
    // else.
    ASSERT_TRUE(writer->write(samples.data(), samples.size()));
    for (float value : samples) expected.push_back(std::clamp(value, -1.0f, 1.0f));
    // A reader arriving now, as after a crash, sees every sample so far.
    std::ifstream raw(path, std::ios::binary);
    Bytes bytes{std::istreambuf_iterator<char>(raw), std::istreambuf_iterator<char>()};
    // The header takes 12 bytes for RIFF, 24 for the format chunk and 8 for the data chunk's
    // header; each sample adds 2. The three writes leave 44, 50 and 58 bytes.
    ASSERT_EQ(bytes.size(), 44 + 2 * expected.size());
    // The RIFF size, put together from its little-endian bytes, must have grown with the file
    // although the writer is still open.
    EXPECT_EQ(bytes[4] | bytes[5] << 8 | bytes[6] << 16 | bytes[7] << 24, int(bytes.size() - 8));
    auto reader = WavReader::open(path, problem);
    ASSERT_TRUE(reader) << problem;
    EXPECT_EQ(reader->rate(), 48000u);
    ASSERT_EQ(reader->frames(), expected.size());
    std::vector<float> samples = read_all(*reader);
    ASSERT_EQ(samples.size(), expected.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
      // One 16-bit step of tolerance: 0.1 falls between two levels, and 1.0 may come back as
      // 32767/32768.
      EXPECT_NEAR(samples[i], expected[i], 1.0 / 32767) << "sample " << i;
    }
  }
}

TEST_F(TuWavFile, WriterThatCannotBeginGivesTheReasonWithThePath) {
  const std::vector<std::pair<std::string, int>> places = {
      {directory_.path("no/such/dir.wav"), ENOENT},
      {"/dev/full", ENOSPC},  // opens, but refuses the header
  };
  // Each place fails at a different step, the first at opening and the second at writing, and both
  // must be reported by create() itself, before any samples are offered.
  for (const auto& [path, error] : places) {
    std::string problem;
    EXPECT_FALSE(WavWriter::create(path, 8000, problem)) << path;
    EXPECT_EQ(problem, path + ": " + std::strerror(error));
  }
}

}  // namespace
