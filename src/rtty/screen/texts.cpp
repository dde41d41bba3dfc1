// Constant texts of the screen.
#include "rtty/rtty.h"

const char* const rxmsg = "RX";
const char* const txmsg = "TX";
const char* const onmsg = "ON ";  // as wide as "OFF", so a toggle leaves no stale letter
const char* const ofmsg = "OFF";
const char* const curoff = "\x1b[>5h";
const char* const curon = "\x1b[>5l";
const char* const credit = "MORVANTI RTTY Terminal  Version " MORVANTI_VERSION;
const char* const discre =
    "                                                                               ";

static_assert(sizeof("                                                                               ") == 80);
