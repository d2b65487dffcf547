#include "host/terminal_info.h"

#include <windows.h>

#include <algorithm>

namespace vorquill {
namespace {

// What the window shows of the screen buffer, and no more than the buffer
// holds: a line longer than either is not seen whole.
std::optional<std::size_t> columnsOf(DWORD stream) {
  const HANDLE handle = ::GetStdHandle(stream);
  DWORD mode = 0;
  if (::GetConsoleMode(handle, &mode) == 0) return std::nullopt;
  CONSOLE_SCREEN_BUFFER_INFO screen{};
  if (::GetConsoleScreenBufferInfo(handle, &screen) == 0) return 80;
  const int columns = std::min<int>(screen.srWindow.Right - screen.srWindow.Left + 1, screen.dwSize.X);
  return columns > 0 ? static_cast<std::size_t>(columns) : 80;
}

}  // namespace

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
std::optional<std::size_t> standardOutputColumns() { return columnsOf(STD_OUTPUT_HANDLE); }
std::optional<std::size_t> standardErrorColumns() { return columnsOf(STD_ERROR_HANDLE); }

}  // namespace vorquill
