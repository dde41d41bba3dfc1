/*
 * Turns the table of settings into help text and reads their values from the process environment.
 * The help functions build on default_text, one setting at a time in table order. The readers
 * fetch through environment_value, so an empty variable counts as unset; for a value they refuse
 * they append a sentence to the caller's problem string and carry on with the default.
 */
#include "platform/host/process/environment.h"

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace pc::host {

namespace {

void tell(std::string& problem, const char* name, const char* value, const char* taken) {
  problem += std::string(problem.empty() ? "" : " ") + name + "=" + value +
             " is not understood; " + taken + ".";
}

}  // namespace

std::string default_text(const EnvironmentSetting& setting) {
  // A number with a fallback text shows that text: tu_shift gives "the terminal's SHIFT" here,
  // though read_number still falls back to its 170.
  if (setting.kind != EnvironmentSetting::Kind::number || *setting.fallback != '\0') {
    return setting.fallback;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%g", setting.number);
  return text;
}

std::string setting_help(const EnvironmentSetting& setting) {
  std::string help = std::string("  ") + setting.name + "  " + setting.help + "\n";
  if (*setting.forms != '\0') {
    help += std::string("    values: ") + setting.forms + "\n";
  } else if (setting.kind == EnvironmentSetting::Kind::number) {
    char range[64];
    std::snprintf(range, sizeof range, "    values: %g-%g\n", setting.low, setting.high);
    help += range;
  }
  return help + "    default " + default_text(setting) + "\n";
}

std::string environment_help() {
  std::string help;
  for (const EnvironmentSetting* setting : environment_settings) help += setting_help(*setting);
  return help;
}

const char* environment_value(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr || *value == '\0' ? nullptr : value;
}

double read_number(const EnvironmentSetting& setting, const char* value, std::string& problem) {
  if (value == nullptr || *value == '\0') return setting.number;
  char* end = nullptr;
  double number = std::strtod(value, &end);
  // strtod accepts "nan", and both range comparisons are false for it, so isfinite has to refuse
  // it. "170Hz" fails because end stops at the H.
  if (end == value || *end != '\0' || !std::isfinite(number) || number < setting.low ||
      number > setting.high) {
    tell(problem, setting.name, value, "the default is kept");
    return setting.number;
  }
  return number;
}

double read_number(const EnvironmentSetting& setting, std::string& problem) {
  return read_number(setting, environment_value(setting.name), problem);
}

bool read_switch(const EnvironmentSetting& setting, std::string& problem) {
  const char* value = environment_value(setting.name);
  // Unset returns before the word lists, since strcasecmp needs a string.
  if (value == nullptr) return false;
  for (const char* on : {"1", "on", "yes", "true"}) {
    if (strcasecmp(value, on) == 0) return true;
  }
  for (const char* off : {"0", "off", "no", "false"}) {
    if (strcasecmp(value, off) == 0) return false;
  }
  tell(problem, setting.name, value, "it stays off");
  return false;
}

}  // namespace pc::host
