#include "support/keys.h"

#include <string>

#include "platform/host/key_decoder.h"

namespace test {

std::uint16_t key(char c) { return pc::host::decode_keys(std::string(1, c)).at(0); }

}  // namespace test
