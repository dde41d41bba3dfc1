// The terminal unit's recording reader on any bytes as a WAV file, and whatever audio it reads
// heard by the receiver: a file that is no audio must be refused with a reason, never read
// out of bounds, and no audio may make the receiver misbehave.
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/tu/fsk.h"
#include "platform/wav/wav_file.h"

namespace {

void require(bool ok, const char* what) { fuzz::require(ok, "recording reader", what); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = "/tmp/wav_reader_fuzz." + std::to_string(getpid()) + ".wav";
  fuzz::write_file(path.c_str(), data, size, "recording reader");
  std::string problem;
  auto reader = pc::wav::WavReader::open(path, problem);
  if (!reader) {
    require(!problem.empty(), "a refused file has no reason");
    return 0;
  }
  require(reader->rate() >= 8000 && reader->rate() <= 384000, "a rate outside the range");
  pc::tu::FskDemodulator receiver(reader->rate(), {2125, 2295});
  receiver.set_frequency_correction(100);
  std::vector<float> block(512);
  std::vector<pc::tu::DecodedCode> decoded;
  std::size_t total = 0;
  // A header may promise far more than the file holds; what is read is bounded by the bytes.
  while (std::size_t got = reader->read(block.data(), block.size())) {
    total += got;
    require(total <= size, "more samples than the file has bytes");
    for (std::size_t i = 0; i < got; ++i) require(std::abs(block[i]) <= 1.0f, "a sample out of range");
    receiver.feed(block.data(), got, decoded);
  }
  for (const auto& character : decoded) require(character.code < 32, "a code of more than 5 bits");
  return 0;
}
