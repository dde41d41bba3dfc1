// The macro language: a text is sent character by character, "#" and "@" switch the
// transmitter, "%" and a letter insert a QSO record or a time stamp. Only what stands while
// transmitting goes on the air.
#include "rtty/rtty.h"

void sendmsgchar(int c) {
  char ch = static_cast<char>(c & 0x7F);
  if (config[FUNC].condx != 0) {
    send_afsk(ch);
  } else {
    send_baudot(ch);
  }
}

namespace {

// The QSO record a macro letter inserts, or -1 for a letter that is no record.
int macrorecord(char letter) {
  switch (letter) {
    case 'C': return HISCALL;
    case 'R': return RST;
    case 'N': return HISNAME;
    case 'Q': return HISQTH;
    case 'M': return MYCALL;
    case 'L': return MYQTH;
    case 'H': return MYNAME;
    default: return -1;
  }
}

// A record value goes out as plain characters: a "#" or "%" in it is no macro.
void sendrecord(int record) {
  const inforecord& r = info[record];
  for (unsigned i = 0; i < sizeof r.buff && r.buff[i] != '\0' && msgstop == 0; ++i) {
    sendmsgchar(r.buff[i]);
  }
}

}  // namespace

void sendtext2(const char* text) {
  ++msgsending;
  for (int i = 0; text[i] != '\0' && msgstop == 0; ++i) {
    char c = text[i] == '\n' ? '\r' : text[i];
    switch (c) {
      case '#':
        if (transmitting == 0) {
          ptt(1);
          leadin();
        }
        break;
      case '@':
        if (transmitting != 0) ptt(0);
        break;
      case '%': {
        char letter = text[i + 1];  // the terminating NUL at worst
        int record = macrorecord(letter);
        if (record >= 0) {
          // Not transmitting, the letter stays to be read as an ordinary character.
          if (transmitting != 0) {
            sendrecord(record);
            ++i;
          }
        } else if (letter == 'P' || letter == 'T') {
          if (transmitting != 0) sendtime(letter == 'P' ? 1 : 0);
          ++i;
        }
        break;
      }
      default:
        if (transmitting != 0) sendmsgchar(c);
        break;
    }
  }
  --msgsending;
}
