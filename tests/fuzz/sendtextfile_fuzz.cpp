// The message-file sender on any bytes as RTTY1.TXT, sent on a started station's line. The
// first byte sets the scene, the rest is the file:
//   bit 0  AFSK tones instead of codes through the port
//   bit 1  the transmitter is already keyed when the file is sent
//   bits 2-3  the speed; bits 4-5  the AFSK shift
//   bit 6  the QSO records are filled to their full length
// Each run starts from the same terminal state, so runs do not depend on each other.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/console/console.h"
#include "platform/pc.h"
#include "rtty/rtty.h"
#include "fuzz_support.h"
#include "support/station.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* message_name = "RTTY1.TXT";
constexpr std::int64_t fixed_utc = 1'798'806'245;  // a fixed moment, so time stamps repeat

fuzz::Tables builtin;
fuzz::Tables started;
std::unique_ptr<test::Station> station;

void require(bool ok, const char* what) { fuzz::require(ok, "message sender", what); }

bool records_grown() { return fuzz::recorded(*station) > 1'000'000; }

void new_station() {
  station.reset();
  builtin.restore();
  station = std::make_unique<test::Station>(test::StationOptions{
      .files = {{"MORVANTI.CFG", "CALL:JA1ZZZ\nNAME:TARO\nQTH:TOKYO\nDIDDLE:OFF\n"}},
      .absent_ports = {1, 2, 3, 4, 5, 6, 7}});
  station->start();
  require(!station->exited(), "start-up left the program");
  started.keep();
}

// The terminal as start-up leaves it, receiving, with the scene's settings in force.
void set_scene(std::uint8_t scene) {
  started.restore();
  config[FUNC].condx = scene & 1;
  config[SPEED].condx = (scene >> 2) & 3;
  config[SHIFT].condx = static_cast<std::int16_t>(((scene >> 4) & 3) % 3);
  if (scene & 0x40) {
    for (inforecord& record : info) {
      std::memset(record.buff, 'A' + (&record - info), sizeof record.buff - 1);
      record.buff[sizeof record.buff - 1] = '\0';
    }
  }
  mark = static_cast<std::int16_t>(space + choicenum(SHIFT));
  weight = bitval[config[SPEED].condx];
  transmitting = 0;
  last_state = 99;
  casef = LTRS;
  state = LTRS;
  counter = 0;
  ptr = 0;
  station->edge().set_clock(fixed_utc - static_cast<std::int64_t>(station->now().count() / 1'000'000));
  station->run_operation([] {
    OpenCom(config[PORT].condx, choicenum(SPEED), 0, 0, 4);
    pc::window(3, 2, 78, 19);
    pc::text_colour(15);
    pc::background_colour(0);
    pc::clear_window();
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
  if (records_grown()) new_station();
  std::uint8_t scene = data[0];
  set_scene(scene);
  fuzz::write_file(message_name, data + 1, size - 1, "message sender");

  const auto& sent = station->line(config[PORT].condx).sent();
  const auto& tones = station->speaker().changes();
  std::size_t sent_before = sent.size(), tones_before = tones.size();
  if (scene & 2) station->run_operation([] { ptt(1); });
  int result = -1;
  station->run_operation([&] { result = sendtextfile(1); }, 1h);
  require(!station->exited(), "sending a message file left the program");
  require(result == 0, "the message file was not found");
  require(transmitting == 0 || transmitting == 1, "neither receiving nor transmitting");
  require(state == 0 || state == FIGS || state == LTRS, "a shift that is none");
  const pc::Rect& window = pc::console().current_window();
  require(window.left == 3 && window.top == 2 && window.right == 78 && window.bottom == 19,
          "the receive window is not current afterwards");

  station->run_operation([] { ptt(0); });
  require(transmitting == 0 && !station->line(config[PORT].condx).dtr(),
          "the transmitter still keyed after the switch to receive");
  // What goes on the air is 5-bit codes through the port, or the two tones (and the lead-in).
  for (std::size_t i = sent_before; i < sent.size(); ++i) {
    require(sent[i].character < 32, "a byte through the port that is no Baudot code");
  }
  require(config[FUNC].condx == 0 || sent.size() == sent_before,
          "codes through the port in AFSK mode");
  require(config[FUNC].condx != 0 || tones.size() == tones_before, "tones in COMM mode");
  for (std::size_t i = tones_before; i < tones.size(); ++i) {
    unsigned hz = tones[i].hz;
    require(hz == 0 || hz == static_cast<unsigned>(space) || hz == static_cast<unsigned>(mark) ||
                hz == 2295,
            "a tone that is neither mark, space nor the lead-in");
  }
  return 0;
}
