// The settings-file reader on any bytes as the settings file, read by a started station as
// start-up reads it. The first byte picks how the file is named, as the operator could name it
// on the command line (bits 0-1):
//   0  MORVANTI.CFG    1  a wildcard in the current directory
//   2  a path too long for the message row    3  the same directory with a lower-case wildcard
// The rest is the file. Each run starts from the built-in settings, so runs do not depend on
// each other.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "platform/console/console.h"
#include "platform/pc/edge.h"
#include "rtty/rtty.h"
#include "fuzz_support.h"
#include "support/station.h"

namespace {

constexpr const char* settings_name = "MORVANTI.CFG";
// Deep enough that the message row must shorten the path.
#define DEEP_DIRECTORY "settings/of-the-station-on-the-second-floor/kept-for-the-contest-season"
struct Naming {
  const char* written;  // where the file goes
  const char* given;    // what load_config is given
};
constexpr Naming namings[4] = {
    {"MORVANTI.CFG", "MORVANTI.CFG"},
    {"MORVANTI.CFG", "*.CFG"},
    {DEEP_DIRECTORY "/MORVANTI.CFG", DEEP_DIRECTORY "/MORVANTI.CFG"},
    {DEEP_DIRECTORY "/MORVANTI.CFG", DEEP_DIRECTORY "/m*.c?g"},
};

fuzz::Tables builtin;
std::unique_ptr<test::Station> station;

void require(bool ok, const char* what) { fuzz::require(ok, "settings reader", what); }

bool records_grown() { return fuzz::recorded(*station) > 100'000; }

void new_station() {
  station.reset();
  builtin.restore();
  station = std::make_unique<test::Station>(
      test::StationOptions{.files = {{settings_name, "CALL:JA1ZZZ\n"}}});
  station->start();
  require(!station->exited(), "start-up left the program");
  std::filesystem::create_directories(DEEP_DIRECTORY);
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
  builtin.restore();
  const Naming& naming = namings[data[0] & 3];
  fuzz::write_file(naming.written, data + 1, size - 1, "settings reader");

  station->run_operation([&] { load_config(naming.given); });
  require(!station->exited(), "reading the settings left the program");

  for (const configentry& entry : config) {
    require(entry.condx >= 0 && entry.condx < entry.num, "a setting outside its choices");
  }
  for (const inforecord& record : info) {
    require(std::memchr(record.buff, '\0', sizeof record.buff) != nullptr,
            "a QSO record without its end");
  }
  // The message row holds the outcome without wrapping into a scroll of the whole screen.
  require(std::strlen(fbuff) < 80, "the outcome message is wider than its row");
  const pc::Rect& window = pc::console().current_window();
  require(window.left == 3 && window.top == 2 && window.right == 78 && window.bottom == 19,
          "the receive window is not current afterwards");
  return 0;
}
