#include "host/console_window.h"

#include <windows.h>

#include <cwchar>

namespace vorquill {
namespace {

// What the installer looks for (cmake/windows/vorquill.nsi): a mutex lives
// exactly as long as a process holds it, however that process ends.
constexpr wchar_t kRunningMutex[] = L"Global\\Vorquill.Running";

}  // namespace

void markProgramRunning() {
  // Held until the process ends; a second program opens the same one.
  static const HANDLE running = ::CreateMutexW(nullptr, FALSE, kRunningMutex);
  (void)running;
}

bool consoleClosesAtExit() {
  DWORD processes[2];
  DWORD mode = 0;
  return ::GetConsoleProcessList(processes, 2) == 1 && ::GetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

void waitForAKeyToClose() {
  const HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
  const HANDLE out = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, 0, nullptr);
  if (out != INVALID_HANDLE_VALUE) {
    const wchar_t prompt[] = L"Press a key to close";
    DWORD written = 0;
    ::WriteConsoleW(out, prompt, static_cast<DWORD>(std::wcslen(prompt)), &written, nullptr);
    ::CloseHandle(out);
  }
  DWORD mode = 0;
  if (::GetConsoleMode(in, &mode) == 0) return;
  // Each key as it is pressed, Ctrl-C too.
  ::SetConsoleMode(in, mode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT));
  ::FlushConsoleInputBuffer(in);
  for (;;) {
    INPUT_RECORD record{};
    DWORD read = 0;
    if (::ReadConsoleInputW(in, &record, 1, &read) == 0) break;
    if (read != 1 || record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) continue;
    const WORD key = record.Event.KeyEvent.wVirtualKeyCode;
    if (key != VK_SHIFT && key != VK_CONTROL && key != VK_MENU) break;
  }
  ::SetConsoleMode(in, mode);
}

}  // namespace vorquill
