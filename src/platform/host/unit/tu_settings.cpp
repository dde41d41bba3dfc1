// The software terminal unit's settings: which COM ports it stands behind and its switches.
#include <strings.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/host/audio/tone_outputs.h"
#include "platform/host/unit/tu_line.h"

namespace pc::host {

namespace {

// A number from a setting, or nothing when the setting is unset; a number out of range or no
// number at all keeps the default and is reported.
void read_number(const char* name, double low, double high, double& value,
                 std::string& problems) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return;
  char* end = nullptr;
  double number = std::strtod(text, &end);
  if (end == text || *end != '\0' || !std::isfinite(number) || number < low || number > high) {
    problems += std::string(problems.empty() ? "" : " ") + name + "=" + text +
                " is not understood; the default is kept.";
    return;
  }
  value = number;
}

bool read_switch(const char* name, std::string& problems) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return false;
  for (const char* on : {"1", "on", "yes", "true"}) {
    if (strcasecmp(text, on) == 0) return true;
  }
  for (const char* off : {"0", "off", "no", "false"}) {
    if (strcasecmp(text, off) == 0) return false;
  }
  problems += std::string(problems.empty() ? "" : " ") + name + "=" + text +
              " is not understood; it stays off.";
  return false;
}

}  // namespace

bool parse_tu_device(const char* setting, TuDevice& device) {
  if (setting == nullptr) return false;
  std::string text = setting;
  if (text == "soundcard" || text.rfind("soundcard:", 0) == 0) {
    device = TuDevice{};
    device.kind = TuDevice::Kind::sound_card;
    if (text.size() > 10) device.device = text.substr(10);
    return true;
  }
  if (text.rfind("wav:", 0) == 0 && text.size() > 4) {
    device = TuDevice{};
    device.kind = TuDevice::Kind::wav;
    std::string files = text.substr(4);
    std::size_t comma = files.find(',');
    device.input = files.substr(0, comma);
    if (comma != std::string::npos) device.output = files.substr(comma + 1);
    return !device.input.empty();
  }
  return false;
}

pc::tu::FskTones TuSettings::tones() const {
  pc::tu::FskTones tones{mark_hz, mark_hz + shift_hz};
  if (reverse) std::swap(tones.mark_hz, tones.space_hz);
  return tones;
}

TuSettings tu_settings(std::string& problems) {
  TuSettings settings;
  read_number("MORVANTI_TU_MARK", pc::tu::lowest_mark_hz, pc::tu::highest_mark_hz, settings.mark_hz,
              problems);
  read_number("MORVANTI_TU_SHIFT", 20, 1000, settings.shift_hz, problems);
  read_number("MORVANTI_TU_AFC", 0, pc::tu::widest_frequency_correction_hz, settings.afc_hz,
              problems);
  settings.reverse = read_switch("MORVANTI_TU_REVERSE", problems);
  settings.fast = read_switch("MORVANTI_TU_FAST", problems);
  settings.level = audio_level(std::getenv("MORVANTI_AUDIO_LEVEL"));
  return settings;
}

const char* tu_settings_help() {
  return "  MORVANTI_COMn=soundcard[:ALSA-DEVICE]  the port's terminal unit is this program's own,\n"
         "    on a sound card (capture and playback; DEVICE default \"default\")\n"
         "  MORVANTI_COMn=wav:IN.wav[,OUT.wav]  ... hearing a recording, writing what it sends\n"
         "  MORVANTI_TU_MARK  the unit's mark (stop) tone in Hz; default 2125\n"
         "  MORVANTI_TU_SHIFT  the space tone's distance above it (170, 425, 850); default 170\n"
         "  MORVANTI_TU_REVERSE=1  swap the tones, for a rig that inverts them\n"
         "  MORVANTI_TU_AFC  how far in Hz the receiver follows a signal off its tones (0-100);\n"
         "    default 100; 0 keeps the tones fixed\n"
         "  MORVANTI_TU_FAST=1  decode a wav: recording as fast as it can be read\n";
}

const char* tu_keys_help() {
  return "With the built-in terminal unit, F11/F12 tune its mark tone 10 Hz down/up\n"
         "(Shift: 100 Hz), Ctrl+F11 turns its reverse on/off and Ctrl+F12 steps its AFC\n"
         "through 100, 50, 25 Hz and off, while it runs; a terminal taller than 25 rows\n"
         "shows its tuning indicator below the screen.\n";
}

}  // namespace pc::host
