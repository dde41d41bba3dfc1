// The software terminal unit's settings: which COM ports it stands behind and its switches.
#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/host/process/environment.h"
#include "platform/host/unit/tu_line.h"

namespace pc::host {

bool parse_tu_device(const char* setting, TuDevice& device) {
  if (setting == nullptr) return false;
  std::string text = setting;
  if (text == "soundcard" || text.rfind("soundcard:", 0) == 0) {
    device = TuDevice{};
    device.kind = TuDevice::Kind::sound_card;
    // The prefix with its colon is 10 characters, so "soundcard" and "soundcard:" both leave the
    // device empty, which means the default card.
    if (text.size() > 10) device.device = text.substr(10);
    return true;
  }
  if (text.rfind("wav:", 0) == 0 && text.size() > 4) {
    device = TuDevice{};
    device.kind = TuDevice::Kind::wav;
    std::string files = text.substr(4);
    std::size_t comma = files.find(',');
    // Without a comma the count is npos and the whole text is the input. The first comma splits,
    // so an input path cannot contain one, though an output path can.
    device.input = files.substr(0, comma);
    if (comma != std::string::npos) device.output = files.substr(comma + 1);
    // "wav:,out.wav" gets this far and is refused, with device already overwritten.
    return !device.input.empty();
  }
  return false;
}

pc::tu::FskTones TuSettings::tones() const {
  pc::tu::FskTones tones{mark_hz, mark_hz + shift_hz};
  // With mark 2125 and shift 170 the tones are 2125 and 2295; reversed, mark is 2295 and space
  // 2125.
  if (reverse) std::swap(tones.mark_hz, tones.space_hz);
  return tones;
}

// A bad value does not stop the unit from opening: open_tu_line passes its notice as problem and
// carries on with what is returned.
TuSettings tu_settings(std::string& problem) {
  TuSettings settings;
  settings.mark_hz = read_number(setting::tu_mark, problem);
  // Only a shift the setting gives holds against the terminal's.
  const char* shift = environment_value(setting::tu_shift.name);
  // The mark may already have left a complaint in problem, so growth from here, not emptiness,
  // shows that the shift was refused.
  const std::size_t told = problem.size();
  settings.shift_hz = read_number(setting::tu_shift, shift, problem);
  settings.shift_set = shift != nullptr && problem.size() == told;
  settings.afc_hz = read_number(setting::tu_afc, problem);
  settings.reverse = read_switch(setting::tu_reverse, problem);
  settings.fast = read_switch(setting::tu_fast, problem);
  settings.level = read_number(setting::audio_level, problem);
  return settings;
}

const char* tu_keys_help() {
  return "With the built-in terminal unit, F11/F12 tune its mark tone 10 Hz down/up\n"
         "(Shift: 100 Hz), Ctrl+F11 turns its reverse on/off and Ctrl+F12 steps its AFC\n"
         "through 100, 50, 25 Hz and off, while it runs; a terminal taller than 25 rows\n"
         "shows its tuning indicator below the screen.\n";
}

}  // namespace pc::host
