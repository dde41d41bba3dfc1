// Switching between receive and transmit: push-to-talk on DTR, the CNDX field, the receive
// ring and the AFSK tone; the keyboard-started transmission of KOS; the idle diddle.
#include "platform/machine/uart_registers.h"
#include "rtty/rtty.h"

namespace {

constexpr int pttoff = uart::UART_MCR_OUT2;                     // 8: OUT2 keeps the interrupt
constexpr int ptton = uart::UART_MCR_OUT2 | uart::UART_MCR_DTR;  // 9

void modemcontrol(int value) { pc::port_out(ComBase + uart::UART_MCR, value); }

void totransmit() {
  int p = config[PORT].condx;
  purgeline(p);
  modemcontrol(ptton);
  if (config[KOS].condx != 0) {
    config[KOS].condx = 0;
    config[ADP].condx = 3;
    period = static_cast<std::int16_t>(choicenum(ADP));
    dispmenu(70, 23, ofmsg, 12);
  }
  dispmenu(8, 23, txmsg, 12);
  transmitting = 1;
  qsotransmit();
  // The lead-in rests on the stop elements' tone, as the line rests between characters, so
  // that a receiver finds the start element of the first character.
  if (config[FUNC].condx != 0) pc::sound(space);
  pc::delay_ms(500);
}

void toreceive() {
  int p = config[PORT].condx;
  dispmenu(8, 23, rxmsg, 10);
  pc::delay_ms(700);  // the last character leaves the transmitter before PTT drops
  purgeline(p);
  modemcontrol(pttoff);
  transmitting = 0;
  if (config[FUNC].condx != 0) pc::nosound();
}

}  // namespace

void ptt(int sw) {
  if (sw == 1 && transmitting == 0) totransmit();
  if (sw == 0 && transmitting != 0) toreceive();
}

void reopenport() {
  OpenCom(config[PORT].condx, choicenum(SPEED), 0, 0, 4);
  // Opening releases PTT; a transmission in progress keeps its transmitter keyed.
  if (transmitting == 1) modemcontrol(ptton);
}

void kosswitch() {
  config[KOS].condx = config[KOS].condx == 0 ? 1 : 0;
  config[ADP].condx = config[KOS].condx != 0 ? 0 : 3;
  period = static_cast<std::int16_t>(choicenum(ADP));
  menuswitch(70, KOS);
}

void kostransmit() {
  modemcontrol(ptton);
  dispmenu(8, 23, txmsg, 12);
  transmitting = 1;
  qsotransmit();
  config[DIDDLE].condx = 1;
  config[ADC].condx = 1;
  menuswitch(39, DIDDLE);
  menuswitch(49, ADC);
  pc::delay_ms(300);
}

void idlestep() {
  if (config[DIDDLE].condx == 0) return;
  if (counter >= static_cast<unsigned int>(period)) {
    // KOS mode ends by itself once its diddles have run out, as any transmission ends: the
    // tail lets the last diddle leave the transmitter, and what came in meanwhile is dropped.
    if (config[KOS].condx != 0) ptt(0);
    return;
  }
  if (config[ADC].condx != 0) ++counter;
  // The diddle is the blank code: no shift, no echo, no log.
  if (config[FUNC].condx != 0) {
    send_afsk(0);
  } else {
    xmitchar(config[PORT].condx, BLANK);
  }
}
