// The machine between the terminal and its edge: console calls go to the console model, time
// and the outside world go to the edge.
#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "platform/console/console.h"
#include "platform/pc/core.h"
#include "platform/pc/edge.h"
#include "platform/files/open_files.h"
#include "platform/machine/machine.h"
#include "platform/pc.h"
#include "platform/pc/tone.h"

namespace pc {

namespace {
Edge* the_edge = nullptr;
Console the_console;

ToneOutput* speaker = nullptr;
struct Speaker {
  bool sounding = false;
  // While a tone sounds, the moment the speaker's timeline has reached: delays add to it, and
  // tone changes are placed on it, so scheduling delays never reach the signal. A program late
  // on its delays catches up with the clock (its delays return at once) while the sound stays
  // exact; only a wait for input, which lasts as long as the operator likes, breaks the
  // timeline.
  std::uint64_t sound_time_us = 0;
  bool waited_for_input = true;
};
Speaker tone;

std::uint64_t sound_moment() {
  if (!tone.sounding || tone.waited_for_input) tone.sound_time_us = the_edge->now_us();
  tone.waited_for_input = false;
  return tone.sound_time_us;
}
}  // namespace

Edge& edge() { return *the_edge; }

// Everything starts as after a cold start: the devices attached afterwards, the files closed.
void power_on(Edge& edge) {
  the_edge = &edge;
  the_console = Console{};
  tone = {};
  reset_keyboard();
  reset_mouse_driver();
  reset_machine();
  reset_com_devices();
  reset_notices();
  close_all_files();
}

Console& console() { return the_console; }

static void ring_bells() {
  for (int rung = the_console.take_bells(); rung > 0; --rung) the_edge->bell();
}

void text_mode() {
  note_activity();
  the_console.text_mode();
}

void window(int left, int top, int right, int bottom) {
  note_activity();
  the_console.window(left, top, right, bottom);
}

void move_cursor(int x, int y) {
  note_activity();
  the_console.move_cursor(x, y);
}

int cursor_x() { return the_console.cursor_x(); }
int cursor_y() { return the_console.cursor_y(); }

void text_colour(int colour) { the_console.text_colour(colour); }
void background_colour(int colour) { the_console.background_colour(colour); }

void put_char(int code) {
  note_activity();
  the_console.put(static_cast<std::uint8_t>(code));
  ring_bells();
}

void put_text(const char* text) {
  note_activity();
  for (; *text != '\0'; ++text) the_console.put(static_cast<std::uint8_t>(*text));
  ring_bells();
}

void print(const char* format, ...) {
  char line[1024];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(line, sizeof line, format, arguments);
  va_end(arguments);
  put_text(line);
}

void clear_window() {
  note_activity();
  the_console.clear_window();
}

void save_cells(int left, int top, int right, int bottom, void* buffer) {
  the_console.save(Rect{left, top, right, bottom}, static_cast<std::uint8_t*>(buffer));
}

void restore_cells(int left, int top, int right, int bottom, const void* buffer) {
  note_activity();
  the_console.restore(Rect{left, top, right, bottom}, static_cast<const std::uint8_t*>(buffer));
}

void write_console(const char* text) {
  note_activity();
  the_console.driver_stream(text);
  ring_bells();
}

// Ctrl+C reaches the terminal as a key in raw mode, so no break can interrupt a call and
// there is nothing to check.
void set_break_check(bool) {}

void connect_speaker(ToneOutput* output) { speaker = output; }

void note_input_wait() { tone.waited_for_input = true; }

void sound(unsigned hz) {
  note_activity();
  std::uint64_t at = sound_moment();
  tone.sounding = true;
  if (speaker != nullptr) speaker->set_tone(hz, at);
}

void nosound() {
  note_activity();
  if (!tone.sounding) return;
  std::uint64_t at = sound_moment();
  tone.sounding = false;
  if (speaker != nullptr) speaker->set_tone(0, at);
}

// The machine goes on while the program waits: characters that arrive are taken by the UARTs
// and their interrupts run, as the serial interrupt of the real machine does not stop for a
// delay, so the receive ring holds what came during the wait and no more.
static void wait_until(std::uint64_t time_us) {
  for (;;) {
    service_machine();
    if (the_edge->now_us() >= time_us) return;
    the_edge->sleep_until(std::min(time_us, next_device_event_us()));
  }
}

void delay_ms(unsigned milliseconds) {
  note_activity();
  show_screen();
  std::uint64_t length = std::uint64_t{milliseconds} * 1000;
  if (tone.sounding) {
    tone.sound_time_us = sound_moment() + length;
    wait_until(tone.sound_time_us);
  } else {
    wait_until(the_edge->now_us() + length);
  }
}

// On this host the clock keeps true UTC, so the seconds since 1970 are the real ones and their
// UTC breakdown is right whatever the time zone. Taking a local clock as UTC+9 when no zone is
// set is a rule for clocks that run on local time; it has no place here.
std::int64_t seconds_since_1970() { return the_edge->utc_seconds(); }

Date local_date() { return the_edge->local_date(); }

bool rig_tuning(RigTuning& tuning) { return the_edge->rig_tuning(tuning); }

void unit_shift(unsigned hz) { the_edge->unit_shift(hz); }

void exit_program(int code) {
  show_screen();
  if (speaker != nullptr) speaker->finish();
  the_edge->leave(code);
  __builtin_unreachable();
}

}  // namespace pc
