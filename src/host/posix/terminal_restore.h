#pragma once

#include <string>

namespace vorquill::terminalRestore {

// Saves the terminal settings of `fd`, before anything changes them.
void capture(int fd);
// What to write to the terminal to undo the screen modes the program set
// (alternate screen, keypad mode, attributes, cursor).
void setResetSequence(const std::string& sequence);
// SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGABRT and the crashes SIGSEGV,
// SIGBUS, SIGFPE and SIGILL restore the terminal (and the MIDI device's
// line), then end the program by the same signal; a signal ignored at the
// start stays ignored.
void installSignalHandlers();
// Puts back the saved settings exactly.
void restoreSettings();

// A second line for the signal handlers to put back: the MIDI device's, when
// it is a terminal. `restore` must be async-signal-safe; nullptr forgets it.
void setDeviceRestore(void (*restore)(const void* data), const void* data);

}  // namespace vorquill::terminalRestore
