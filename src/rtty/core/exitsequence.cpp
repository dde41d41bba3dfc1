// Leaving the program: a clean screen, the port released, exit code 0.
#include "rtty/rtty.h"

[[noreturn]] void exitsequence() {
  pc::window(1, 1, 80, 25);
  pc::clear_window();
  pc::nosound();
  CloseCom(config[PORT].condx);
  if (logfile != nullptr) {
    log_capture(0);
    logfile = nullptr;
  }
  pc::exit_program(0);
}
