#include "host/program_arguments.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstdio>
#include <cwchar>

#include "host/windows/win32_text.h"

namespace vorquill {
namespace {

// Whatever goes through the C library's streams is the same bytes as on
// Linux, with no CR before each LF. Both programs take their arguments
// first, so this is linked into both.
[[maybe_unused]] const bool binaryStreams = [] {
  for (FILE* stream : {stdin, stdout, stderr}) ::_setmode(::_fileno(stream), _O_BINARY);
  return true;
}();

}  // namespace

// The wide command line, not argv, which holds it in the ANSI code page and
// loses what that cannot spell.
std::vector<std::string> programArguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv + 1, argv + argc);
  std::vector<std::string> arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(win32::utf8(wide[i], std::wcslen(wide[i])));
  ::LocalFree(wide);
  return arguments;
}

// The wide environment, which getenv gives in the ANSI code page.
std::optional<std::string> environmentVariable(const char* name) {
  const wchar_t* value = ::_wgetenv(win32::wide(name).c_str());
  if (value == nullptr) return std::nullopt;
  return win32::utf8(value, std::wcslen(value));
}

}  // namespace vorquill
