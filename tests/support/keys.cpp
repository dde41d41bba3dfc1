#include "support/keys.h"

#include <string>

#include "platform/host/key_decoder.h"

namespace test {

std::uint16_t key(char c) { return pc::host::decode_keys(std::string(1, c)).at(0); }

std::vector<std::uint16_t> keys(std::string_view text) {
  std::string bytes(text);
  for (char& c : bytes) c = c == '\n' ? '\r' : c;
  return pc::host::decode_keys(bytes);
}

}  // namespace test
