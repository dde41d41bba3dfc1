// The terminal keeps its state in plain globals, as a program that runs once does. Tests that
// run many stations in one process put them back to their load-time values before each.
#pragma once

namespace test {

void restore_terminal_state();

}  // namespace test
