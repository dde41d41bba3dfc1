// BIOS key codes that tests type.
#pragma once

#include <cstdint>

namespace test {

constexpr std::uint16_t KEY_F1 = 0x3B00;
constexpr std::uint16_t KEY_F9 = 0x4300;
constexpr std::uint16_t KEY_ENTER = 0x1C0D;
constexpr std::uint16_t KEY_ESC = 0x011B;
constexpr std::uint16_t KEY_BACKSPACE = 0x0E08;
constexpr std::uint16_t KEY_PAGE_UP = 0x4900;
constexpr std::uint16_t KEY_ALT_C = 0x2E00;

// A printable key with its US-layout scan code.
std::uint16_t key(char c);

}  // namespace test
