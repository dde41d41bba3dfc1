// The log capture's file, read by the screen to colour the shift indicator.
#include "rtty/rtty.h"

pc::TextFile* logfile = nullptr;
char logfname[16];
