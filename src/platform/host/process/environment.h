// The host's environment settings in one table: each one's name, the values it takes, its
// default and its help. --help is made from it, every value is read by it with one rule (a
// value that is not understood is told, with what is taken instead), and a test holds the
// README and the manual page to its defaults.
#pragma once

#include <string>

#include "platform/tu/fsk.h"

namespace pc::host {

struct EnvironmentSetting {
  enum class Kind { text, number, on_off };
  const char* name;      // as --help shows it
  Kind kind;
  const char* forms;     // the values it takes; empty for a number: its range
  const char* fallback;  // the default as the operator reads it: a number's is its own, unless
                         // this says otherwise
  const char* help;      // what it sets; a line after the first starts with four spaces
  double low = 0, high = 0, number = 0;  // a number's range and default
};

namespace setting {
using Kind = EnvironmentSetting::Kind;
inline constexpr EnvironmentSetting com{
    "MORVANTI_COM1 ... MORVANTI_COM8", Kind::text,
    "DEVICE, soundcard[:ALSA-DEVICE] or wav:IN.wav[,OUT.wav]",
    "/dev/ttyS0 ... /dev/ttyS3 for COM1-COM4, none for COM5-COM8",
    "host device of each COM port (a serial device or a pty),\n"
    "    or this program's own terminal unit behind the port: on a sound card (capture and\n"
    "    playback; ALSA-DEVICE default \"default\"), or hearing a recording and writing what\n"
    "    it sends"};
inline constexpr EnvironmentSetting tu_mark{
    "MORVANTI_TU_MARK", Kind::number, "", "", "the own unit's mark (stop) tone in Hz",
    pc::tu::lowest_mark_hz, pc::tu::highest_mark_hz, 2125};
inline constexpr EnvironmentSetting tu_shift{
    "MORVANTI_TU_SHIFT", Kind::number, "", "the terminal's SHIFT",
    "the space tone's distance above it in Hz (170, 425, 850)", 20, 1000, 170};
inline constexpr EnvironmentSetting tu_reverse{
    "MORVANTI_TU_REVERSE", Kind::on_off, "1 or 0 (on, off, yes, no, true, false)", "off",
    "swap the tones, for a rig that inverts them"};
inline constexpr EnvironmentSetting tu_afc{
    "MORVANTI_TU_AFC", Kind::number, "", "",
    "how far in Hz the receiver follows a signal off its tones;\n"
    "    0 keeps them fixed",
    0,
    pc::tu::widest_frequency_correction_hz, pc::tu::default_frequency_correction_hz};
inline constexpr EnvironmentSetting tu_fast{
    "MORVANTI_TU_FAST", Kind::on_off, "1 or 0 (on, off, yes, no, true, false)", "off",
    "decode a wav: recording as fast as it can be read"};
inline constexpr EnvironmentSetting ptt{
    "MORVANTI_PTT", Kind::text,
    "DEVICE[:dtr|rts], rigctld[:HOST[:PORT]], hamlib:MODEL:DEVICE[:BAUD] or\n"
    "    cm108[:HIDRAW-DEVICE[:GPIO]]",
    "none (DTR of the COM port)",
    "what keys the rig while the UART's DTR is on, in every mode (by default the COM\n"
    "    port's DTR alone keys it, as a terminal unit's PTT input):\n"
    "    the DTR (or RTS) line of another serial port, a running rigctld (default localhost,\n"
    "    port 4532), a rig that hamlib opens (MODEL as `rigctl -l` lists) or a CM108 sound\n"
    "    card's GPIO (default /dev/hidraw0, 3)"};
inline constexpr EnvironmentSetting audio{
    "MORVANTI_AUDIO", Kind::text, "alsa[:DEVICE], pcspkr[:EVENT-DEVICE], wav:FILE or none",
    "alsa (device default; no tones when it cannot be opened)",
    "where the AFSK tones go: a sound card through ALSA\n"
    "    (DEVICE default \"default\"), the PC speaker (found among /dev/input/event* when not\n"
    "    given), a recording (48 kHz, 16-bit mono), or nowhere"};
inline constexpr EnvironmentSetting audio_level{
    "MORVANTI_AUDIO_LEVEL", Kind::number, "0.0-1.0", "",
    "level of the alsa and wav tones and of the own terminal\n"
    "    unit's sent audio, of full scale",
    0, 1, 0.5};
}  // namespace setting

// In the order --help lists them.
inline constexpr const EnvironmentSetting* environment_settings[] = {
    &setting::com,      &setting::tu_mark, &setting::tu_shift, &setting::tu_reverse,
    &setting::tu_afc,   &setting::tu_fast, &setting::ptt,      &setting::audio,
    &setting::audio_level};

// The setting's default as --help, the README and the manual page give it.
std::string default_text(const EnvironmentSetting& setting);
// The setting's lines of --help, and all of them.
std::string setting_help(const EnvironmentSetting& setting);
std::string environment_help();

// The value of the variable; nullptr when it is unset or empty, which is the default.
const char* environment_value(const char* name);

// A number setting from the value, or the default when there is none. A value that is no
// number, or one out of range, keeps the default and is told in `problem` (added after what
// it holds).
double read_number(const EnvironmentSetting& setting, const char* value, std::string& problem);
double read_number(const EnvironmentSetting& setting, std::string& problem);
// An on or off setting: off by default, and a value that is neither stays off and is told.
bool read_switch(const EnvironmentSetting& setting, std::string& problem);

}  // namespace pc::host
