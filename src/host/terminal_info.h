#pragma once

#include <cstddef>
#include <optional>

namespace vorquill {

// Whether the process's standard error goes to a terminal, where a progress
// line can be redrawn in place. The platform folder implements it.
bool standardErrorIsTerminal();
// Whether standard output goes to a terminal (a console), where the bytes
// of a dump are no use and may be taken as commands to it.
bool standardOutputIsTerminal();

// The width in columns of the terminal or console that standard output, or
// standard error, goes to, 80 when it does not tell; nothing when it goes
// to none (a file, a pipe). The platform folder implements them.
std::optional<std::size_t> standardOutputColumns();
std::optional<std::size_t> standardErrorColumns();

}  // namespace vorquill
