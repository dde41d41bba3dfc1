/*
 * Produces the key codes for typed text through the program's own decoder, so tests need no
 * scan-code table.
 */
#include "support/keys.h"

#include <string>

#include "platform/input/key_decoder.h"

namespace test {

std::uint16_t key(char c) { return pc::decode_keys(std::string(1, c)).at(0); }

std::vector<std::uint16_t> keys(std::string_view text) {
  std::string bytes(text);
  // The Enter key delivers a carriage return, so newlines are turned into one before decoding.
  for (char& c : bytes) c = c == '\n' ? '\r' : c;
  return pc::decode_keys(bytes);
}

}  // namespace test
