#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "console/console_backend.h"

// The screen and keyboard the text-mode program runs on: a terminal on
// POSIX, the console on Windows. Each platform folder implements this.
namespace vorquill {

constexpr int kMinimumConsoleRows = 19;  // the program never goes below row 19
constexpr int kMinimumConsoleColumns = 80;

struct ConsoleSize {
  int rows = 0;
  int columns = 0;
};

// Why the program cannot run on a terminal or console with these facts (not
// one, too small, of a size nobody can tell), or nothing when it can: the
// same words on every platform.
std::optional<std::string> consoleProblem(bool inputIsConsole, bool outputIsConsole, std::optional<ConsoleSize> size);
// The same for the one the program was started in.
std::optional<std::string> textConsoleProblem();

// The terminal or console cannot be taken over.
class TextConsoleError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Takes over the terminal or console; ask textConsoleProblem first. What it
// was is put back when the backend is destroyed, and on every other way
// out the platform has (signals, Ctrl-C, a closed window, a crash). Throws
// TextConsoleError.
std::unique_ptr<ConsoleBackend> openTextConsole();

}  // namespace vorquill
