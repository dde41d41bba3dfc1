// Message files RTTY0.TXT to RTTY9.TXT: the operator's own texts in the macro language, read
// line by line and sent as they stand. They are only ever read.
#include <cstdio>
#include <cstring>

#include "rtty/rtty.h"

bool readmsgline(pc::TextFile* file) {
  // 254 characters at most, so a long line comes in pieces. A NUL byte has no place in a
  // text and would cut the piece short, so it is dropped as the file reader drops CR; the
  // last NUL is then the end of what was read, since the rest of the buffer was filled first.
  constexpr int piece = 255;
  std::memset(fbuff, 0x7F, piece);
  if (pc::read_line(fbuff, piece, file) == nullptr) return false;
  int length = piece - 1;
  while (fbuff[length] != '\0') --length;
  int kept = 0;
  for (int i = 0; i < length; ++i) {
    if (fbuff[i] != '\0') fbuff[kept++] = fbuff[i];
  }
  fbuff[kept] = '\0';
  return true;
}

int sendtextfile(int n) {
  // The type-ahead entry that called us stays where it is: the main loop removes it, and keys
  // typed during the send queue up behind it.
  char name[64];
  std::snprintf(name, sizeof name, "RTTY%d.TXT", n);
  pc::TextFile* file = pc::open_text(name, "r");
  if (file == nullptr) {
    pc::write_console("\a");
    return 1;
  }
  ++msgsending;
  while (msgstop == 0 && readmsgline(file)) sendtext2(fbuff);
  --msgsending;
  pc::close_text(file);
  return 0;
}
