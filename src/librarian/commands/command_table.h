#pragma once

#include <string>
#include <vector>

#include "common/command_line.h"
#include "librarian/commands/commands.h"

namespace vorquill::tool {

// A part of a command's synopsis, kept whole where a line wraps.
struct SynopsisPart {
  const char* text;
  bool inOverview = true;  // the overview leaves out what its heading says
};

// One command of vorquill-library: the one place its name, function,
// synopsis and options are written. The overview, each usage line and the
// option table the command line is read by come from here; a test holds
// the bash completion's commands and options against it.
struct Command {
  const char* name;
  int (*run)(const Parsed& parsed, Io io);
  std::vector<SynopsisPart> synopsis;  // after the name
  const char* summary;                 // its line in the overview
  bool withK1;                         // talks to a K1, and takes --midi and --channel
  std::vector<OptionSpec> options;     // its own: see optionsOf
  const CommandHelp* help;
  bool k1Operands = false;  // talks to a K1 only for operands that name its locations (k1:CODE), and
                            // takes --midi and --channel for them; listed with the commands without one
  bool writes = false;      // writes into the K1: takes --pace, --no-verify and --no-history
};

// Every command, in the order the overview lists them.
const std::vector<Command>& commandTable();
// The command of that name, or null.
const Command* commandNamed(const std::string& name);

// The options a command's line is read by: its own, those of writeOptions
// for one that writes into a K1, --midi and --channel for one that talks to
// a K1 (always, or for some operands), and --quiet (-q) and --help (-h) for
// every one.
std::vector<OptionSpec> optionsOf(const Command& command);

// vorquill-library --help.
std::string overviewText();
// "Usage: vorquill-library NAME SYNOPSIS", wrapped under the synopsis.
std::string usageText(const Command& command);
// The command's --help: its usage, its help, the K1 options for a command
// that may talk to a K1.
std::string helpText(const Command& command);

// The longest line of the overview and of a usage: a line fits in 80
// columns with the cursor after it.
constexpr std::size_t kHelpWidth = 79;

}  // namespace vorquill::tool
