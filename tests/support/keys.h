// BIOS key codes that tests type, besides the command keys of rtty.h.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace test {

constexpr std::uint16_t KEY_ENTER = 0x1C0D;
constexpr std::uint16_t KEY_BACKSPACE = 0x0E08;
constexpr std::uint16_t KEY_PAGE_UP = 0x4900;
constexpr std::uint16_t KEY_PAGE_DOWN = 0x5100;

// A printable key with its US-layout scan code.
std::uint16_t key(char c);
// The keys that type the text.
std::vector<std::uint16_t> keys(std::string_view text);

}  // namespace test
