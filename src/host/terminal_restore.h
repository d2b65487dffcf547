#pragma once

#include <string>

namespace vorquill::terminalRestore {

// Saves the terminal settings of `fd`, before anything changes them.
void capture(int fd);
// What to write to the terminal to undo the screen modes the program set
// (alternate screen, keypad mode, attributes, cursor).
void setResetSequence(const std::string& sequence);
// SIGTERM, SIGHUP, SIGINT, SIGQUIT and SIGABRT restore the terminal, then
// end the program by the same signal.
void installSignalHandlers();
// Puts back the saved settings exactly.
void restoreSettings();

}  // namespace vorquill::terminalRestore
