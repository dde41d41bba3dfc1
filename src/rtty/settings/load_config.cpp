// Reading the operator's settings file at start-up, showing the result on the status row and
// greeting on the message row, and opening the port with the settings read.
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "rtty/rtty.h"

namespace {

// Column 80 of the bottom row would wrap and scroll the whole screen, so a message stops at 79.
constexpr int messagewidth = 79;

// Cuts the line at its separator, the first colon after some other character, and returns the
// value behind it, or nullptr when there is none; the line keeps only its keyword part.
char* splitline(char* line) {
  char* keyword = line + std::strspn(line, ":");
  char* separator = std::strchr(keyword, ':');
  if (*keyword == '\0' || separator == nullptr) return nullptr;
  *separator = '\0';
  char* value = separator + 1;
  return *value == '\0' ? nullptr : value;
}

// A setting whose value in the file is none of its choices keeps the choice it had; start-up
// says so, for the last line of each setting when that one was not taken.
struct refusal {
  char value[24];  // as written, cut short; "" when the setting's last line was taken
  bool blank;      // a choice's number stands in it without the blank the choice holds
};
refusal refused[configentries];

// A choice's text up to its blank ("45 " is 45).
int choicelength(const char* item) { return static_cast<int>(std::strcspn(item, " ")); }

void refuse(const char* value, const configentry& entry) {
  refusal& r = refused[&entry - config];
  int length = static_cast<int>(std::strcspn(value, "\n"));
  std::snprintf(r.value, sizeof r.value, "%.*s", length, value);
  r.blank = false;
  for (int j = 0; j < entry.num; ++j) {
    const char* item = entry.item[j];
    std::string_view number(item, static_cast<std::size_t>(choicelength(item)));
    bool hasblank = number.size() < std::strlen(item);
    if (hasblank && std::string_view(value).find(number) != std::string_view::npos) r.blank = true;
  }
}

void readentry(char* line, configentry& entry) {
  char* value = splitline(line);
  if (value == nullptr) return;
  // Every choice is tried, so the last one found in the value wins ("15" over "5").
  bool taken = false;
  for (int j = 0; j < entry.num; ++j) {
    if (std::strstr(value, entry.item[j]) != nullptr) {
      entry.condx = static_cast<std::int16_t>(j);
      taken = true;
    }
  }
  if (taken) {
    refused[&entry - config].value[0] = '\0';
  } else {
    refuse(value, entry);
  }
}

// "SPEED: 75 is none of 45, 50, 56, 75 (write a blank after the number); 45 taken."
void tellrefused() {
  for (int k = 0; k < configentries; ++k) {
    refusal& r = refused[k];
    if (r.value[0] == '\0') continue;
    const configentry& entry = config[k];
    char line[192];
    int used = std::snprintf(line, sizeof line, "%s: %s is none of ", entry.key, r.value);
    for (int j = 0; j < entry.num && used < static_cast<int>(sizeof line); ++j) {
      used += std::snprintf(line + used, sizeof line - static_cast<std::size_t>(used), "%s%.*s",
                            j == 0 ? "" : ", ", choicelength(entry.item[j]), entry.item[j]);
    }
    if (used < static_cast<int>(sizeof line)) {
      const char* taken = entry.item[entry.condx];
      std::snprintf(line + used, sizeof line - static_cast<std::size_t>(used), "%s; %.*s taken.",
                    r.blank ? " (write a blank after the number)" : "", choicelength(taken),
                    taken);
    }
    newsline(line, 12);
    r.value[0] = '\0';
  }
}

void readrecord(char* line, inforecord& record) {
  char* value = splitline(line);
  if (value == nullptr) return;
  std::size_t length = std::strlen(value);
  if (length > 0 && value[length - 1] == '\n') value[--length] = '\0';
  if (length < sizeof record.buff) std::memcpy(record.buff, value, length + 1);
}

// A line sets at most one thing: the first key found takes the value and cuts the line down to
// its keyword part, where the keys after it find no value.
void applyline(char* line) {
  for (configentry& entry : config) {
    if (std::strstr(line, entry.key) != nullptr) readentry(line, entry);
  }
  for (int r : {MYCALL, MYQTH, MYNAME}) {
    if (std::strstr(line, info[r].key) != nullptr) readrecord(line, info[r]);
  }
}

// False when the file could not be opened.
bool readfile(const char* fname, const char* found) {
  // The file found lies in the directory that the pattern names.
  const char* slash = std::strrchr(fname, '/');
  int directory = slash == nullptr ? 0 : static_cast<int>(slash - fname + 1);
  char path[2 * sizeof fbuff];
  std::snprintf(path, sizeof path, "%.*s%s", directory, fname, found);

  pc::TextFile* f = pc::open_text(path, "r");
  if (f == nullptr) return false;
  while (pc::read_line(fbuff, 255, f) != nullptr) applyline(fbuff);
  pc::close_text(f);
  return true;
}

// The path as it fits into room characters: when too long, its start and its end around
// "...", the start taking the odd character.
void fitpath(char* out, std::size_t size, const char* path, int room) {
  int length = static_cast<int>(std::strlen(path));
  if (length <= room) {
    std::snprintf(out, size, "%s", path);
    return;
  }
  int keep = room > 3 ? room - 3 : 0;
  int tail = keep / 2;
  std::snprintf(out, size, "%.*s...%s", keep - tail, path, path + length - tail);
}

enum outcome { loaded, unreadable, notfound };

void formatmessage(outcome result, const char* path) {
  switch (result) {
    case loaded:
      std::snprintf(fbuff, sizeof fbuff, "Hi %s, Configuration '%s' was successfuly loaded.",
                    info[MYNAME].buff, path);
      break;
    case unreadable:
      std::snprintf(fbuff, sizeof fbuff, "Configuration '%s' could not be read.", path);
      break;
    case notfound:
      std::snprintf(fbuff, sizeof fbuff, "Configuration '%s' was not found.", path);
      break;
  }
}

// Builds the message of the outcome in fbuff, the path shortened so that it fits row 25.
void configmessage(outcome result, const char* fname) {
  formatmessage(result, "");
  char shown[messagewidth + 1];
  fitpath(shown, sizeof shown, fname, messagewidth - static_cast<int>(std::strlen(fbuff)));
  formatmessage(result, shown);
  // A name of at most 26 characters always leaves room for the path; this only guards the row.
  fbuff[messagewidth] = '\0';
}

}  // namespace

void load_config(const char* fname) {
  outcome result = notfound;
  pc::FileSearch search;
  if (pc::find_first(fname, search)) {
    result = readfile(fname, search.name) ? loaded : unreadable;
    pc::window(1, 1, 80, 25);
    dispstatus();
  }
  configmessage(result, fname);

  OpenCom(config[PORT].condx, choicenum(SPEED), 0, 0, 4);

  pc::window(1, 1, 80, 25);
  int length = static_cast<int>(std::strlen(fbuff));
  int x = (80 - length) / 2;
  flashmessage(x < 1 ? 1 : x, fbuff, result == loaded ? 7 : 12);
  tellrefused();
}
