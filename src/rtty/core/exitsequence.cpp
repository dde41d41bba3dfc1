// Leaving the program: a clean screen, silence, the port released, the mouse off, the log
// closed, exit code 0.
#include "rtty/rtty.h"

[[noreturn]] void exitsequence() {
  pc::window(1, 1, 80, 25);
  pc::clear_window();
  pc::nosound();
  CloseCom(config[PORT].condx);
  MouseOFF();
  if (logfile != nullptr) {
    log_capture(0);
    logfile = nullptr;
  }
  pc::exit_program(0);
}
