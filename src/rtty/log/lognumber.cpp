// Running numbers of the day's logs: a new log gets the number after the highest one of the
// day, or once 99 is reached the lowest one still free, so no log is ever reused.
#include <cctype>
#include <cstring>

#include "rtty/rtty.h"

namespace {
constexpr int datedigits = 6;  // YYMMDD before the number
constexpr int lastnumber = 99;
}  // namespace

void countlog(logday& day, const char* name) {
  // The number is what digits follow the date: "27010107.LOG" is 7, "2701017.LOG" 7 as well,
  // "270101AB.LOG" and "270101.LOG" are 0.
  const char* p = std::strlen(name) > datedigits ? name + datedigits : "";
  int n = 0;
  int digits = 0;
  for (; std::isdigit(static_cast<unsigned char>(p[digits])) != 0; ++digits) {
    n = n * 10 + (p[digits] - '0');
    if (n > lastnumber) return;  // not a name this terminal writes
  }
  if (n > day.highest) day.highest = n;
  // Only a name of the full form occupies its number.
  if (digits == 2 && p[2] == '.') day.taken[n] = true;
}

int nextlog(const logday& day) {
  if (day.highest < lastnumber) return day.highest + 1;
  for (int n = 1; n <= lastnumber; ++n) {
    if (!day.taken[n]) return n;
  }
  return day.taken[0] ? -1 : 0;
}
