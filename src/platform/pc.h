// The machine the terminal is written for: an 80x25 colour text console, the BIOS keyboard,
// a speaker tone, a millisecond clock, DOS-style text files and a way out. This is the one
// header the terminal includes to reach it; whether a real host or the test simulation stands
// behind it is decided by whoever powers the machine on.
#pragma once

#include <cstdint>

namespace pc {

// ---- console ------------------------------------------------------------------------------
// Coordinates are 1-based, column first. Positions count from the current window's corner.
constexpr int screen_columns = 80;
constexpr int screen_rows = 25;

void text_mode();                                       // 80x25, 16 colours; clears, full window
void window(int left, int top, int right, int bottom);  // absolute corners; becomes current
void move_cursor(int x, int y);
int cursor_x();
int cursor_y();
void text_colour(int colour);        // 0-15
void background_colour(int colour);  // 0-15
// Output at the cursor: 7 bell, 8 back (not past column 1), 9 tab to 1+8k, 10 line feed,
// 13 carriage return; every other code is a glyph. Writing the last column wraps at once and
// the bottom row scrolls. A code page 932 lead and trail byte make one two-cell character.
void put_char(int code);
void put_text(const char* text);
void print(const char* format, ...) __attribute__((format(printf, 1, 2)));
void clear_window();
// Copies a rectangle of cells (absolute corners) to a buffer of 2 bytes a cell (character,
// attribute = text colour | background << 4) row by row, and back.
void save_cells(int left, int top, int right, int bottom, void* buffer);
void restore_cells(int left, int top, int right, int bottom, const void* buffer);
// The standard output stream as the console driver reads it: ESC "[>5h" hides the cursor,
// ESC "[>5l" shows it, BEL beeps; everything else is ignored.
void write_console(const char* text);
void set_break_check(bool on);

// ---- keyboard (BIOS) ----------------------------------------------------------------------
// Key codes are scan code << 8 | character; keys without a character have character 0.
bool key_waiting();
std::uint16_t read_key();
// Blocking read of one character without echo; a key without a character gives 0 first and
// its scan code on the next call.
int read_char();

// ---- I/O ports and interrupts --------------------------------------------------------------
// Unmapped ports read 0xFF. Interrupts are taken between platform calls while enabled; a
// handler runs with interrupts disabled and is expected to acknowledge its controller.
using InterruptHandler = void (*)();
std::uint8_t port_in(std::uint16_t address);
void port_out(std::uint16_t address, std::uint8_t value);
InterruptHandler get_vector(int number);
void set_vector(int number, InterruptHandler handler);
void disable_interrupts();
void enable_interrupts();

// ---- speaker ------------------------------------------------------------------------------
// A continuous tone of the frequency, replacing the one sounding, until nosound. While a tone
// sounds, delays run on the sound's own timeline, so every tone lasts exactly as long as the
// delays between its changes, whatever else the program does meanwhile.
void sound(unsigned hz);
void nosound();

// ---- time -----------------------------------------------------------------------------------
void delay_ms(unsigned milliseconds);
// True UTC seconds since 1970-01-01 00:00:00.
std::int64_t seconds_since_1970();
struct Date {
  int year;   // four digits
  int month;  // 1-12
  int day;    // 1-31
};
Date local_date();

// ---- files (DOS text mode) ------------------------------------------------------------------
// Names are matched case-insensitively: "RTTY1.TXT" opens rtty1.txt. A name that does not exist
// is created as given (its existing directories found case-insensitively). At most 8 files are
// open at once; opening another fails.
struct TextFile;
// mode "r" reads (CR dropped, 0x1A ends the file), "w" creates or empties, "a" appends,
// "x" creates only when no such file exists; writing stores LF as CR LF. A "t" may follow the
// letter. nullptr on failure. Only a regular file is opened: a directory, a FIFO or a device is
// treated as missing, so neither opening nor reading ever waits.
TextFile* open_text(const char* name, const char* mode);
// Reads up to size-1 characters, through the line end; nullptr at end of file or error (and
// when size < 2).
char* read_line(char* buffer, int size, TextFile* file);
// Writes are buffered; false when data could not be written, then and on every later write.
bool write_char(int code, TextFile* file);
bool write_text(const char* text, TextFile* file);
bool flush_text(TextFile* file);  // hands buffered data to the operating system
bool close_text(TextFile* file);  // false too when an earlier write of the file had failed

// Appends text to the end of a file (found by name as above, created when missing) in one
// write, and hands it to the disk before returning; a file is never truncated. A file that is
// new or empty gets `header` first, in the same write; processes appending at once take turns
// (a lock over the file), so there is one header and whole records. False when not all of it
// reached the file; nothing of it is then left there.
bool append_record(const char* name, const char* header, const char* text);

// Directory search with DOS wildcards, case-insensitive: "*" matches the rest of the name or
// extension part, "?" one character, or none at the end of a part; a pattern without a dot
// matches only names without an extension, except "*". The pattern may start with a directory
// ("LOGS/2412??.LOG"); only regular files are found, in the order the directory gives (any).
// The search holds no open resource, so it may be abandoned at any point.
struct FileSearch {
  char name[256];     // the match just found: the file name alone, without the directory
  char pattern[256];  // private to the search
  long position;      // private to the search
};
bool find_first(const char* pattern, FileSearch& search);  // false when nothing matches
bool find_next(FileSearch& search);                        // false when no more match

// ---- mouse driver -----------------------------------------------------------------------------
// The resident mouse driver in its own units: on the 80x25 text screen a cell is 8 wide and 8
// high, so the cell at column c, row r is x = (c - 1) * 8, y = (r - 1) * 8. The driver keeps a
// show count: a reset hides the pointer and sets it to -1, show raises it (never above 0),
// hide lowers it, and the pointer is visible while it is 0. Without a driver the reset says
// so, show and hide do nothing and the position is 0, 0 with no button held.
bool mouse_reset(int& buttons);      // true when a driver is installed; buttons: how many
void mouse_show();
void mouse_hide();
int mouse_position(int& x, int& y);  // the button word: bit 0 left, bit 1 right, bit 2 middle
// The BIOS equipment list; bit 2 (value 4) set means a pointing device is installed.
std::uint16_t equipment_word();

// ---- the machine's notices ------------------------------------------------------------------
// The machine tells the operator about its devices (one absent, lost or back, a speaker that
// cannot sound) in lines of colour 12, wrapped at blanks, at the cursor of the window named
// here, whenever the keyboard is polled with that window current and the cursor shown. Until a
// window is named, and while the program is elsewhere, they wait.
void notice_window(int left, int top, int right, int bottom);
// Whether the program keys the speaker (sends tones); notices about it wait while it does not.
void speaker_in_use(bool used);

// ---- the rig ---------------------------------------------------------------------------------
// What the station's transceiver is tuned to, when the machine can ask it (its CAT port).
struct RigTuning {
  std::int64_t frequency_hz;
  char mode[16];  // the rig's own name of its mode ("USB", "PKTLSB", "RTTY"); "" when unknown
};
bool rig_tuning(RigTuning& tuning);  // false when no rig tells

// ---- the terminal unit -------------------------------------------------------------------------
// The shift the terminal works with, in Hz. A terminal unit of the machine's own follows it, as
// the operator turns a hardware unit's shift switch to match; a unit on a serial port is not
// told.
void unit_shift(unsigned hz);

// ---- process --------------------------------------------------------------------------------
// Ends the program with the code, restoring the user's terminal first.
[[noreturn]] void exit_program(int code);

}  // namespace pc
