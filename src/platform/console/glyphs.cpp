/*
 * Turns console code bytes into Unicode by two routes: glyph looks up a byte that stands alone
 * through ranges and tables, and cp932_glyph sends a lead and trail pair through iconv.
 * ascii_approximation then reduces a code point to one plain character. The iconv descriptor is
 * shared by all pair conversions, so each one resets it for the next. A pair that cannot be
 * converted gives replacement_character instead of an error.
 */
#include "platform/console/glyphs.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <cstddef>

namespace pc {
namespace {

// Code page 437 pictures for the control range; 0x00 shows as a blank on the console.
constexpr std::array<char32_t, 32> cp437_controls = {
    U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',
};

// Kept apart because 0x7F falls between the two tables, which end at 0x1F and begin at 0x80.
constexpr char32_t cp437_delete = U'\u2302';

// Code page 437 from 0x80 to 0xFF.
constexpr std::array<char32_t, 128> cp437_high = {
    // 0x80
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7',
    U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',
    // 0x90
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9',
    U'\u00FF', U'\u00D6', U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20A7', U'\u0192',
    // 0xA0
    U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA',
    U'\u00BF', U'\u2310', U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',
    // 0xB0
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',
    U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',
    // 0xC0
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',
    // 0xD0
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',
    U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',
    // 0xE0
    U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4',
    U'\u03A6', U'\u0398', U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',
    // 0xF0
    U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248',
    U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0', U'\u00A0',
};

// The codes the code page 932 console draws differently from code page 437: the frame's line
// drawing and the arrows that stand for the Enter, Right and Left keys.
char32_t console_control_glyph(std::uint8_t code) {
  // The code must be below 0x20, which glyph checks, because the default case indexes a table of
  // 32. So 0x01 gives a frame corner, while 0x10 falls through to the table's U+25BA.
  switch (code) {
    case 0x01: return U'\u250C';  // ┌
    case 0x02: return U'\u2510';  // ┐
    case 0x03: return U'\u2514';  // └
    case 0x04: return U'\u2518';  // ┘
    case 0x05: return U'\u2502';  // │
    case 0x06: return U'\u2500';  // ─
    case 0x15: return U'\u2534';  // ┴
    case 0x16: return U'\u252C';  // ┬
    case 0x17: return U'\u2524';  // ┤
    case 0x19: return U'\u251C';  // ├
    case 0x1B: return U'\u21B5';  // ↵
    case 0x1E: return U'\u2192';  // →
    case 0x1F: return U'\u2190';  // ←
    default: return cp437_controls[code];
  }
}

bool is_half_width_katakana(std::uint8_t code) { return code >= 0xA1 && code <= 0xDF; }

// Opened once: glibc loads a conversion module for every iconv_open.
iconv_t cp932_converter() {
  // A failed open is kept as well and not tried again. Naming the byte order in UTF-32LE keeps a
  // byte order mark out of the output and fixes how the bytes are put together later.
  static iconv_t converter = iconv_open("UTF-32LE", "CP932");
  return converter;
}

// Surrogates and values above 0x10FFFF are not characters that can be encoded as UTF-8.
bool is_valid_code_point(char32_t c) { return c < 0x110000 && (c < 0xD800 || c > 0xDFFF); }

}  // namespace

char32_t glyph(std::uint8_t code) {
  if (code < 0x20) return console_control_glyph(code);
  if (code < 0x7F) return code;
  if (code == 0x7F) return cp437_delete;
  // Tested before the code page 437 table, so katakana wins where both have an entry: 0xB3 is 0x12
  // past 0xA1 and gives U+FF73, not the table's vertical line.
  if (is_half_width_katakana(code)) return U'\uFF61' + (code - 0xA1);
  return cp437_high[code - 0x80];
}

char32_t cp932_glyph(std::uint8_t lead, std::uint8_t trail) {
  iconv_t converter = cp932_converter();
  // iconv_open reports failure as -1 cast to the handle type, not as null.
  if (converter == reinterpret_cast<iconv_t>(-1)) return replacement_character;
  char input[2] = {static_cast<char>(lead), static_cast<char>(trail)};
  // Room for two UTF-32 characters, so that two single-byte characters convert without an error
  // and are then caught by their length of 8 instead of 4.
  unsigned char output[8] = {};
  char* in = input;
  char* out = reinterpret_cast<char*>(output);
  std::size_t in_left = sizeof input;
  std::size_t out_left = sizeof output;
  const std::size_t result = iconv(converter, &in, &in_left, &out, &out_left);
  // Puts the converter back into its initial state, so a rejected pair cannot affect the next one.
  // The outcome is already held in result and the two counters.
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  // Both bytes must make exactly one character: two single-byte characters are not a pair.
  if (result == static_cast<std::size_t>(-1) || in_left != 0 || sizeof output - out_left != 4) {
    return replacement_character;
  }
  // Lowest byte first: 42 30 00 00 becomes U+3042. The top byte is cast before the shift because
  // it could otherwise run into the sign bit of an int.
  const char32_t c = output[0] | output[1] << 8 | output[2] << 16 |
                     static_cast<char32_t>(output[3]) << 24;
  return is_valid_code_point(c) ? c : replacement_character;
}

char ascii_approximation(char32_t c) {
  if (c >= 0x20 && c < 0x7F) return static_cast<char>(c);
  // The straight lines must be picked out before the range test below, which would turn them into
  // '+' as well.
  switch (c) {
    case U'\u00A0':
    case U'\u3000':
      return ' ';
    case U'\u2502':
    case U'\u2503':
    case U'\u2551':
      return '|';
    case U'\u2500':
    case U'\u2501':
    case U'\u2550':
      return '-';
    default:
      break;
  }
  // What is left of the box drawing block is corners, junctions and other line forms: U+250C
  // becomes '+'. Arrows and block elements such as U+2588 lie outside it and become '?', as do
  // control codes.
  if (c >= 0x2500 && c <= 0x257F) return '+';
  return '?';
}

}  // namespace pc
