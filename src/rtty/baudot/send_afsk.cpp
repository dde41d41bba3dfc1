// Sending a character as audio tones for the transmitter's microphone input: each 5-bit
// code is a frame of eight tone elements, start element first.
#include <cctype>

#include "rtty/rtty.h"

int casef = LTRS;

namespace {
// Start element 0, the code least significant bit first, two stop elements 1.
char frame(int code) { return static_cast<char>((code << 1) | 0xC0); }
}  // namespace

void send_afsk_char(char c) {
  for (int bit = 0; bit < 8; ++bit) {
    // The stop elements sound the lower tone, so the line rests on it after the character.
    pc::sound(((c >> bit) & 1) ? space : mark);
    pc::delay_ms(weight);
    scankey();
  }
}

void send_afsk(char c) {
  if (transmitting != 1) return;
  int i = table3index(c);
  if (i < 0 || table3[i].baudot == SHIFTCODE) return;
  // A character that needs no shift plays a blank in place of one, so the next letter or
  // figure is always preceded by its shift again.
  if (c != ' ' && table3[i].state != casef) {
    send_afsk_char(frame(table3[i].state));
    casef = table3[i].state;
  }
  if (c != 0) pc::put_char(std::toupper(static_cast<unsigned char>(c)));
  send_afsk_char(frame(table3[i].baudot));
  if (c == '\r') {
    pc::put_char('\n');
    send_afsk_char(frame(table3[table3index('\n')].baudot));
  }
}
