// The screen: a frame around the receive window, the QSO row, the status row and the
// message row below the frame.
#include <initializer_list>

#include "rtty/rtty.h"

namespace {

// Line-drawing codes, which the console shows as frame glyphs.
constexpr char topleft = 0x01, topright = 0x02, bottomleft = 0x03, bottomright = 0x04;
constexpr char vertical = 0x05, horizontal = 0x06;
constexpr char teeup = 0x15, teedown = 0x16, teeleft = 0x17, teeright = 0x19;

void glyph(int x, int y, char code) {
  pc::move_cursor(x, y);
  pc::put_char(static_cast<unsigned char>(code));
}

void drawframe() {
  for (int y = 1; y <= 24; ++y) {
    glyph(1, y, vertical);
    glyph(80, y, vertical);
    pc::move_cursor(2, y);
    for (int x = 2; x <= 79; ++x) pc::put_char(' ');
  }
  for (int x = 2; x <= 79; ++x) {
    glyph(x, 1, horizontal);
    glyph(x, 20, horizontal);
    glyph(x, 22, horizontal);
    glyph(x, 24, horizontal);
  }
  glyph(1, 1, topleft);
  glyph(80, 1, topright);
  glyph(1, 24, bottomleft);
  glyph(80, 24, bottomright);
  glyph(1, 20, teeright);
  glyph(80, 20, teeleft);
  glyph(1, 22, teeright);
  glyph(80, 22, teeleft);
  for (int x : {23, 33, 53}) {
    glyph(x, 20, teedown);
    glyph(x, 21, vertical);
    glyph(x, 22, teeup);
  }
  glyph(74, 22, teedown);
  glyph(74, 23, vertical);
  glyph(74, 24, teeup);
}

void drawswitch(int labelx, const char* label, int entry) {
  disp(labelx, 23, label, 15, 0);
  dispswitch(labelx + 4, entry);
}

void drawfields() {
  disp(3, 21, "CALL:", 15, 0);
  disp(info[HISCALL].xloc, 21, info[HISCALL].buff, 10, 0);
  disp(25, 21, "RST:", 15, 0);
  disp(info[RST].xloc, 21, info[RST].buff, 10, 0);
  disp(35, 21, "NAME:", 15, 0);
  disp(info[HISNAME].xloc, 21, info[HISNAME].buff, 10, 0);
  disp(55, 21, "QTH:", 15, 0);
  disp(info[HISQTH].xloc, 21, info[HISQTH].buff, 10, 0);

  disp(3, 23, "CNDX:", 15, 0);
  disp(8, 23, rxmsg, 10, 0);
  disp(14, 23, "BAUD:", 15, 0);
  disp(19, 23, "45", 10, 0);
  drawswitch(25, "UOS:", UOS);
  drawswitch(35, "DDL:", DIDDLE);
  drawswitch(45, "ADC:", ADC);
  drawswitch(56, "ACR:", ACR);
  drawswitch(66, "KOS:", KOS);
  disp(76, 23, "LTR", 15, 0);
}

}  // namespace

void initscreen() {
  pc::text_mode();
  pc::write_console(curon);
  pc::window(1, 1, 80, 25);
  pc::background_colour(0);
  pc::text_colour(15);
  drawframe();
  drawfields();
  // What the machine has to say of its devices is read with the received text.
  pc::notice_window(3, 2, 78, 19);

  flashmessage(1, credit, 3);
}
