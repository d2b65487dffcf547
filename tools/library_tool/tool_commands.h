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
// With a K1 at the far end of a MIDI link.
int findCommand(const Arguments& arguments, Io io);
int backupCommand(const Arguments& arguments, Io io);
int sendCommand(const Arguments& arguments, Io io);
int restoreCommand(const Arguments& arguments, Io io);
int compareCommand(const Arguments& arguments, Io io);

}  // namespace vorquill::tool
