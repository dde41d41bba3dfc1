// The program entry: start-up, then the main loop for ever. Only the quit command leaves.
#include <cstdio>
#include <cstring>

#include "platform/host/host.h"
#include "rtty/rtty.h"

namespace {

constexpr const char* usage =
    "Usage: morvanti [SETTINGS-FILE]\n"
    "       morvanti -h | --help | --version\n";
// Exit status for a bad command line; help and version leave with 0, a failed power-on with the
// status the host reports.
constexpr int usageerror = 2;

void printhelp() {
  std::printf("%s", usage);
  // This literal is itself the format string, so a percent sign added to it must be doubled; text
  // from elsewhere goes through %s instead.
  std::printf(
      "\n"
      "An RTTY terminal for a terminal unit on a serial port (or its own, on a sound\n"
      "card) or a transmitter keyed by audio tones. Run it in a terminal of at least\n"
      "80x24 with UTF-8.\n"
      "\n"
      "The settings file is SETTINGS-FILE, or MORVANTI.CFG in the current directory;\n"
      "its lines are KEYWORD:value with the keywords FUNC SHIFT SPEED UOS DIDDLE ADC ADP\n"
      "KOS ACR ACP PORT CALL QTH NAME. Message files RTTY0.TXT ... RTTY9.TXT are read\n"
      "from the current directory and log files YYMMDDNN.LOG are written there.\n"
      "Alt+L logs the contact on the QSO row as an ADIF record in MORVANTI.ADI there,\n"
      "with the rig's frequency when MORVANTI_PTT reaches it through hamlib.\n"
      "F9 shows the keys, and PgDn there the rest. Esc stops a message, a message file,\n"
      "a time stamp or the call Ctrl+Z queued while it is being sent, and the station\n"
      "returns to receive; otherwise Esc and then Y quits (not while transmitting).\n"
      "Ctrl+C sends the CQ message: it does not end the program.\n");
  std::printf("%s", pc::host::host_keys_help());
  const char* settings = pc::host::settings_help();
  std::printf("\nEnvironment:\n%s", settings);
  std::printf(
      "  TERM  the terminal type (terminfo); default: what the terminal emulator sets\n"
      "  LANG, LC_ALL, LC_CTYPE  the locale; the screen is drawn in UTF-8 (C.UTF-8 when\n"
      "    the locale is not a UTF-8 one), so the terminal must show UTF-8;\n"
      "    default: the system's locale\n"
      "  TZ  time zone of the date in log-file names (time stamps on the air are UTC);\n"
      "    default: the system's time zone\n");
}

}  // namespace

int main(int argc, char** argv) {
  // Options count only as the sole argument: with --help and a file name argc is 3, which ends in
  // the usage error below.
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    printhelp();
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("morvanti %s\n", MORVANTI_VERSION);
    return 0;
  }
  // A settings file whose name begins with "-" is given as ./-NAME.
  if (argc == 2 && argv[1][0] == '-') {
    // A lone "-" lands here too, since only the first character is tested; the known options must
    // therefore be matched earlier.
    std::fprintf(stderr, "morvanti: unknown option %s\n%s", argv[1], usage);
    return usageerror;
  }
  if (argc > 2) {
    std::fprintf(stderr, "morvanti: one settings file at most\n%s", usage);
    return usageerror;
  }
  int failure_status = 0;
  // Arguments are checked before power-on, so help and usage errors never touch the host. On
  // false, failure_status becomes the exit status.
  if (!pc::host::power_on_host(failure_status)) return failure_status;
  // By now argc is at most 2, and argv[1], if given, does not begin with a dash but may be an
  // empty string.
  startup(argc, argv);
  for (;;) looppass();
}
