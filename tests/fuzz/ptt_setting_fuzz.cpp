// The MORVANTI_PTT parser on any text: a setting it takes has a device, address or model that
// makes sense and a full name that reads back as the same setting; one it refuses says why and
// leaves nothing set.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "platform/host/rig/ptt.h"

namespace {

using pc::host::PttSetting;

void require(bool ok, const char* what) { fuzz::require(ok, "PTT setting", what); }

void check_taken(const PttSetting& setting) {
  switch (setting.kind) {
    case PttSetting::Kind::none:
      require(setting.text.empty(), "no setting has a name");
      return;
    case PttSetting::Kind::serial:
      require(!setting.device.empty(), "a serial port without a device");
      break;
    case PttSetting::Kind::rigctld:
      require(!setting.host.empty(), "a rigctld without a host");
      require(setting.port >= 1 && setting.port <= 65535, "a rigctld port out of range");
      break;
    case PttSetting::Kind::hamlib:
      require(setting.model >= 1 && !setting.device.empty(), "a hamlib rig without model or port");
      require(setting.baud >= 0, "a negative speed");
      break;
    case PttSetting::Kind::cm108:
      require(!setting.device.empty(), "a CM108 without a device");
      require(setting.gpio >= 1 && setting.gpio <= 8, "a GPIO out of range");
      break;
  }
  PttSetting again;
  std::string problem;
  require(pc::host::parse_ptt_setting(setting.text.c_str(), again, problem),
          "the full name is refused");
  require(again == setting, "the full name reads back as another setting");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An environment variable ends at its first NUL.
  std::string text(reinterpret_cast<const char*>(data), size);
  text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
  PttSetting setting;
  std::string problem;
  if (pc::host::parse_ptt_setting(text.c_str(), setting, problem)) {
    require(problem.empty(), "a taken setting with a problem");
    check_taken(setting);
  } else {
    require(!problem.empty(), "a refused setting without a reason");
    require(setting == PttSetting{}, "a refused setting left something set");
  }
  return 0;
}
