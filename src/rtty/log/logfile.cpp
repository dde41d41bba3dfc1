// Log capture: a new file of the day for the text of a contact, the writers of the receive path
// and the serial sender, and the F8 key that starts and stops it.
#include <cstdio>

#include "rtty/rtty.h"

pc::TextFile* logfile = nullptr;
char logfname[16];

namespace {

constexpr int started = 2;  // green: capture is on
constexpr int stopped = 4;  // red: capture is off, or never began

// A line shown at the cursor of the receive window must begin on a row of its own.
const char* newline() { return pc::cursor_x() == 1 ? "" : "\r\n"; }

// The shift indicator takes the colour of the capture state. Its letters are kept as they
// stand: after a blank was sent, state is 0 and would show FIG while letters go out.
void shiftcolour() {
  std::uint8_t cells[3 * 2];
  pc::save_cells(76, 23, 78, 23, cells);
  for (int i = 1; i < 6; i += 2) cells[i] = logfile != nullptr ? 10 : 15;
  pc::restore_cells(76, 23, 78, 23, cells);
}

// White on the background from the cursor on; the text after it is white on black again.
void showline(const char* text, int bc) {
  disp(pc::cursor_x(), pc::cursor_y(), text, 15, bc);
  shiftcolour();
  pc::background_colour(0);
}

constexpr const char* notwritten = "could not be written";
constexpr const char* removed = "was removed";

// The writers may be in the middle of a message in fbuff, so the notice has its own buffer.
void capturelost(const char* why) {
  char line[96];
  std::snprintf(line, sizeof line, "%s Log %s %s: capture stopped. \r\n", newline(), logfname,
                why);
  showline(line, stopped);
}

void stopcapture(const char* why) {
  pc::close_text(logfile);
  logfile = nullptr;
  capturelost(why);
}

// A log deleted from outside would take the rest of the contact with it when it is closed.
bool stillthere() {
  pc::FileSearch search;
  return pc::find_first(logfname, search);
}

}  // namespace

void logchar(int c) {
  if (logfile == nullptr) return;
  if (!pc::write_char(c, logfile)) {
    stopcapture(notwritten);
    return;
  }
  // Each line reaches the disk as it ends, so a crash or a power cut loses one line at most.
  if (c != '\n') return;
  if (!pc::flush_text(logfile)) {
    stopcapture(notwritten);
  } else if (!stillthere()) {
    stopcapture(removed);
  }
}

int log_capture(int sw) {
  if (sw == 0) return pc::close_text(logfile) ? 0 : 1;

  pc::Date today = pc::local_date();
  std::snprintf(fbuff, sizeof fbuff, "%04d%02d%02d", today.year, today.month, today.day);
  const char* date = fbuff + 2;  // YYMMDD
  std::snprintf(logfname, sizeof logfname, "%.6s??.LOG", date);

  logday day{-1, {}};
  pc::FileSearch search;
  for (bool found = pc::find_first(logfname, search); found; found = pc::find_next(search)) {
    countlog(day, search.name);
  }
  logfile = nullptr;
  // The search sees only regular files, so a name can be taken by something else (a
  // directory, a dangling link) or by a file that appeared meanwhile: the exclusive create
  // leaves it as it is, and the next free number is tried, until none is left. A start that
  // fails shows the first name tried, or with all hundred numbers of the day taken the
  // pattern searched.
  char firsttried[sizeof logfname] = "";
  for (int n = nextlog(day); n >= 0 && logfile == nullptr; n = nextlog(day)) {
    // n is 0-99; the remainder tells the compiler that two digits are all it takes.
    std::snprintf(logfname, sizeof logfname, "%.6s%02d.LOG", date, n % 100);
    if (firsttried[0] == '\0') std::snprintf(firsttried, sizeof firsttried, "%s", logfname);
    logfile = pc::open_text(logfname, "x");
    if (logfile == nullptr) countlog(day, logfname);
  }
  if (logfile == nullptr && firsttried[0] != '\0') {
    std::snprintf(logfname, sizeof logfname, "%s", firsttried);
  }
  return logfile == nullptr ? 1 : 0;
}

void logswitch() {
  if (logfile != nullptr) {
    bool gone = !stillthere();
    int failed = log_capture(0);
    logfile = nullptr;
    if (failed != 0 || gone) {
      capturelost(failed != 0 ? notwritten : removed);
      return;
    }
    std::snprintf(fbuff, sizeof fbuff, "%s STOPPED : %s \r\n", newline(), logfname);
  } else {
    log_capture(1);
    std::snprintf(fbuff, sizeof fbuff, "%s STARTED : %s \r\n", newline(), logfname);
  }
  showline(fbuff, logfile != nullptr ? started : stopped);
}
