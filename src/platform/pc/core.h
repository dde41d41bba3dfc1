#pragma once

namespace pc {

class Edge;
// The edge the machine was powered on with.
Edge& edge();
// Hands the console to the edge when it changed: before every wait, and now and then while
// the program is busy, so the operator sees what the program drew.
void show_screen();
void show_screen_if_due();
// The program waited for input (not for a delay): the speaker's timeline starts again from
// the clock at the next tone change.
void note_input_wait();
// The power-on state of each part of the machine, for power_on.
void reset_keyboard();
void reset_mouse_driver();
void reset_machine();
void reset_com_devices();
void reset_notices();

}  // namespace pc
