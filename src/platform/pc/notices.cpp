// What the machine has to tell the operator about its devices waits here until the program is
// at the window it named for it, and is then written there in lines of their own, wrapped at
// blanks. What concerns the speaker waits for as long as the program does not key it.
#include <cstdio>
#include <cstring>

#include "platform/console/console.h"
#include "platform/pc/core.h"
#include "platform/pc/edge.h"
#include "platform/machine/machine.h"
#include "platform/pc.h"

namespace pc {

namespace {

constexpr int max_waiting = 8;
constexpr int notice_colour = 12;

struct Waiting {
  char text[240];
  bool about_speaker;
};

struct Notices {
  bool window_named = false;
  Rect window{};
  bool speaker_used = false;
  Waiting waiting[max_waiting] = {};
  int count = 0;
};
Notices notices;

void post(const char* text, bool about_speaker) {
  for (int i = 0; i < notices.count; ++i) {
    if (std::strcmp(notices.waiting[i].text, text) == 0) return;  // told once is enough
  }
  if (notices.count == max_waiting) return;
  Waiting& slot = notices.waiting[notices.count++];
  std::snprintf(slot.text, sizeof slot.text, "%s", text);
  slot.about_speaker = about_speaker;
}

// The program is at its text: the named window current, with its cursor on.
bool window_ready() {
  const Rect& current = console().current_window();
  const Rect& named = notices.window;
  return notices.window_named && console().cursor_shown() && current.left == named.left &&
         current.top == named.top && current.right == named.right &&
         current.bottom == named.bottom;
}

void new_line() { put_text("\n\r"); }

// Word after word, each that does not fit the rest of the line on the next; a word longer than
// the window wraps where the window ends.
void write_wrapped(const char* text) {
  const int width = notices.window.right - notices.window.left + 1;
  if (cursor_x() != 1) new_line();
  for (const char* word = text; *word != '\0';) {
    if (*word == ' ') {
      ++word;
      continue;
    }
    const int length = static_cast<int>(std::strcspn(word, " "));
    if (cursor_x() != 1) {
      if (cursor_x() + length > width) {  // the blank and the word
        new_line();
      } else {
        put_char(' ');
      }
    }
    for (int i = 0; i < length; ++i) put_char(static_cast<unsigned char>(word[i]));
    word += length;
  }
  if (cursor_x() != 1) new_line();
}

// A line under way (typed, sent or received) is not split by a notice: the notice takes the
// line's place and the line is written again after it, where its text goes on.
void write_notice(const char* text) {
  Console& screen = console();
  const std::uint8_t attribute = screen.attribute();
  const int length = screen.cursor_x() - 1;
  const int left = screen.current_window().left;
  const int row = screen.cursor_row();
  Cell line[Console::columns];
  for (int i = 0; i < length; ++i) line[i] = screen.cell(left + i, row);
  screen.move_cursor(1, screen.cursor_y());
  for (int i = 0; i < length; ++i) put_char(' ');
  screen.move_cursor(1, screen.cursor_y());
  screen.text_colour(notice_colour);
  write_wrapped(text);
  for (int i = 0; i < length; ++i) {
    screen.text_colour(line[i].attribute & 0x0F);
    screen.background_colour(line[i].attribute >> 4);
    screen.put(line[i].code);
  }
  screen.text_colour(attribute & 0x0F);
  screen.background_colour(attribute >> 4);
}

}  // namespace

void notice_window(int left, int top, int right, int bottom) {
  notices.window = Rect{left, top, right, bottom};
  notices.window_named = true;
}

void speaker_in_use(bool used) { notices.speaker_used = used; }

void post_notice(const char* text) { post(text, false); }
void post_speaker_notice(const char* text) { post(text, true); }

void show_machine_notices() {
  if (notices.count == 0 || !window_ready()) return;
  // Taken out first: the machine may post more while they are written.
  Waiting due[max_waiting];
  const int count = notices.count;
  std::memcpy(due, notices.waiting, sizeof due);
  notices.count = 0;
  for (int i = 0; i < count; ++i) {
    if (due[i].about_speaker && !notices.speaker_used) {
      post(due[i].text, true);
    } else {
      write_notice(due[i].text);
    }
  }
}

void reset_notices() { notices = {}; }

}  // namespace pc
