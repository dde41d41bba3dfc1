// What MORVANTI_PTT says keys the rig.
#include <strings.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/host/rig/ptt.h"

namespace pc::host {

namespace {

constexpr int default_cm108_gpio = 3;  // the pin most CM108 interfaces wire to PTT
constexpr const char* default_hidraw = "/dev/hidraw0";

// A whole decimal number within the bounds.
bool read_whole(const std::string& text, long low, long high, int& value) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
  errno = 0;
  long number = std::strtol(text.c_str(), nullptr, 10);
  if (errno != 0 || number < low || number > high) return false;
  value = static_cast<int>(number);
  return true;
}

bool starts(const std::string& text, const char* word) {
  std::string prefix = std::string(word) + ":";
  return text == word || text.rfind(prefix, 0) == 0;
}

std::string after(const std::string& text, const char* word) {
  std::size_t length = std::string(word).size();
  return text.size() > length ? text.substr(length + 1) : "";
}

// HOST[:PORT]; the first colon parts the port from the host, so a host is a name or an IPv4
// address.
bool parse_rigctld(const std::string& rest, PttSetting& setting) {
  setting.kind = PttSetting::Kind::rigctld;
  setting.host = "localhost";
  setting.port = rigctld_port;
  if (rest.empty()) return true;
  std::size_t colon = rest.find(':');
  setting.host = rest.substr(0, colon);
  if (setting.host.empty()) return false;
  return colon == std::string::npos || read_whole(rest.substr(colon + 1), 1, 65535, setting.port);
}

// MODEL:DEVICE[:BAUD]. A device path may hold colons itself (the /dev/serial/by-path names),
// so only a last part of digits is a speed, and only after a path: a rig on the network is
// HOST:PORT, which stays whole.
bool parse_hamlib(const std::string& rest, PttSetting& setting) {
  setting.kind = PttSetting::Kind::hamlib;
  std::size_t colon = rest.find(':');
  if (colon == std::string::npos || !read_whole(rest.substr(0, colon), 1, 999999, setting.model)) {
    return false;
  }
  setting.device = rest.substr(colon + 1);
  std::size_t last = setting.device.rfind(':');
  if (!setting.device.empty() && setting.device[0] == '/' && last != std::string::npos) {
    std::string speed = setting.device.substr(last + 1);
    if (speed.find_first_not_of("0123456789") == std::string::npos) {
      if (!read_whole(speed, 1, 10'000'000, setting.baud)) return false;
      setting.device.resize(last);
    }
  }
  return !setting.device.empty();
}

// [HIDRAW-DEVICE[:GPIO]]
bool parse_cm108(const std::string& rest, PttSetting& setting) {
  setting.kind = PttSetting::Kind::cm108;
  setting.device = default_hidraw;
  setting.gpio = default_cm108_gpio;
  if (rest.empty()) return true;
  std::size_t colon = rest.rfind(':');
  if (colon != std::string::npos && !read_whole(rest.substr(colon + 1), 1, 8, setting.gpio)) {
    return false;
  }
  setting.device = rest.substr(0, colon);
  return !setting.device.empty();
}

// DEVICE[:dtr|rts]: only a last ":dtr" or ":rts" chooses the line; other colons belong to
// the path.
bool parse_serial(const std::string& text, PttSetting& setting) {
  setting.kind = PttSetting::Kind::serial;
  setting.device = text;
  std::size_t colon = text.rfind(':');
  if (colon != std::string::npos) {
    std::string line = text.substr(colon + 1);
    if (strcasecmp(line.c_str(), "dtr") == 0 || strcasecmp(line.c_str(), "rts") == 0) {
      setting.rts = strcasecmp(line.c_str(), "rts") == 0;
      setting.device.resize(colon);
    }
  }
  return !setting.device.empty();
}

// The setting in full, the defaults it left out filled in: how the operator is told of it.
std::string full_name(const PttSetting& setting) {
  switch (setting.kind) {
    case PttSetting::Kind::serial:
      return setting.device + (setting.rts ? ":rts" : ":dtr");
    case PttSetting::Kind::rigctld:
      return "rigctld:" + setting.host + ":" + std::to_string(setting.port);
    case PttSetting::Kind::hamlib:
      return "hamlib:" + std::to_string(setting.model) + ":" + setting.device +
             (setting.baud != 0 ? ":" + std::to_string(setting.baud) : "");
    case PttSetting::Kind::cm108:
      return "cm108:" + setting.device + ":" + std::to_string(setting.gpio);
    case PttSetting::Kind::none:
      break;
  }
  return "";
}

}  // namespace

bool parse_ptt_setting(const char* text, PttSetting& setting, std::string& problem) {
  setting = PttSetting{};
  if (text == nullptr || *text == '\0') return true;
  std::string value = text;
  bool understood;
  if (starts(value, "rigctld")) {
    understood = parse_rigctld(after(value, "rigctld"), setting);
  } else if (starts(value, "hamlib")) {
    understood = parse_hamlib(after(value, "hamlib"), setting);
  } else if (starts(value, "cm108")) {
    understood = parse_cm108(after(value, "cm108"), setting);
  } else {
    understood = parse_serial(value, setting);
  }
  if (understood) {
    setting.text = full_name(setting);
    return true;
  }
  setting = PttSetting{};
  problem = "MORVANTI_PTT=" + value + " is not understood; the rig is not keyed.";
  return false;
}

}  // namespace pc::host
