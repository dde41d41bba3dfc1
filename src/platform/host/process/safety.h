// Every way out of the program leaves the station safe and the user's terminal usable.
#pragma once

#include <functional>
#include <thread>

namespace pc::host {

// A step that must run on any way out, crash and kill signals included: it must be
// async-signal-safe. Steps run in the order they were added.
using SafetyStep = void (*)();
void add_safety_step(SafetyStep step);

// Catches termination and crash signals: the safety steps run, then the signal takes its
// ordinary course. SIGWINCH and the wake-up of a waiting host go to the descriptor returned
// by signal_pipe().
void install_signal_handlers();
int signal_pipe();
// Ends a wait of the host for input, from any thread, as a signal would; async-signal-safe.
void wake_host();
// True once per SIGWINCH received since the last call.
bool take_resize();
// Runs the safety steps once, whoever calls first; the termination signals wait from then on,
// for a caller that ends the process.
void run_safety_steps();

// A worker thread that leaves the program's signals to the program's own thread, whose waits
// they must end: it starts with them blocked, all but those its own faults raise.
std::thread start_worker_thread(std::function<void()> work);

}  // namespace pc::host
