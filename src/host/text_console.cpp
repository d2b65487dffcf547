/*
 * Checks the facts in a fixed order and returns the message for the first that fails, so one
 * problem hides the later ones.
 */
#include "host/text_console.h"

namespace vorquill {

std::optional<std::string> consoleProblem(bool inputIsConsole, bool outputIsConsole, std::optional<ConsoleSize> size) {
  if (!inputIsConsole) return "standard input is not a terminal; run vorquill in a terminal";
  if (!outputIsConsole) return "standard output is not a terminal; run vorquill in a terminal";
  if (!size) return "cannot tell the size of the terminal";
  // Both minimums are themselves accepted: 19 rows by 80 columns passes, 18 by 80 is refused.
  if (size->rows < kMinimumConsoleRows || size->columns < kMinimumConsoleColumns) {
    return "the terminal has " + std::to_string(size->columns) + " columns and " + std::to_string(size->rows) +
           " rows; vorquill needs at least " + std::to_string(kMinimumConsoleColumns) + " columns and " +
           std::to_string(kMinimumConsoleRows) + " rows";
  }
  return std::nullopt;
}

}  // namespace vorquill
