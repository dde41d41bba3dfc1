// The type-ahead queue: every key waits here until the main loop executes it, and row 25
// shows what is waiting.
#include <cctype>
#include <cstring>

#include "rtty/rtty.h"

std::int16_t keybuff[256];
std::uint16_t ptr = 0;
int executing = 0;

namespace {
constexpr int queuerow = 25;
constexpr int backspace = 8;
constexpr int enterglyph = 27;  // the console shows it as a return arrow
}  // namespace

void scankey() {
  if (!pc::key_waiting()) return;
  auto key = static_cast<std::int16_t>(pc::read_key());
  if (static_cast<std::uint16_t>(key) == KEY_ESC && messagegoing()) {
    stopmessage();
    return;
  }
  if ((key & 0xFF) % 128 == backspace) {
    // The entry being executed stays at the front until the loop removes it: were it taken
    // back, the next key would take its place and be removed instead of it.
    if (ptr > executing) --ptr;
    if (msgkeys > ptr) msgkeys = ptr;
    leavewindow();
    disp(ptr + 2, queuerow, " ", 15, 0);
    returnwindow();
    return;
  }
  // At the bound the key lands in the scratch entry behind the queue and is not counted.
  keybuff[ptr + 1] = key;
  if (ptr < keybufflimit) ++ptr;
  dispkeybuff();
}

void dispkeybuff() {
  leavewindow();
  pc::text_colour(14);
  if (ptr == 0) {
    pc::move_cursor(2, queuerow);
    pc::put_char(' ');
  }
  for (unsigned int i = 1; i <= ptr; ++i) {
    pc::move_cursor(static_cast<int>(i) + 1, queuerow);
    int c = std::toupper((keybuff[i] & 0xFF) % 128);
    if (c == '\r') {
      pc::put_char(enterglyph);
      pc::put_char(' ');
    } else if (c > 31) {
      pc::put_char(c);
      pc::put_char(' ');
    }
  }
  returnwindow();
}

void sendtext1(const char* text) {
  if (transmitting != 1) return;
  // Entries 2 to 254 are all the queue has room for, with the scratch entry behind them.
  std::size_t length = std::strlen(text);
  if (length > 253) length = 253;
  for (std::size_t k = 0; k < length; ++k) keybuff[k + 2] = static_cast<signed char>(text[k]);
  ptr = static_cast<std::uint16_t>(length + 1);
  msgkeys = ptr;  // the text is a message, which Esc stops like the others
}
