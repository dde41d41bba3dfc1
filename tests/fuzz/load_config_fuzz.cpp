// The settings-file reader on any bytes as the settings file, read by a started station as
// start-up reads it. Each run starts from the built-in settings, so runs do not depend on
// each other.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/console/console.h"
#include "platform/edge.h"
#include "rtty/rtty.h"
#include "support/station.h"

namespace {

constexpr const char* settings_name = "MORVANTI.CFG";

configentry builtin_config[configentries];
inforecord builtin_info[inforecords];
std::unique_ptr<test::Station> station;

void require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "settings reader invariant broken: %s\n", what);
  std::abort();
}

void write_file(const char* name, const std::uint8_t* data, std::size_t size) {
  int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  require(fd >= 0, "the settings file cannot be written");
  for (std::size_t done = 0; done < size;) {
    ssize_t n = ::write(fd, data + done, size - done);
    require(n > 0, "the settings file cannot be written");
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

// The lines record every port setting and modem-line change; a fresh station now and then
// keeps the records from growing without end.
bool records_grown() {
  std::size_t records = 0;
  for (int com = 0; com < comports; ++com) {
    records += station->line(com).configurations().size() +
               station->line(com).modem_changes().size() + station->line(com).sent().size();
  }
  return records > 100'000;
}

void new_station() {
  station.reset();
  std::memcpy(config, builtin_config, sizeof config);
  std::memcpy(info, builtin_info, sizeof info);
  station = std::make_unique<test::Station>(
      test::StationOptions{.files = {{settings_name, "CALL:JA1ZZZ\n"}}});
  station->start();
  require(!station->exited(), "start-up left the program");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::memcpy(builtin_config, config, sizeof config);
  std::memcpy(builtin_info, info, sizeof info);
  new_station();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (records_grown()) new_station();
  std::memcpy(config, builtin_config, sizeof config);
  std::memcpy(info, builtin_info, sizeof info);
  write_file(settings_name, data, size);

  station->run_operation([] { load_config(settings_name); });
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
