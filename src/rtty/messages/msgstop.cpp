// Esc stops a message on the air. The senders look at msgstop after each character, so the
// character on the line goes out whole; the main loop then ends the transmission as always.
#include "rtty/rtty.h"

int msgstop = 0;
int msgsending = 0;
std::uint16_t msgkeys = 0;

namespace {
constexpr int queuerow = 25;
constexpr unsigned leadinms = 500;
constexpr unsigned leadinpoll = 10;  // ms between keyboard polls during the lead-in
}  // namespace

bool messagegoing() { return msgsending > 0 || msgkeys > 0; }

void stopmessage() {
  msgstop = 1;
  // The front entry is the message's own command (or the preloaded character on the line);
  // everything typed behind it goes with the message.
  unsigned int kept = ptr > 0 ? 1 : 0;
  leavewindow();
  for (unsigned int i = kept + 1; i <= ptr; ++i) {
    disp(static_cast<int>(i) + 1, queuerow, " ", 15, 0);
  }
  returnwindow();
  ptr = static_cast<std::uint16_t>(kept);
  if (msgkeys > ptr) msgkeys = ptr;
}

void leadin() {
  // The keyboard is polled, so an Esc in the lead-in stops the message before its first
  // character.
  for (unsigned waited = 0; waited < leadinms && msgstop == 0; waited += leadinpoll) {
    pc::delay_ms(leadinpoll);
    scankey();
  }
}

void endmessage() {
  msgstop = 0;
  msgkeys = 0;
  ptt(0);
}
