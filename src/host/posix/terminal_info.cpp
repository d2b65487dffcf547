#include "host/terminal_info.h"

#include <unistd.h>

namespace vorquill {

bool standardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

bool standardOutputIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

}  // namespace vorquill
