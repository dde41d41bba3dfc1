// Powering the machine on the real host: the terminal emulator, the real clock, devices.
#pragma once

namespace pc::host {

// Takes over the terminal and connects the machine to the host. False, with a message on
// stderr and the exit status to leave with, when the standard input and output are not a
// terminal or the terminal type will not do (unknown to terminfo, or unable to place the
// cursor).
bool power_on_host(int& failure_status);
// The steps that leave the station safe on every way out (the transmitter released, the
// ports given back, tones stopped, files flushed); power_on_host adds them.
void add_station_safety_steps();
// The environment settings of the host machine, and the keys the host takes for itself, for
// --help.
const char* settings_help();
const char* host_keys_help();

}  // namespace pc::host
