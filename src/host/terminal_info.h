#pragma once

namespace vorquill {

// Whether the process's standard error goes to a terminal, where a progress
// line can be redrawn in place. The platform folder implements it.
bool standardErrorIsTerminal();
// Whether standard output goes to a terminal (a console), where the bytes
// of a dump are no use and may be taken as commands to it.
bool standardOutputIsTerminal();

}  // namespace vorquill
