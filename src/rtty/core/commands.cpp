// The front entry of the type-ahead queue: one of the command keys, or a character to send.
#include <cstdio>

#include "rtty/rtty.h"

namespace {

// Turns any nonzero setting into 0 and 0 into 1, then has the menu field at column x redrawn.
void toggle(int entry, int x) {
  config[entry].condx = config[entry].condx == 0 ? 1 : 0;
  menuswitch(x, entry);
}

// The new index is stored first, because the menu text, the reopened port and the element length
// are all taken from it. After the last choice it wraps to 0.
void stepspeed() {
  configentry& speed = config[SPEED];
  speed.condx = speed.condx < speed.num - 1 ? speed.condx + 1 : 0;
  dispmenu(19, 23, choicetext(SPEED), 10);
  reopenport();
  weight = bitval[speed.condx];
}

void preloadcall() {
  std::snprintf(fbuff, sizeof fbuff, "%s ", info[HISCALL].buff);
  sendtext1(fbuff);
}

// QSO data is entered only while receiving.
void enterinfo(int record) {
  if (transmitting == 0) getinfo(record);
}

void sendcharacter(unsigned int c_lo) {
  // kostransmit sets transmitting, so the character that starts the transmission passes the next
  // test and is sent too. Without KOS, typing while receiving is dropped.
  if (config[KOS].condx == 1 && transmitting == 0) kostransmit();
  if (transmitting == 0) return;
  char c = static_cast<char>(c_lo);
  if (config[FUNC].condx != 0) {
    send_afsk(c);
  } else {
    send_baudot(c);
  }
  // Restarts the count of idle diddles, which idlestep compares with period.
  counter = 0;
  // This comes after sending, since the break depends on the cursor column the echoed character
  // has left.
  autoreturn(c);
}

}  // namespace

// ch1 is the whole key code and c_lo its low seven bits. Command keys are matched on the whole
// code first, so only what no case claims is sent as a character.
void docommand(unsigned int ch1, unsigned int c_lo) {
  switch (ch1) {
    // F1 flips between the two states, while the other keys ask for a fixed one, which ptt ignores
    // if it is already in force.
    case KEY_F1: ptt(transmitting != 0 ? 0 : 1); break;
    case KEY_UP: ptt(1); break;
    case KEY_DOWN: ptt(0); break;
    case KEY_AT: ptt(0); break;
    case KEY_F2: stepspeed(); break;
    case KEY_F3: toggle(UOS, 29); break;
    case KEY_F4: toggle(DIDDLE, 39); break;
    case KEY_F5:
      toggle(ADC, 49);
      // The idle count starts from zero with the new setting.
      counter = 0;
      break;
    case KEY_F6: toggle(ACR, 60); break;
    case KEY_F7: kosswitch(); break;
    case KEY_F8: logswitch(); break;
    case KEY_F9: disp_help(); break;
    case KEY_F10: set_config(); break;
    case KEY_CTRL_Z: preloadcall(); break;
    case KEY_ESC:
      // exitsequence does not return, so a zero from quit is the only way on from here.
      if (quit() != 0) exitsequence();
      break;
    case KEY_CTRL_C: sendtext2(cq1); break;
    case KEY_CTRL_D: sendtext2(de1); break;
    case KEY_CTRL_Q: sendtext2(qbf); break;
    case KEY_CTRL_R: sendtext2(ry1); break;
    case KEY_CTRL_Y: sendtext2(ry2); break;
    case KEY_CTRL_U: sendtext2(rpt); break;
    case KEY_CTRL_T: sendtime(0); break;
    case KEY_CTRL_P:
      if (transmitting != 0) sendtime(1);
      break;
    case KEY_CTRL_F: dispfile(); break;
    case KEY_ALT_C: enterinfo(HISCALL); break;
    case KEY_ALT_R: enterinfo(RST); break;
    case KEY_ALT_N: enterinfo(HISNAME); break;
    case KEY_ALT_Q: enterinfo(HISQTH); break;
    case KEY_ALT_M: enterinfo(MYCALL); break;
    case KEY_ALT_L:
      if (transmitting == 0) logqso();
      break;
    default:
      // The low byte must be 0, as the range alone would also admit codes between these keys. A
      // high byte of 0x78 gives file 1; 0x81 gives 10 % 10, file 0.
      if (ch1 >= KEY_ALT_1 && ch1 <= KEY_ALT_0 && (ch1 & 0xFF) == 0) {
        // Alt+1 ... Alt+9 send files 1 to 9, Alt+0 file 0.
        sendtextfile(static_cast<int>(((ch1 >> 8) - 0x77) % 10));
        break;
      }
      sendcharacter(c_lo);
      break;
  }
}
