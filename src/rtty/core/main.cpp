// The program entry: start-up, then the main loop for ever. Only the quit command leaves.
#include <cstdio>
#include <cstring>

#include "platform/host/host.h"
#include "rtty/rtty.h"

namespace {

void printhelp() {
  std::printf(
      "Usage: morvanti [SETTINGS-FILE]\n"
      "       morvanti --help | --version\n"
      "\n"
      "An RTTY terminal for a terminal unit on a serial port or a transmitter keyed by\n"
      "audio tones. Run it in a terminal of at least 80x25 with UTF-8.\n"
      "The settings file is MORVANTI.CFG in the current directory unless one is named.\n");
  const char* settings = pc::host::settings_help();
  // The heading appears only if the host has settings to list.
  if (settings[0] != '\0') std::printf("\nEnvironment:\n%s", settings);
}

}  // namespace

// Help and version are answered before the host is powered on, so they need neither screen nor
// port. They count only as the sole argument; otherwise startup takes a sole argument as the
// settings file.
int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    printhelp();
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("morvanti %s\n", MORVANTI_VERSION);
    return 0;
  }
  // Nothing of the terminal has been started yet, so a plain return is enough here.
  if (!pc::host::power_on_host()) return 1;
  startup(argc, argv);
  for (;;) looppass();
}
