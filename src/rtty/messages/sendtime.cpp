// The UTC time on the air: "0103Z", or "Sun Sep 06 01:03:52 1998 (UTC)".
#include <time.h>

#include <cstdio>
#include <cstring>

#include "rtty/rtty.h"

namespace {
const char* const weekdays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const months[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
}  // namespace

void sendtime(int sw) {
  // The machine's clock keeps true UTC, so its seconds are broken down with no zone at all.
  time_t now = static_cast<time_t>(pc::seconds_since_1970());
  tm t{};
  if (gmtime_r(&now, &t) == nullptr) return;
  char timetext[64];
  std::snprintf(timetext, sizeof timetext, "%s %s %02d %02d:%02d:%02d %4d\n", weekdays[t.tm_wday],
                months[t.tm_mon], t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, t.tm_year + 1900);
  char stamp[64];
  if (sw != 0) {
    // Hour and minute digits sit at fixed places of the time text.
    std::snprintf(stamp, sizeof stamp, "%c%c%c%cZ", timetext[11], timetext[12], timetext[14],
                  timetext[15]);
  } else {
    if (char* end = std::strchr(timetext, '\n')) *end = '\0';
    std::snprintf(stamp, sizeof stamp, "%.57s (UTC)", timetext);
  }
  ++msgsending;
  for (const char* c = stamp; *c != '\0' && msgstop == 0; ++c) sendmsgchar(*c);
  --msgsending;
}
