// Whether the terminal type is one the screen can be drawn on. Apart from the display: terminfo's
// header defines its capabilities' names as macros.
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/host/terminal/display.h"

#if __has_include(<ncursesw/term.h>)
#include <ncursesw/curses.h>
#include <ncursesw/term.h>
#else
#include <curses.h>
#include <term.h>
#endif

namespace pc::host {

std::string terminal_type_problem() {
  const char* type = std::getenv("TERM");
  if (type == nullptr || *type == '\0') {
    return std::string("TERM is not set; ") + terminal_type_advice;
  }
  int error = 0;
  if (setupterm(type, STDOUT_FILENO, &error) != OK) {
    return std::string("no terminfo entry for TERM ") + type + "; " + terminal_type_advice;
  }
  const char* placement = tigetstr("cup");
  const bool addressable =
      placement != nullptr && placement != reinterpret_cast<const char*>(-1);
  del_curterm(cur_term);
  if (!addressable) {
    return std::string("TERM ") + type + " cannot place the cursor; " + terminal_type_advice;
  }
  return "";
}

}  // namespace pc::host
