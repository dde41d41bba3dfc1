// What the Japanese DOS console shows for each code byte, as Unicode, so a modern terminal can
// show the same screen. The model stores code bytes; only the host display turns them into text.
#pragma once

#include <cstdint>

namespace pc {

constexpr char32_t replacement_character = U'\uFFFD';

// Unicode for a single-byte code as the console shows it: ASCII, the console's line-drawing and
// arrow codes, half-width katakana, and code page 437 pictures for the rest.
char32_t glyph(std::uint8_t code);

// Unicode for a code page 932 double-byte character (lead, trail), or U+FFFD.
char32_t cp932_glyph(std::uint8_t lead, std::uint8_t trail);

// The nearest plain ASCII character, for terminals that cannot show Unicode: box drawing becomes
// '+', '-' or '|', blanks stay blank, anything else not ASCII becomes '?'.
char ascii_approximation(char32_t glyph);

}  // namespace pc
