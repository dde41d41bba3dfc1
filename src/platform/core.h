#pragma once

namespace pc {

class Edge;
// The edge the machine was powered on with.
Edge& edge();
// Hands the console to the edge when it changed: before every wait, and now and then while
// the program is busy, so the operator sees what the program drew.
void show_screen();
void show_screen_if_due();
// A line the machine itself writes for the operator, in light red at the cursor of the
// current window, on a line of its own.
void console_notice(const char* text);

}  // namespace pc
