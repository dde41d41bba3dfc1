// The receive path: any bytes arriving on COM1 while the main loop runs, with keys pressed in
// between that open the help screen, the quit prompt, the message browser, the settings screen
// and QSO entry, start log capture, or change what the receive path does. The first byte sets
// the scene:
//   bit 0  unshift on space; bits 1-2  the speed; bit 3  AFSK; bit 4  automatic line breaks
//   bits 5-7  the time between arriving bytes, from back to back to slower than the line
// Every later byte arrives on the line, except:
//   0xFF k    the key keys[k % count] is pressed (0xFF 0xFF: the byte 0xFF arrives)
//   0xFE t    t times 5 ms pass before the next event (0xFE 0xFE: the byte 0xFE arrives)
//   0xFD c r  a click on a cell of the receive window (0xFD 0xFD: the byte 0xFD arrives)
// A modal screen or a line input waiting for a key when none is left gets Esc, which leaves
// each of them. The quit prompt is never answered with Y, so the program does not leave;
// should it leave all the same, the next run starts on a fresh station.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/console/console.h"
#include "platform/pc.h"
#include "rtty/rtty.h"
#include "support/keys.h"
#include "fuzz_support.h"
#include "support/station.h"

namespace {

using namespace std::chrono_literals;

constexpr std::uint16_t KEY_LEFT = 0x4B00, KEY_RIGHT = 0x4D00;
constexpr std::uint16_t KEY_N = 0x314E, KEY_E = 0x1245, KEY_1 = 0x0231, KEY_SPACE = 0x3920;
// Not one of them is Y, nor a key without a character whose scan code reads as Y.
constexpr std::uint16_t keys[] = {
    KEY_F9,    KEY_ESC,   KEY_CTRL_F,        KEY_LEFT, KEY_RIGHT, test::KEY_ENTER,
    KEY_N,     KEY_E,     KEY_1,             KEY_SPACE, test::KEY_BACKSPACE,
    KEY_F1,    KEY_F2,    KEY_F3,            KEY_F5,   KEY_F6,    KEY_F7,
    KEY_UP,    KEY_DOWN,  KEY_CTRL_Z,        KEY_ALT_1, KEY_F8,    KEY_F10,
    KEY_ALT_C, KEY_ALT_N, KEY_ALT_M,
};
constexpr std::size_t key_count = sizeof keys / sizeof keys[0];
constexpr std::uint64_t gaps_us[8] = {0, 10, 1'000, 20'000, 100'000, 150'000, 163'000, 400'000};
constexpr int port = 0;

fuzz::Tables builtin;
fuzz::Tables started;
std::unique_ptr<test::Station> station;

void require(bool ok, const char* what) { fuzz::require(ok, "receive path", what); }

// The message row shows the prompt of a QSO record being entered.
bool entering_record() {
  for (const inforecord& record : info) {
    std::string prompt = record.text;
    if (station->screen().text(25, 2, 1 + static_cast<int>(prompt.size())) == prompt) return true;
  }
  return false;
}

bool records_grown() { return fuzz::recorded(*station) > 1'000'000; }

void new_station() {
  station.reset();
  builtin.restore();
  transmitting = 0;
  ptr = 0;
  station = std::make_unique<test::Station>(
      test::StationOptions{.files = {{"MORVANTI.CFG", "CALL:JA1ZZZ\nNAME:TARO\n"},
                                     {"RTTY1.TXT", "#RYRY DE %M %M K\n@"}},
                           .absent_ports = {1, 2, 3, 4, 5, 6, 7}});
  station->start();
  require(!station->exited(), "start-up left the program");
  started.keep();
  // Every modal screen leaves on Esc; one waiting with no key left gets it.
  station->edge().on_key_wait = [] {
    if (!station->edge().keys_left()) station->type({KEY_ESC});
  };
  // A line input polls the keyboard instead: it gets Esc when it waits with no key left.
  station->edge().on_idle = [] {
    if (!station->edge().keys_left() && entering_record()) station->type({KEY_ESC});
  };
}

bool receive_window_current() {
  const pc::Rect& window = pc::console().current_window();
  return window.left == 3 && window.top == 2 && window.right == 78 && window.bottom == 19;
}

// The terminal as start-up leaves it, receiving on an empty line, with the scene in force.
void set_scene(std::uint8_t scene) {
  started.restore();
  // Bytes still to arrive from a run that moved to another port are taken here, before the
  // terminal state is put back.
  station->run_operation([] { OpenCom(port, choicenum(SPEED), 0, 0, 4); });
  for (int round = 0; round < 100 && (station->line(port).waiting() > 0 || COM[port].datardy);
       ++round) {
    station->run_for(1s);
  }
  config[UOS].condx = scene & 1;
  config[SPEED].condx = (scene >> 1) & 3;
  config[FUNC].condx = (scene >> 3) & 1;
  config[ACR].condx = (scene >> 4) & 1;
  mark = static_cast<std::int16_t>(space + choicenum(SHIFT));
  period = static_cast<std::int16_t>(choicenum(ADP));
  crlfpos = static_cast<std::int16_t>(choicenum(ACP));
  weight = bitval[config[SPEED].condx];
  transmitting = 0;
  last_state = 99;
  casef = LTRS;
  counter = 0;
  ptr = 0;
  station->run_operation([] {
    OpenCom(port, choicenum(SPEED), 0, 0, 4);
    pc::window(3, 2, 78, 19);
    pc::text_colour(15);
    pc::background_colour(0);
    pc::clear_window();
    receive(LTRS);  // the letters case, as after start-up
  });
}

// A key without a character read at the quit prompt leaves its scan code for the next
// character read; it must not reach the next run. A key is typed and read back: when the
// scan code came first, the key is still there to read.
// Stops a log capture the keys started and removes the logs, so each run finds the same day.
void remove_logs() {
  if (logfile != nullptr) station->run_operation([] { logswitch(); });
  for (const auto& entry : std::filesystem::directory_iterator(station->directory())) {
    if (entry.path().extension() == ".LOG") std::filesystem::remove(entry.path());
  }
}

bool allowed_tone(unsigned hz) {
  if (hz == 0 || hz == 2295 || hz == static_cast<unsigned>(space)) return true;
  // Any shift's mark: the settings screen may change the shift during a run.
  for (unsigned shift : {170u, 425u, 850u}) {
    if (hz == static_cast<unsigned>(space) + shift) return true;
  }
  return false;
}

void take_left_scan_code() {
  station->type({KEY_N});
  station->run_operation([] {
    if (pc::read_char() != (KEY_N & 0xFF)) pc::read_char();
  });
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  builtin.keep();
  new_station();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  if (station->exited() || records_grown()) new_station();
  std::uint8_t scene = data[0];
  set_scene(scene);
  std::uint64_t gap = gaps_us[scene >> 5];

  const auto& sent = station->line(port).sent();
  const auto& tones = station->speaker().changes();
  std::size_t sent_before = sent.size(), tones_before = tones.size();
  std::uint64_t start = station->edge().now_us();
  std::uint64_t at = start;
  bool logging = false;
  for (std::size_t i = 1; i < size; ++i) {
    std::uint8_t byte = data[i];
    bool escape = byte == 0xFF || byte == 0xFE || byte == 0xFD;
    if (escape && i + 1 < size && data[i + 1] != byte) {
      std::uint8_t operand = data[++i];
      if (byte == 0xFF) {
        std::uint16_t key = keys[operand % key_count];
        station->edge().schedule_key(at, key);
        logging = logging || key == KEY_F8;
      } else if (byte == 0xFE) {
        at += std::uint64_t{operand} * 5'000;
      } else if (i + 1 < size) {
        int row = 2 + data[++i] % 18;
        station->click_at(3 + operand % 76, row, 1,
                          std::chrono::microseconds(at - station->edge().now_us()));
      }
      continue;
    }
    if (escape && i + 1 < size) ++i;  // the doubled byte arrives once
    station->line(port).schedule(at, byte);
    at += gap;
  }

  // Long enough for the last event, then on until every key and byte has been dealt with.
  station->run_for(std::chrono::microseconds(at - start) + 1s);
  for (int round = 0; round < 1000 && !station->exited(); ++round) {
    // The settings screen may have moved the terminal to another port, which has no line.
    int now_port = config[PORT].condx;
    if (!station->edge().keys_left() && ptr == 0 && COM[now_port].datardy == 0 &&
        (now_port != port || station->line(port).waiting() == 0)) {
      break;
    }
    station->run_for(1s);
  }
  if (station->exited()) return 0;

  const comport& com = COM[config[PORT].condx];
  require((com.datardy != 0) == (com.readptr != com.writptr),
          "the ring's data-ready flag disagrees with its pointers");
  require(ptr <= 255, "the type-ahead queue beyond its entries");
  require(receive_window_current(), "the receive window is not current after a pass");
  require(pc::console().cursor_shown(), "the cursor stays hidden after a pass");
  require(state == 0 || state == FIGS || state == LTRS, "a shift that is none");

  station->run_operation([] { ptt(0); });
  require(!station->line(port).dtr(), "the transmitter still keyed after the switch to receive");
  // Whatever the keys sent went on the air as 5-bit codes, or as the two tones and the lead-in.
  for (std::size_t i = sent_before; i < sent.size(); ++i) {
    require(sent[i].character < 32, "a byte through the port that is no Baudot code");
  }
  for (std::size_t i = tones_before; i < tones.size(); ++i) {
    require(allowed_tone(tones[i].hz), "a tone that is neither mark, space nor the lead-in");
  }
  if (logging) remove_logs();
  take_left_scan_code();
  return 0;
}
