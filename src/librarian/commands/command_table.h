#pragma once

#include <string>
#include <vector>

#include "common/command_line.h"
#include "librarian/base/tool_error.h"
#include "librarian/commands/invocation.h"

namespace vorquill::tool {

// The command line of vorquill-library is this table and nothing else: the
// parser, the overview, each usage line and --help, the completion (which
// asks `--list-commands` and `COMMAND --list-options`) and the manual
// page's check all read it. To add a command, write its function
// (`int renameCommand(Invocation& call)` in rename_command.cpp, declared in
// commands.h) and one entry in commandTable():
//
//   {"rename", renameCommand,
//    "give patch N of the library a new name",      // its overview line
//    {"N NAME", "name a patch N and its new name"},  // the usage error for another count
//    {{"library", 0, "DIR", "the library's folder (default: the current folder)\n"},
//     {"force", 0, nullptr, "rename even when another patch has that name\n"}},
//    {Folder::update, K1Use::none},
//    "Gives patch N of the library in DIR the name NAME...\n",
//    "Exit status: 0 renamed, 1 not renamed or a write error, 2 usage error.\n"},
//
// An option is its long name, its letter (0: none), the value it takes as
// --help shows it (null: none) and its lines of help, each ending in "\n"
// (broken by hand to fit 79 columns; a test holds them to it). The
// completion offers an option's value by what it takes: DEVICE, CODE, C,
// DIR, FILE (a .syx) or the words of "a|b|c". The
// dispatcher checks the operands' count against their synopsis, reads the
// K1 and write options the entry's K1 use brings, and gives the command the
// library folder and K1 session it needs (see Invocation).

// One option of a command, and its line in --help and the synopsis.
struct Option {
  const char* name;                // --name
  char letter = 0;                 // -x, 0 for none
  const char* value = nullptr;     // what it takes: "DIR", "text|json"; null: nothing
  const char* help = "";           // its lines in --help after the option, each ending in "\n"
  const char* synopsis = nullptr;  // its synopsis part when not "[-x VALUE]" (a required one: "-o DIR")
};

// A command's operands as its synopsis shows them: "[DIR]" one at most,
// "SPEC ..." one or more, "SPEC SPEC" two, "" none. Their count is checked
// before the command runs: `wrongCount` is the usage error otherwise (none
// given to a command that takes none is "unknown argument").
struct Operands {
  const char* synopsis = "";
  const char* wrongCount = "";
  bool afterOptions = false;  // the synopsis shows them after the options
};

// Every command, in the order the overview lists them.
struct Command {
  const char* name;
  int (*run)(Invocation& call);
  const char* summary;  // its line in the overview
  Operands operands;
  std::vector<Option> options;  // its own, in the order of its synopsis and --help
  Needs needs;
  const char* description;  // its --help between the usage and "Options:"
  const char* exitStatus;   // the last lines of its --help
  // What a write error (output that standard output or error did not take)
  // gives: 1, or 2 for a command whose 1 is an answer, not a failure.
  int writeErrorStatus = kExitProblems;
  bool channelInOverview = false;  // its --channel changes what it does: the overview names it
};

const std::vector<Command>& commandTable();
// The command of that name, or null.
const Command* commandNamed(const std::string& name);

// Every option a command takes: its own, those of its K1 use (--pace,
// --no-verify and --no-history for writes; --midi, --midi-in, --midi-out
// and --channel for a K1), then --quiet and --help.
std::vector<Option> optionsOf(const Command& command);
// The same, as the command line is read by.
std::vector<OptionSpec> optionSpecsOf(const Command& command);

// vorquill-library --help.
std::string overviewText();
// "Usage: vorquill-library NAME SYNOPSIS", wrapped under the synopsis.
std::string usageText(const Command& command);
// The command's --help.
std::string helpText(const Command& command);
// What the completion asks: the commands, a line each, and a command's
// options, a line each: "--name" or "--name=VALUE", and "-x" for a letter.
std::string commandList();
std::string optionList(const Command& command);

// The longest line of the overview and of a usage: a line fits in 80
// columns with the cursor after it.
constexpr std::size_t kHelpWidth = 79;

}  // namespace vorquill::tool
