// State and buffers shared by the subsystems of the terminal.
#include "rtty/rtty.h"

int transmitting = 0;
char state = LTRS;
unsigned int counter = 0;
char fbuff[256];
std::uint8_t sbuff[4096];
char textbuff[256];
