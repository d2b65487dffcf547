#include "host/terminal_info.h"

#include <windows.h>

namespace vorquill {

// A console, not a file or a pipe (nor a terminal emulator's pipe: mintty
// shows a redrawn line only as it would be in a file).
bool standardErrorIsTerminal() {
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

bool standardOutputIsTerminal() {
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

}  // namespace vorquill
