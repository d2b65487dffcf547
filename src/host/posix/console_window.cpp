#include "host/console_window.h"

namespace vorquill {

// A terminal stays when the program in it ends, and the installer is
// Windows'.
void markProgramRunning() {}
bool consoleClosesAtExit() { return false; }
void waitForAKeyToClose() {}

}  // namespace vorquill
