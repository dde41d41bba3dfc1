// Start-up in its fixed order, and one pass of the polling main loop.
#include <cctype>
#include <cstdio>

#include "rtty/rtty.h"

namespace {
unsigned int statex;  // decode offset: 0 letters case, 32 figures case

void toletters() {
  statex = 0;
  state = LTRS;
  dispshift(LTRS);
}

void shifthandling(int k) {
  switch (k) {
    case LF:
    case CR:
    case LTRS:
      toletters();
      break;
    case SPACE:
      if (config[UOS].condx != 0 && state == FIGS) toletters();
      break;
    case FIGS:
      statex = 32;
      state = FIGS;
      dispshift(FIGS);
      break;
    default:
      break;
  }
}

void show(char ch) {
  switch (ch) {
    case '\0':
    case '\n':
    case SHIFTCODE:
      break;
    case '\a':
      pc::put_text("'");  // the figures-case S is a bell, which the screen shows as '
      break;
    case '\r':
      pc::put_text("\n\r");
      logchar('\n');
      break;
    default: {
      int shown = std::toupper(static_cast<unsigned char>(ch));
      pc::put_char(shown);
      logchar(shown);
      autoreturn(static_cast<char>(shown));
      break;
    }
  }
}

// The ring overflowed while the loop stood still (a screen open for long, a long message on
// the air): once the ring has been worked off, the operator learns where the text has its gap.
// Bytes that came while transmitting are dropped anyway and are not told.
void telllost(int p) {
  int lost = takelost(p);
  if (lost == 0 || transmitting != 0) return;
  char line[80];
  std::snprintf(line, sizeof line, "%d received characters lost: the receive buffer was full.",
                lost);
  newsline(line, 12);
}
}  // namespace

void startup(int argc, char** argv) {
  OpenCom(config[PORT].condx, choicenum(SPEED), 0, 0, 4);
  pc::port_out(ComBase + 4, 8);  // modem control: OUT2 only, DTR off, so no PTT
  MouseInitialize();
  initscreen();
  load_config(argc == 2 ? argv[1] : "MORVANTI.CFG");
  pc::speaker_in_use(config[FUNC].condx != 0);
  pc::unit_shift(static_cast<unsigned>(choicenum(SHIFT)));
  if (info[MYCALL].buff[0] == '\0') getinfo(MYCALL);
  space = 2125;
  state = LTRS;
  logfile = nullptr;
  mark = static_cast<std::int16_t>(space + choicenum(SHIFT));
  period = static_cast<std::int16_t>(choicenum(ADP));
  crlfpos = static_cast<std::int16_t>(choicenum(ACP));
  weight = bitval[config[SPEED].condx];
  counter = 0;
  statex = 0;
}

void receive(int byte) {
  if (transmitting != 0) return;
  int k = byte & 0x1F;
  shifthandling(k);
  show(table1[k + statex]);
}

void looppass() {
  scankey();
  int p = config[PORT].condx;
  if (COM[p].datardy) {
    receive(recvchar(p));
  } else if (COM[p].lost != 0) {
    telllost(p);
  }
  if (ptr > 0) {
    unsigned int ch1 = static_cast<std::uint16_t>(keybuff[1]);
    unsigned int c_lo = ch1 & 0x7F;
    executing = 1;
    // A preloaded character whose message Esc has just stopped goes with it, unsent.
    if (msgstop == 0) docommand(ch1, c_lo);
    executing = 0;
    if (ptr > 0) {
      for (unsigned int i = 1; i <= ptr; ++i) keybuff[i] = keybuff[i + 1];
      --ptr;
      if (msgkeys > 0) --msgkeys;
      dispkeybuff();
    }
  }
  if (msgstop != 0) endmessage();
  if (ptr == 0 && transmitting == 1) idlestep();
}
