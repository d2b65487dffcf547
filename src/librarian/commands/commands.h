#pragma once

#include "librarian/base/tool_error.h"
#include "librarian/commands/command_support.h"

namespace vorquill::tool {

// What a command's --help says after its usage line: what it does and its
// own options, then its exit status (the lines about --midi and --channel
// come between them for the commands that talk to a K1).
struct CommandHelp {
  const char* description;
  const char* exitStatus;
  // What a write error (output that standard output or error did not take)
  // gives: 1, or 2 for a command whose 1 is an answer, not a failure.
  int writeErrorStatus = kExitProblems;
};

// The commands, each run on its command line as its table row reads it
// (--help is answered before); they return the exit status and throw
// UsageError or ToolError.
int buildCommand(const Parsed& parsed, Io io);
int checkCommand(const Parsed& parsed, Io io);
int listCommand(const Parsed& parsed, Io io);
int exportCommand(const Parsed& parsed, Io io);
int sampleCommand(const Parsed& parsed, Io io);
int setCommand(const Parsed& parsed, Io io);
int dupesCommand(const Parsed& parsed, Io io);
// These talk to a K1 only for the k1:CODE among their operands.
int showCommand(const Parsed& parsed, Io io);
int diffCommand(const Parsed& parsed, Io io);
extern const CommandHelp kBuildHelp;
extern const CommandHelp kCheckHelp;
extern const CommandHelp kListHelp;
extern const CommandHelp kExportHelp;
extern const CommandHelp kSampleHelp;
extern const CommandHelp kSetHelp;
extern const CommandHelp kDupesHelp;
extern const CommandHelp kShowHelp;
extern const CommandHelp kDiffHelp;
// They change a library in place.
int renameCommand(const Parsed& parsed, Io io);
int moveCommand(const Parsed& parsed, Io io);
int swapCommand(const Parsed& parsed, Io io);
int removeCommand(const Parsed& parsed, Io io);
int addCommand(const Parsed& parsed, Io io);
int mergeCommand(const Parsed& parsed, Io io);
int sortCommand(const Parsed& parsed, Io io);
int sectionCommand(const Parsed& parsed, Io io);
extern const CommandHelp kRenameHelp;
extern const CommandHelp kMoveHelp;
extern const CommandHelp kSwapHelp;
extern const CommandHelp kRemoveHelp;
extern const CommandHelp kAddHelp;
extern const CommandHelp kMergeHelp;
extern const CommandHelp kSortHelp;
extern const CommandHelp kSectionHelp;
// With a K1 at the far end of a MIDI link.
int findCommand(const Parsed& parsed, Io io);
int backupCommand(const Parsed& parsed, Io io);
int sendCommand(const Parsed& parsed, Io io);
int restoreCommand(const Parsed& parsed, Io io);
int compareCommand(const Parsed& parsed, Io io);
int doctorCommand(const Parsed& parsed, Io io);
int undoCommand(const Parsed& parsed, Io io);
int auditionCommand(const Parsed& parsed, Io io);
// What the K1 commands wrote over, from the history alone.
int historyCommand(const Parsed& parsed, Io io);
extern const CommandHelp kFindHelp;
extern const CommandHelp kBackupHelp;
extern const CommandHelp kSendHelp;
extern const CommandHelp kRestoreHelp;
extern const CommandHelp kCompareHelp;
extern const CommandHelp kDoctorHelp;
extern const CommandHelp kUndoHelp;
extern const CommandHelp kAuditionHelp;
extern const CommandHelp kHistoryHelp;

}  // namespace vorquill::tool
