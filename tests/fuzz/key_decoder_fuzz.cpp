// The terminal-input decoder on any bytes a terminal emulator (or line noise) could send, with
// pauses between them. The input is a series of chunks: a header byte, then up to 63 bytes
// fed one by one. Header bits 0-5: chunk length; bit 6: a pause ends the chunk; bit 7: the
// keys and reports are taken after every byte of the chunk instead of piling up.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/input/key_decoder.h"

namespace {

using pc::KeyDecoder;

void require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "key decoder invariant broken: %s\n", what);
  std::abort();
}

struct Tally {
  std::size_t bytes = 0;  // fed so far
  std::size_t keys = 0;   // taken so far
};

// Takes everything decoded; what is queued never exceeds the bounds, and every key and report
// is one a BIOS and a mouse driver could give.
void drain(KeyDecoder& decoder, Tally& tally) {
  std::size_t keys = 0;
  for (std::uint16_t code; decoder.take_key(code);) {
    require(code != 0, "a key without a code");
    ++keys;
  }
  require(keys <= KeyDecoder::max_queued_keys, "more keys queued than the bound");
  tally.keys += keys;
  // Each key is made of at least one byte of its own: no byte yields keys out of nothing.
  require(tally.keys <= tally.bytes, "more keys than bytes fed");

  std::size_t reports = 0;
  for (pc::MouseReport report; decoder.take_mouse(report);) {
    require(report.column >= 1 && report.row >= 1, "a mouse report off the screen's corner");
    require((report.buttons & ~7) == 0, "a mouse report with buttons beyond three");
    ++reports;
  }
  require(reports <= KeyDecoder::max_queued_reports, "more mouse reports queued than the bound");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  KeyDecoder decoder;
  Tally tally;
  std::size_t at = 0;
  while (at < size) {
    std::uint8_t header = data[at++];
    std::size_t length = header & 0x3F;
    bool pause = (header & 0x40) != 0;
    bool take_each = (header & 0x80) != 0;
    if (take_each) drain(decoder, tally);
    for (std::size_t i = 0; i < length && at < size; ++i) {
      std::uint8_t byte = data[at++];
      bool was_pending = decoder.pending();
      decoder.feed(byte);
      ++tally.bytes;
      // A plain character typed outside any sequence is a key of its own at once.
      if (!was_pending && byte >= 0x20 && byte < 0x7F && take_each) {
        require(!decoder.pending(), "a printable character left a sequence open");
        std::uint16_t code = 0;
        require(decoder.take_key(code) && (code & 0xFF) == byte,
                "a printable character did not give its key");
        require(!decoder.take_key(code), "a printable character gave two keys");
        ++tally.keys;
      }
      if (take_each) drain(decoder, tally);
    }
    if (pause) {
      decoder.timeout();
      require(!decoder.pending(), "a sequence still open after a pause");
    }
  }
  decoder.timeout();
  require(!decoder.pending(), "a sequence still open at the end");
  drain(decoder, tally);
  return 0;
}
