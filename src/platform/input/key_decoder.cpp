#include "platform/input/key_decoder.h"

#include <algorithm>
#include <array>

namespace pc {

namespace {

constexpr std::uint16_t no_key = 0;
constexpr std::uint16_t esc_key = bios_key::esc;
constexpr std::uint16_t up = 0x4800, down = bios_key::down, left = 0x4B00, right = 0x4D00;
constexpr std::uint16_t home = 0x4700, end = 0x4F00, page_up = 0x4900, page_down = 0x5100;
constexpr std::uint16_t insert = 0x5200, del = 0x5300, back_tab = 0x0F00;
constexpr std::uint16_t ctrl_enter = 0x1C0A, ctrl_backspace = 0x0E7F;
constexpr int f1_scan = bios_key::f1 >> 8, shift_f1_scan = 0x54, ctrl_f1_scan = 0x5E, alt_f1_scan = 0x68;
constexpr int alt_1_scan = 0x78;  // Alt with the top row 1 ... = gives 0x78 ... 0x83

// Modifier bits as terminals report them: the parameter is 1 + these bits.
constexpr int mod_shift = 1, mod_alt = 2, mod_ctrl = 4;

// The US keyboard, one row of keys at a time from its first scan code.
struct KeyRow {
  int first_scan;
  std::string_view plain, shifted;
};
constexpr KeyRow us_rows[] = {
    {0x02, "1234567890-=", "!@#$%^&*()_+"},
    {0x10, "qwertyuiop[]", "QWERTYUIOP{}"},
    {0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
    {0x39, " ", " "},
};

// The key code of every ASCII byte as a terminal sends it.
constexpr std::array<std::uint16_t, 128> make_ascii_keys() {
  std::array<std::uint16_t, 128> keys{};
  for (const KeyRow& row : us_rows) {
    for (std::size_t i = 0; i < row.plain.size(); ++i) {
      int scan = row.first_scan + static_cast<int>(i);
      keys[static_cast<std::uint8_t>(row.plain[i])] = std::uint16_t(scan << 8 | row.plain[i]);
      keys[static_cast<std::uint8_t>(row.shifted[i])] = std::uint16_t(scan << 8 | row.shifted[i]);
    }
  }
  // Ctrl with a letter or one of @ [ \ ] ^ _ sends that character's low five bits.
  for (int c = '@'; c <= '_'; ++c) keys[c & 0x1F] = std::uint16_t((keys[c] & 0xFF00) | (c & 0x1F));
  keys[0x08] = 0x0E08;  // Backspace on terminals that send Ctrl+H for it
  keys[0x7F] = 0x0E08;
  keys[0x09] = 0x0F09;
  keys[0x0A] = ctrl_enter;
  keys[0x0D] = 0x1C0D;
  keys[0x1B] = esc_key;
  return keys;
}
constexpr std::array<std::uint16_t, 128> ascii_keys = make_ascii_keys();

static_assert(std::all_of(ascii_keys.begin(), ascii_keys.end(), [](auto k) { return k != no_key; }),
              "every ASCII byte is a key");
static_assert(ascii_keys['a'] == 0x1E61 && ascii_keys['~'] == 0x297E && ascii_keys[0x1F] == 0x0C1F);

constexpr bool is_lower(int c) { return c >= 'a' && c <= 'z'; }
constexpr bool is_letter(int c) { return is_lower(c) || (c >= 'A' && c <= 'Z'); }

// The BIOS gives Alt codes only for letters and the top row; Alt+Space stays a space.
constexpr std::uint16_t alt_key(int c) {
  if (c == ' ') return ascii_keys[' '];
  if (c <= ' ' || c > '~') return no_key;
  int scan = ascii_keys[c] >> 8;
  if (scan >= 0x02 && scan <= 0x0D) return std::uint16_t((scan - 0x02 + alt_1_scan) << 8);
  return is_letter(c) ? std::uint16_t(scan << 8) : no_key;
}
static_assert(alt_key('c') == 0x2E00 && alt_key('Q') == 0x1000 && alt_key('0') == 0x8100);
static_assert(alt_key('=') == 0x8300 && alt_key('[') == no_key);

constexpr std::uint16_t ctrl_key(int c) {
  if (c == '\r') return ctrl_enter;
  if (c == 0x7F || c == 0x08) return ctrl_backspace;
  if (c == ' ') return ascii_keys[0];
  if (is_lower(c)) c -= 0x20;
  return c >= '@' && c <= '_' ? ascii_keys[c & 0x1F] : no_key;
}

// A character reported with its modifiers (xterm modifyOtherKeys, CSI u).
std::uint16_t modified_character(int c, int mods) {
  if (c < 0 || c > 0x7F) return no_key;
  if (mods & mod_alt) return alt_key(c);
  if (mods & mod_ctrl) return ctrl_key(c);
  if ((mods & mod_shift) && c == '\t') return back_tab;
  if ((mods & mod_shift) && is_lower(c)) c -= 0x20;
  return ascii_keys[c];
}

constexpr std::uint16_t function_key(int number) {
  return number >= 1 && number <= 10 ? std::uint16_t((f1_scan + number - 1) << 8) : no_key;
}

struct CtrlVariant {
  std::uint16_t plain, ctrl;
};
constexpr CtrlVariant ctrl_navigation[] = {
    {left, 0x7300}, {right, 0x7400}, {home, 0x7700},
    {end, 0x7500},  {page_up, 0x8400}, {page_down, 0x7600},
};

// Alt wins over Ctrl, Ctrl over Shift, as in the BIOS.
std::uint16_t with_modifiers(std::uint16_t key, int mods) {
  int scan = key >> 8;
  if ((key & 0xFF) == 0 && scan >= f1_scan && scan < f1_scan + 10) {
    int index = scan - f1_scan;
    if (mods & mod_alt) return std::uint16_t((alt_f1_scan + index) << 8);
    if (mods & mod_ctrl) return std::uint16_t((ctrl_f1_scan + index) << 8);
    if (mods & mod_shift) return std::uint16_t((shift_f1_scan + index) << 8);
    return key;
  }
  if (mods & mod_ctrl) {
    for (const CtrlVariant& variant : ctrl_navigation) {
      if (variant.plain == key) return variant.ctrl;
    }
  }
  return key;
}

// The number in ESC [ n ~ (xterm, VTE, tmux, rxvt, the Linux console).
constexpr std::uint16_t tilde_key(int number) {
  switch (number) {
    case 1: case 7: return home;
    case 2: return insert;
    case 3: return del;
    case 4: case 8: return end;
    case 5: return page_up;
    case 6: return page_down;
    default: break;
  }
  if (number >= 11 && number <= 15) return function_key(number - 10);
  if (number >= 17 && number <= 21) return function_key(number - 11);
  return no_key;
}

// The final letter of ESC [ x or ESC O x.
constexpr std::uint16_t letter_key(int final_byte) {
  switch (final_byte) {
    case 'A': return up;
    case 'B': return down;
    case 'C': return right;
    case 'D': return left;
    case 'H': return home;
    case 'F': return end;
    case 'P': case 'Q': case 'R': case 'S': return function_key(final_byte - 'P' + 1);
    default: return no_key;
  }
}

// The numeric keypad in application mode gives what it gives in numeric mode.
constexpr std::string_view keypad_pairs = "j*k+l,m-n.o/p0q1r2s3t4u5v6w7x8y9X=M\r";

struct Params {
  static constexpr int capacity = 4;
  std::uint8_t marker = 0;  // a private marker < = > ? before the parameters
  bool plain = true;        // only digits and separators
  int count = 1;            // parameters given, empty ones included
  int values[capacity] = {};

  int value(int i) const { return i >= 0 && i < count ? values[i] : 0; }
  int modifiers(int i) const { return value(i) > 1 ? value(i) - 1 : 0; }
};

Params parse_params(const std::uint8_t* bytes, std::size_t length) {
  Params params;
  std::size_t i = 0;
  if (length > 0 && bytes[0] >= 0x3C && bytes[0] <= 0x3F) params.marker = bytes[i++];
  int slot = 0;
  bool sub_parameter = false;  // kitty's ':' alternatives and event types are not needed
  for (; i < length; ++i) {
    std::uint8_t byte = bytes[i];
    if (byte >= '0' && byte <= '9') {
      if (!sub_parameter && slot < Params::capacity) {
        params.values[slot] = std::min(params.values[slot] * 10 + (byte - '0'), 99999);
      }
    } else if (byte == ';') {
      ++slot;
      sub_parameter = false;
    } else if (byte == ':') {
      sub_parameter = true;
    } else {
      params.plain = false;
    }
  }
  params.count = std::min(slot + 1, Params::capacity);
  return params;
}

std::uint16_t csi_key(int final_byte, const Params& params, int extra_mods) {
  if (params.marker != 0 || !params.plain) return no_key;
  int mods = params.modifiers(1) | extra_mods;
  switch (final_byte) {
    case '~':
      if (params.value(0) == 27) return modified_character(params.value(2), mods);
      return with_modifiers(tilde_key(params.value(0)), mods);
    case 'u': return modified_character(params.value(0), mods);
    case 'Z': return back_tab;
    case '^': case '@': return with_modifiers(tilde_key(params.value(0)), mod_ctrl | extra_mods);
    case '$': return with_modifiers(tilde_key(params.value(0)), mod_shift | extra_mods);
    case 'a': case 'b': case 'c': case 'd': return letter_key(final_byte - 0x20);  // rxvt Shift
    default: return with_modifiers(letter_key(final_byte), mods);
  }
}

std::uint16_t ss3_key(int final_byte, const Params& params, int extra_mods) {
  if (params.marker != 0 || !params.plain) return no_key;
  // The modifier is the last parameter: ESC O 5 P and ESC O 1 ; 5 P both occur.
  int mods = params.modifiers(params.count - 1) | extra_mods;
  if (final_byte >= 'a' && final_byte <= 'd') {  // rxvt Ctrl+arrows
    return with_modifiers(letter_key(final_byte - 0x20), mod_ctrl | extra_mods);
  }
  for (std::size_t i = 0; i + 1 < keypad_pairs.size(); i += 2) {
    if (keypad_pairs[i] == final_byte) {
      return ascii_keys[static_cast<std::uint8_t>(keypad_pairs[i + 1])];
    }
  }
  return with_modifiers(letter_key(final_byte), mods);
}

constexpr bool is_string_introducer(std::uint8_t byte) {
  return byte == 'P' || byte == 'X' || byte == ']' || byte == '^' || byte == '_';
}

}  // namespace

void KeyDecoder::feed(std::uint8_t byte) {
  switch (state_) {
    case State::ground: on_ground(byte); break;
    case State::escape: on_escape(byte); break;
    case State::string_intro: on_string_intro(byte); break;
    case State::sequence: on_sequence(byte); break;
    case State::linux_fkey: on_linux_fkey(byte); break;
    case State::string: on_string(byte); break;
    case State::string_escape:
      reset();
      // Any ESC ends a string; unless it is ST, it also starts the next sequence.
      if (byte != '\\') {
        state_ = State::escape;
        on_escape(byte);
      }
      break;
    case State::x10_mouse: on_x10_mouse(byte); break;
  }
}

void KeyDecoder::timeout() {
  if (state_ == State::escape) {
    push_key(esc_key);
    if (alt_) push_key(esc_key);
  } else if (state_ == State::string_intro) {
    push_key(alt_key(introducer_));
  } else if (state_ == State::sequence && lone_ss3()) {
    push_key(alt_key('O'));
  }
  reset();
}

bool KeyDecoder::take_host_key(HostKey& key) {
  if (host_keys_.empty()) return false;
  key = host_keys_.front();
  host_keys_.pop_front();
  return true;
}

bool KeyDecoder::take_key(std::uint16_t& code) {
  if (keys_.empty()) return false;
  code = keys_.front();
  keys_.pop_front();
  return true;
}

bool KeyDecoder::take_mouse(MouseReport& report) {
  if (reports_.empty()) return false;
  report = reports_.front();
  reports_.pop_front();
  return true;
}

void KeyDecoder::reset() {
  state_ = State::ground;
  alt_ = false;
  ss3_ = false;
  overflow_ = false;
  length_ = 0;
}

void KeyDecoder::push_key(std::uint16_t code) {
  if (code != no_key && keys_.size() < max_queued_keys) keys_.push_back(code);
}

// Both report kinds give the button that changed; the held set is ours to keep.
void KeyDecoder::push_mouse(int code, int column, int row, bool release) {
  if (code & (64 | 128)) return;  // wheel and extra buttons: the driver knows three buttons
  if (column < 1 || row < 1) return;
  constexpr int button_bits[4] = {1, 4, 2, 0};  // left, middle, right, none
  int button = code & 3;
  if (button == 3) {
    held_buttons_ = 0;  // an X10 release, or motion with no button held
  } else if (release) {
    held_buttons_ &= ~button_bits[button];
  } else {
    held_buttons_ |= button_bits[button];
  }
  if (reports_.size() < max_queued_reports) {
    reports_.push_back(MouseReport{column, row, held_buttons_, (code & 32) != 0});
  }
}

void KeyDecoder::on_ground(std::uint8_t byte) {
  if (byte == 0x1B) {
    state_ = State::escape;
  } else if (byte < 0x80) {
    push_key(ascii_keys[byte]);
  }
  // Every byte of a UTF-8 character other than ASCII is 0x80 or above, so dropping such bytes
  // one by one drops whole characters (and stray bytes) without losing step.
}

void KeyDecoder::on_escape(std::uint8_t byte) {
  if (byte == 0x1B) {
    if (alt_) push_key(esc_key);
    alt_ = true;
    return;
  }
  if (byte == '[' || byte == 'O') {
    state_ = State::sequence;
    ss3_ = byte == 'O';
    return;
  }
  if (alt_) push_key(esc_key);
  if (is_string_introducer(byte)) {
    state_ = State::string_intro;
    introducer_ = byte;
    return;
  }
  reset();
  push_key(alt_key(byte));
}

// Replies start their strings with parameters; a letter or control means Alt was held.
void KeyDecoder::on_string_intro(std::uint8_t byte) {
  if (byte >= 0x20 && byte <= 0x3F) {
    state_ = State::string;
    return;
  }
  push_key(alt_key(introducer_));
  reset();
  feed(byte);
}

bool KeyDecoder::rxvt_shifted_key() const {
  auto digit = [](std::uint8_t byte) { return byte >= '0' && byte <= '9'; };
  return !ss3_ && length_ > 0 && std::all_of(sequence_, sequence_ + length_, digit);
}

void KeyDecoder::on_sequence(std::uint8_t byte) {
  // rxvt ends Shift+navigation keys with '$', which is an intermediate byte elsewhere.
  if ((byte >= 0x40 && byte <= 0x7E) || (byte == '$' && rxvt_shifted_key())) {
    finish_sequence(byte);
    return;
  }
  bool belongs = ss3_ ? byte >= 0x30 && byte <= 0x3F : byte >= 0x20 && byte <= 0x3F;
  if (belongs) {
    if (length_ < max_sequence) {
      sequence_[length_++] = byte;
    } else {
      overflow_ = true;
    }
    return;
  }
  // Anything else breaks the sequence off and is read on its own.
  if (lone_ss3()) push_key(alt_key('O'));
  reset();
  feed(byte);
}

void KeyDecoder::finish_sequence(std::uint8_t final_byte) {
  bool bare_csi = !ss3_ && length_ == 0;
  if (bare_csi && final_byte == '[') {
    state_ = State::linux_fkey;
    return;
  }
  if (bare_csi && final_byte == 'M') {
    state_ = State::x10_mouse;
    return;
  }
  if (!overflow_) {
    Params params = parse_params(sequence_, length_);
    int extra_mods = alt_ ? mod_alt : 0;
    if (ss3_) {
      push_key(ss3_key(final_byte, params, extra_mods));
    } else if (params.marker == '<' && params.plain && (final_byte == 'M' || final_byte == 'm')) {
      push_mouse(params.value(0), params.value(1), params.value(2), final_byte == 'm');
    } else if (!push_host_key(final_byte)) {
      push_key(csi_key(final_byte, params, extra_mods));
    }
  }
  reset();
}

// ESC [ 23 ~ and ESC [ 24 ~ with xterm's modifier parameter, or rxvt's final bytes for Shift
// ($), Ctrl (^) and both (@).
bool KeyDecoder::push_host_key(std::uint8_t final_byte) {
  Params params = parse_params(sequence_, length_);
  int number = params.value(0);
  if (params.marker != 0 || !params.plain || (number != 23 && number != 24)) return false;
  int mods = alt_ ? mod_alt : 0;
  switch (final_byte) {
    case '~': mods |= params.modifiers(1); break;
    case '$': mods |= mod_shift; break;
    case '^': mods |= mod_ctrl; break;
    case '@': mods |= mod_ctrl | mod_shift; break;
    default: return false;
  }
  if (host_keys_.size() < max_queued_keys) {
    host_keys_.push_back({number - 12, mods & (mod_shift | mod_alt | mod_ctrl)});
  }
  return true;
}

void KeyDecoder::on_linux_fkey(std::uint8_t byte) {
  bool ends = byte >= 0x40 && byte <= 0x7E;
  if (byte >= 'A' && byte <= 'E') {
    push_key(with_modifiers(function_key(byte - 'A' + 1), alt_ ? mod_alt : 0));
  }
  reset();
  if (!ends) feed(byte);
}

void KeyDecoder::on_string(std::uint8_t byte) {
  if (byte == 0x07 || byte == 0x18 || byte == 0x1A) {  // BEL ends it, CAN and SUB cancel it
    reset();
  } else if (byte == 0x1B) {
    state_ = State::string_escape;
  }
}

void KeyDecoder::on_x10_mouse(std::uint8_t byte) {
  sequence_[length_++] = byte;
  if (length_ < 3) return;
  // Each byte is 32 + the value; a byte below 32 means the report was not one.
  if (sequence_[0] >= 32) {
    push_mouse(sequence_[0] - 32, sequence_[1] - 32, sequence_[2] - 32, false);
  }
  reset();
}

std::vector<std::uint16_t> decode_keys(std::string_view bytes) {
  KeyDecoder decoder;
  for (char byte : bytes) decoder.feed(static_cast<std::uint8_t>(byte));
  decoder.timeout();
  std::vector<std::uint16_t> keys;
  for (std::uint16_t code; decoder.take_key(code);) keys.push_back(code);
  return keys;
}

}  // namespace pc
