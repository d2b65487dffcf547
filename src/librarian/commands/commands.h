#pragma once

#include "librarian/base/notice_line.h"
#include "librarian/base/tool_error.h"
#include "librarian/base/whole_number.h"
#include "librarian/commands/invocation.h"
#include "librarian/files/library_folder.h"

namespace vorquill::tool {

// The commands, each run once the dispatcher has read its command line by
// its table entry (--help is answered before); they return the exit status
// and throw UsageError or ToolError.
int buildCommand(Invocation& call);
int checkCommand(Invocation& call);
int listCommand(Invocation& call);
int exportCommand(Invocation& call);
int sampleCommand(Invocation& call);
int setCommand(Invocation& call);
int dupesCommand(Invocation& call);
// These talk to a K1 only for the k1:CODE among their operands.
int showCommand(Invocation& call);
int diffCommand(Invocation& call);
// They change a library in place.
int renameCommand(Invocation& call);
int moveCommand(Invocation& call);
int swapCommand(Invocation& call);
int removeCommand(Invocation& call);
int addCommand(Invocation& call);
int mergeCommand(Invocation& call);
int sortCommand(Invocation& call);
int sectionCommand(Invocation& call);
// With a K1 at the far end of a MIDI link.
int findCommand(Invocation& call);
int backupCommand(Invocation& call);
int sendCommand(Invocation& call);
int restoreCommand(Invocation& call);
int compareCommand(Invocation& call);
int doctorCommand(Invocation& call);
int undoCommand(Invocation& call);
int auditionCommand(Invocation& call);
// What the K1 commands wrote over, from the history alone.
int historyCommand(Invocation& call);

}  // namespace vorquill::tool
