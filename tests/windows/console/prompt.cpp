// A command prompt for the tests in a terminal under wine: runs the program
// its arguments name in the same console, waits for it and ends with its
// exit code, and lets Ctrl-C go by as Windows' own prompt does while a
// program runs. Started by wine alone, a program is the only process in its
// console, as one started from Explorer; under this it is not.
//   vorquill_test_prompt.exe PROGRAM [ARG...]
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <string>

#include "quoted_argument.h"

namespace {

// Ctrl-C and Ctrl-Break are the running program's: a handler, unlike the
// flag that ignores them, is not handed on to it.
BOOL WINAPI letGo(DWORD event) { return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT; }

}  // namespace

int main() {
  int count = 0;
  wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (arguments == nullptr || count < 2) return 2;
  std::wstring line;
  for (int i = 1; i < count; ++i) line += (i == 1 ? L"" : L" ") + vorquill::testing::quoted(arguments[i]);
  ::SetConsoleCtrlHandler(letGo, TRUE);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process) == 0) {
    return 127;
  }
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 1;
  ::GetExitCodeProcess(process.hProcess, &status);
  return static_cast<int>(status);
}
