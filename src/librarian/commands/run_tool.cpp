#include "librarian/commands/run_tool.h"

#include "common/escaped_text.h"
#include "common/version_text.h"
#include "librarian/base/tool_error.h"
#include "librarian/commands/command_table.h"
#include "librarian/session/k1_session.h"

namespace vorquill::tool {
namespace {

// The tool's own flags before any command.
const std::vector<OptionSpec> kToolFlags = {{"help", 'h', false}, {"list-midi", 0, false}, {"version", 0, false}};
// Hidden: for the completion alone.
const char* const kListCommands = "--list-commands";
const char* const kListOptions = "--list-options";

// The first argument as a command's name, or the flag it abbreviates
// ("--vers": "--version"). Throws UsageError.
std::string commandOrFlag(const std::string& argument) {
  if (argument.size() < 2 || argument[0] != '-' || argument == "--") return argument;
  try {
    const CommandLine line = parseCommandLine({argument}, kToolFlags);
    return "--" + line.options.front().first;
  } catch (const CommandLineError& error) {
    switch (error.problem()) {
      case CommandLineError::Problem::ambiguousOption: throw UsageError(ambiguityText(error));
      case CommandLineError::Problem::unexpectedValue: throw UsageError(error.option() + " takes no value");
      default: throw UsageError("unknown option '" + error.option() + "'");
    }
  }
}

// A file whose name says it holds SysEx dumps or MIDI data.
bool namesDumpFile(const std::string& argument) {
  const auto dot = argument.find_last_of('.');
  if (dot == std::string::npos || argument.find_first_of("/\\", dot) != std::string::npos) return false;
  std::string extension = argument.substr(dot + 1);
  for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return extension == "syx" || extension == "mid" || extension == "midi";
}

int dispatch(const Arguments& arguments, Io io) {
  if (arguments.empty()) throw UsageError("a command is needed");
  // A dump file alone, as Explorer gives one dropped on the program: what
  // it holds, as show shows it.
  const std::string& first = arguments[0];
  if (arguments.size() == 1 && commandNamed(first) == nullptr && namesDumpFile(first) && first[0] != '-') {
    return dispatch({"show", "--", first}, io);
  }
  // What the bash completion asks, as it asks git; whole words only, so
  // that --list still stands for --list-midi.
  if (arguments.size() == 1 && first == kListCommands) {
    io.out << commandList();
    return 0;
  }
  if (arguments.size() == 2 && arguments[1] == kListOptions && commandNamed(first) != nullptr) {
    io.out << optionList(*commandNamed(first));
    return 0;
  }
  const std::string name = commandOrFlag(first);
  const Arguments rest(arguments.begin() + 1, arguments.end());
  if (name == "--version") {
    if (!rest.empty()) throw UsageError("--version takes no arguments");
    io.out << versionText(kProgramName, VORQUILL_VERSION);
    return 0;
  }
  if (name == "--list-midi") {
    if (!rest.empty()) throw UsageError("--list-midi takes no arguments");
    io.out << midiDevicesFound();
    return 0;
  }
  if (name == "--help" || name == "help") {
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
    const Parsed parsed = parseArguments(name, rest, optionSpecsOf(*command));
    if (parsed.help) {
      io.out << helpText(*command);
      return 0;
    }
    io.quiet = parsed.quiet;
    Invocation call(*command, parsed, io);
    return command->run(call);
  } catch (const UsageError& error) {
    throw UsageError(error.what(), name);
  }
}

}  // namespace

int writeErrorStatus(const std::vector<std::string>& arguments) {
  const Command* command = arguments.empty() ? nullptr : commandNamed(arguments[0]);
  return command == nullptr ? kExitProblems : command->writeErrorStatus;
}

int runTool(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err, ToolContext context) {
  try {
    Io io{out, err, context.errIsTerminal, context.clock, context.midiDevices};
    io.openLink = context.openLink;
    io.openKeys = context.openKeys;
    io.outIsTerminal = context.outIsTerminal;
    io.proseOut = context.prose;
    return dispatch(arguments, io);
  } catch (const UsageError& error) {
    const std::string command = error.command().empty() ? "" : error.command() + " ";
    err << kProgramName << ": " << escapedLines(error.what()) << "\nTry 'vorquill-library " << escapedText(command)
        << "--help'.\n";
    return error.exitStatus();
  } catch (const ToolError& error) {
    // Names in a message come from the command line or the disk: no control
    // byte in them reaches the terminal.
    err << kProgramName << ": " << escapedLines(error.what()) << "\n";
    return error.exitStatus();
  } catch (const std::exception& error) {  // a failing read or write, no memory
    err << kProgramName << ": " << escapedLines(error.what()) << "\n";
    return kExitProblems;
  }
}

}  // namespace vorquill::tool
