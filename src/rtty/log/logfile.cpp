// The log capture's file, read by the screen to colour the shift indicator.
#include "rtty/rtty.h"

pc::TextFile* logfile = nullptr;
char logfname[16];

void logchar(int c) {
  if (logfile != nullptr) pc::write_char(c, logfile);
}
