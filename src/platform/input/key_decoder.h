// Turns the bytes a terminal emulator sends (xterm, VTE, tmux, rxvt, the Linux console; UTF-8)
// into the key codes a PC/AT BIOS keyboard service gives, and SGR or X10 mouse reports into
// mouse reports. Pure: no I/O, no clock; the caller says when a pause ended a sequence.
//
// Choices where terminals and the BIOS disagree:
// - Keys are those of the BIOS service that knows no enhanced keys: F11, F12 and the
//   combinations only an enhanced keyboard reports (Ctrl+Up, Alt+arrows, Alt+Enter, Alt with
//   punctuation...) give no key of their own; a navigation key with such modifiers is the plain
//   key, a combination without any code gives nothing. F11 and F12, with any modifiers, are
//   host keys instead, for the host's own controls.
// - ESC ESC followed by a sequence is Alt with that key (rxvt and older tmux report Alt so):
//   ESC ESC [A is Up, ESC ESC OP is Alt+F1. ESC ESC followed by anything else is the Esc key,
//   then the second ESC starts afresh.
// - LF (Ctrl+J, Ctrl+Enter on some terminals) is Ctrl+Enter 0x1C0A; CR is Enter 0x1C0D.
// - Shifted F-keys without a modifier parameter (ESC [25~ ... ESC [34~) mean different keys on
//   rxvt and the Linux console, so they give nothing, like F11 and F12.
// - Non-ASCII characters are dropped: BIOS key codes carry none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string_view>
#include <vector>

namespace pc {

// Key codes the host edge needs by name too: the keys that stop a transmission.
namespace bios_key {
inline constexpr std::uint16_t esc = 0x011B, f1 = 0x3B00, down = 0x5000;
}  // namespace bios_key

struct MouseReport {
  int column, row;  // 1-based cells
  int buttons;      // bit0 left, bit1 right, bit2 middle held
  bool motion;
};

// A key the BIOS keyboard has no code for, which the host may take for itself: F11 or F12,
// with the modifiers the terminal reported.
struct HostKey {
  enum Modifier { shift = 1, alt = 2, ctrl = 4 };  // as terminals number them
  int function;   // 11 or 12
  int modifiers;  // Modifier bits
  bool operator==(const HostKey&) const = default;
};

class KeyDecoder {
 public:
  // Beyond these, decoded keys and reports are dropped, as a full BIOS buffer drops keys.
  static constexpr std::size_t max_queued_keys = 4096;
  static constexpr std::size_t max_queued_reports = 256;
  // Longest control sequence kept; a longer one is consumed and dropped.
  static constexpr std::size_t max_sequence = 64;

  void feed(std::uint8_t byte);
  // No byte came for a while: a lone ESC is the Esc key, any other incomplete sequence is
  // dropped (ESC O and ESC P alone are Alt+O and Alt+P).
  void timeout();
  bool pending() const { return state_ != State::ground; }
  bool take_key(std::uint16_t& code);
  bool take_mouse(MouseReport& report);
  bool take_host_key(HostKey& key);

 private:
  enum class State : std::uint8_t {
    ground,
    escape,         // after ESC (or ESC ESC)
    string_intro,   // after ESC P, X, ], ^ or _: the next byte tells a string from Alt+key
    sequence,       // inside a CSI or SS3 sequence
    linux_fkey,     // after ESC [ [ (Linux console F1-F5)
    string,         // inside an OSC, DCS, SOS, PM or APC string
    string_escape,  // ESC inside a string: ST, or the start of a new sequence
    x10_mouse,      // the three raw bytes after ESC [ M
  };

  void reset();
  void push_key(std::uint16_t code);
  void push_mouse(int code, int column, int row, bool release);
  bool push_host_key(std::uint8_t final_byte);
  void on_ground(std::uint8_t byte);
  void on_escape(std::uint8_t byte);
  void on_string_intro(std::uint8_t byte);
  void on_sequence(std::uint8_t byte);
  void on_linux_fkey(std::uint8_t byte);
  void on_string(std::uint8_t byte);
  void on_x10_mouse(std::uint8_t byte);
  void finish_sequence(std::uint8_t final_byte);
  bool lone_ss3() const { return ss3_ && length_ == 0 && !overflow_; }
  bool rxvt_shifted_key() const;

  State state_ = State::ground;
  bool alt_ = false;  // ESC ESC: the sequence that follows is Alt+key
  bool ss3_ = false;  // the sequence is ESC O, not ESC [
  bool overflow_ = false;
  std::uint8_t introducer_ = 0;
  std::size_t length_ = 0;
  std::uint8_t sequence_[max_sequence] = {};
  int held_buttons_ = 0;
  std::deque<std::uint16_t> keys_;
  std::deque<MouseReport> reports_;
  std::deque<HostKey> host_keys_;
};

// Feeds all bytes, then a timeout; the keys decoded, for tests.
std::vector<std::uint16_t> decode_keys(std::string_view bytes);

}  // namespace pc
