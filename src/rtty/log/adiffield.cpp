// ADIF fields as an .adi file holds them: each value in printable ASCII, and the count in its
// tag the count of what follows it.
#include <cstdio>
#include <cstring>

#include "rtty/rtty.h"

namespace {

// The Latin letters U+00C0 ... U+017F without their marks, or spelt out; "" for the two signs
// among them (multiplication and division).
constexpr char32_t latinfirst = 0x00C0;
constexpr const char* latin[] = {
    "A", "A", "A", "A", "A", "A", "AE", "C", "E", "E", "E", "E", "I", "I", "I", "I",  // U+00C0
    "D", "N", "O", "O", "O", "O", "O", "", "O", "U", "U", "U", "U", "Y", "TH", "ss",  // U+00D0
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i",  // U+00E0
    "d", "n", "o", "o", "o", "o", "o", "", "o", "u", "u", "u", "u", "y", "th", "y",  // U+00F0
    "A", "a", "A", "a", "A", "a", "C", "c", "C", "c", "C", "c", "C", "c", "D", "d",  // U+0100
    "D", "d", "E", "e", "E", "e", "E", "e", "E", "e", "E", "e", "G", "g", "G", "g",  // U+0110
    "G", "g", "G", "g", "H", "h", "H", "h", "I", "i", "I", "i", "I", "i", "I", "i",  // U+0120
    "I", "i", "IJ", "ij", "J", "j", "K", "k", "k", "L", "l", "L", "l", "L", "l", "L",  // U+0130
    "l", "L", "l", "N", "n", "N", "n", "N", "n", "n", "N", "n", "O", "o", "O", "o",  // U+0140
    "O", "o", "OE", "oe", "R", "r", "R", "r", "R", "r", "S", "s", "S", "s", "S", "s",  // U+0150
    "S", "s", "T", "t", "T", "t", "T", "t", "U", "u", "U", "u", "U", "u", "U", "u",  // U+0160
    "U", "u", "U", "u", "W", "w", "Y", "y", "Y", "Z", "z", "Z", "z", "Z", "z", "s",  // U+0170
};
constexpr char32_t latinlast = latinfirst + sizeof latin / sizeof latin[0] - 1;

// Typographic and wide forms that ASCII writes plainly.
struct plainform {
  char32_t first;
  char32_t last;
  const char* ascii;
};
constexpr plainform plainforms[] = {
    {0x00A0, 0x00A0, " "},                       // no-break space
    {0x0218, 0x0218, "S"}, {0x0219, 0x0219, "s"},  // with a comma below, as Romanian writes them
    {0x021A, 0x021A, "T"}, {0x021B, 0x021B, "t"},
    {0x2010, 0x2015, "-"},                       // hyphens and dashes
    {0x2018, 0x201B, "'"},                       // single quotation marks
    {0x201C, 0x201F, "\""},                      // double quotation marks
    {0x3000, 0x3000, " "},                       // the ideographic (full-width) blank
};
// The full-width forms of ASCII's printable characters, as a Japanese input method types them.
constexpr char32_t widefirst = 0xFF01;
constexpr char32_t widelast = 0xFF5E;
constexpr char32_t wideoffset = widefirst - '!';

bool printable(char32_t c) { return c >= ' ' && c <= '~'; }

// The ASCII a character is written as, "" when it has none; `one` holds a character of its own.
const char* asciiof(char32_t c, char (&one)[2]) {
  one[1] = '\0';
  if (printable(c) || (c >= widefirst && c <= widelast)) {
    one[0] = static_cast<char>(c >= widefirst ? c - wideoffset : c);
    return one;
  }
  if (c >= latinfirst && c <= latinlast) return latin[c - latinfirst];
  for (const plainform& form : plainforms) {
    if (c >= form.first && c <= form.last) return form.ascii;
  }
  return "";
}

bool continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// One UTF-8 character from text (advanced past it), or false at a byte that begins none:
// overlong forms, surrogates and code points past U+10FFFF are no characters either.
bool nextutf8(const unsigned char*& text, char32_t& c) {
  unsigned char lead = text[0];
  int length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3
             : (lead & 0xF8) == 0xF0 ? 4 : 0;
  if (length == 0) return false;
  constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  c = length == 1 ? lead : lead & (0x7F >> length);
  for (int i = 1; i < length; ++i) {
    if (!continuation(text[i])) return false;
    c = (c << 6) | (text[i] & 0x3F);
  }
  if (c < smallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
  text += length;
  return true;
}

bool isutf8(const char* value) {
  const auto* text = reinterpret_cast<const unsigned char*>(value);
  char32_t c;
  while (*text != '\0') {
    if (!nextutf8(text, c)) return false;
  }
  return true;
}

// The lead byte of a double-byte character of code page 932, the console's own.
bool cp932lead(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

void append(char* out, std::size_t size, std::size_t& used, const char* ascii) {
  for (; *ascii != '\0' && used + 1 < size; ++ascii) out[used++] = *ascii;
}

}  // namespace

bool adifascii(const char* value, char* out, std::size_t size) {
  if (size == 0) return false;
  std::size_t used = 0;
  const auto* text = reinterpret_cast<const unsigned char*>(value);
  char one[2];
  if (isutf8(value)) {
    char32_t c;
    while (*text != '\0' && nextutf8(text, c)) append(out, size, used, asciiof(c, one));
  } else {
    // Not UTF-8: taken as code page 932, whose double-byte characters have no ASCII.
    for (; *text != '\0'; ++text) {
      if (cp932lead(*text) && text[1] != '\0') {
        ++text;
      } else if (*text < 0x80) {
        append(out, size, used, asciiof(*text, one));
      }
    }
  }
  out[used] = '\0';
  if (std::strcmp(out, value) == 0) return false;
  // What was left out may leave blanks at the ends ("Zurich " of "Zürich 東京").
  std::size_t from = std::strspn(out, " ");
  while (used > from && out[used - 1] == ' ') --used;
  std::memmove(out, out + from, used - from);
  out[used - from] = '\0';
  return true;
}

bool adiffield(char* record, std::size_t size, const char* name, const char* value) {
  char ascii[256];
  bool changed = adifascii(value, ascii, sizeof ascii);
  std::size_t used = strnlen(record, size);
  if (ascii[0] == '\0' || used >= size) return changed;
  // A field cut short by the end of the room would break the record: it goes whole or not.
  int length = std::snprintf(nullptr, 0, "<%s:%zu>%s ", name, std::strlen(ascii), ascii);
  if (length < 0 || static_cast<std::size_t>(length) >= size - used) return changed;
  std::snprintf(record + used, size - used, "<%s:%zu>%s ", name, std::strlen(ascii), ascii);
  return changed;
}
