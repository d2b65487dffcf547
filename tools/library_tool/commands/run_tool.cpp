#include "commands/run_tool.h"

#include "base/tool_error.h"
#include "commands/command_table.h"
#include "common/shown_text.h"
#include "common/version_text.h"

namespace vorquill::tool {
namespace {

int dispatch(const Arguments& arguments, Io io) {
  if (arguments.empty()) throw UsageError("a command is needed");
  const std::string& name = arguments[0];
  const Arguments rest(arguments.begin() + 1, arguments.end());
  if (name == "--version") {
    if (!rest.empty()) throw UsageError("--version takes no arguments");
    io.out << versionText(kProgramName, VORQUILL_VERSION);
    return 0;
  }
  if (name == "--help" || name == "-h" || name == "help") {
    if (rest.empty()) {
      io.out << overviewText();
      return 0;
    }
    const Command* command = commandNamed(rest[0]);
    if (command == nullptr) throw UsageError("help: unknown command '" + rest[0] + "'");
    io.out << helpText(*command);
    return 0;
  }
  const Command* command = commandNamed(name);
  if (command == nullptr) throw UsageError("unknown command '" + name + "'");
  try {
    const Parsed parsed = parseArguments(name, rest, optionsOf(*command));
    if (parsed.help) {
      io.out << helpText(*command);
      return 0;
    }
    return command->run(parsed, io);
  } catch (const UsageError& error) {
    throw UsageError(error.what(), name);
  }
}

}  // namespace

int writeErrorStatus(const std::vector<std::string>& arguments) {
  const Command* command = arguments.empty() ? nullptr : commandNamed(arguments[0]);
  return command == nullptr ? kExitProblems : command->help->writeErrorStatus;
}

int runTool(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err, ToolContext context) {
  try {
    return dispatch(arguments, {out, err, context.errIsTerminal, context.clock});
  } catch (const UsageError& error) {
    const std::string command = error.command().empty() ? "" : error.command() + " ";
    err << kProgramName << ": " << shownLines(error.what()) << "\nTry 'vorquill-library " << shownText(command)
        << "--help'.\n";
    return error.exitStatus();
  } catch (const ToolError& error) {
    // Names in a message come from the command line or the disk: no control
    // byte in them reaches the terminal.
    err << kProgramName << ": " << shownLines(error.what()) << "\n";
    return error.exitStatus();
  } catch (const std::exception& error) {  // a failing read or write, no memory
    err << kProgramName << ": " << shownLines(error.what()) << "\n";
    return kExitProblems;
  }
}

}  // namespace vorquill::tool
