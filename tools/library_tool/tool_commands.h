#pragma once

#include "command_support.h"

namespace vorquill::tool {

// The commands, each with its own --help; they return the exit status and
// throw UsageError or ToolError.
int buildCommand(const Arguments& arguments, Io io);
int checkCommand(const Arguments& arguments, Io io);
int listCommand(const Arguments& arguments, Io io);
int exportCommand(const Arguments& arguments, Io io);
int sampleCommand(const Arguments& arguments, Io io);

}  // namespace vorquill::tool
