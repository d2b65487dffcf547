#include "commands.h"

#include <map>

#include "common/shown_text.h"
#include "tool_commands.h"
#include "tool_error.h"

namespace vorquill::tool {
namespace {

const char* const kOverview =
    "Usage: vorquill-library COMMAND [OPTIONS] [ARGUMENTS]\n"
    "       vorquill-library --help | --version\n"
    "\n"
    "Makes and inspects the patch libraries that Vorquill sends to a Kawai K1\n"
    "(k1Index.dat and k1Index.txt in one folder), and backs up, writes, restores\n"
    "and compares a K1's memory over MIDI.\n"
    "\n"
    "Commands:\n"
    "  build [-o DIR] [--force] [--section-by file|bank|none]\n"
    "        [--accept-bad-checksums] [--skip-duplicates] FILE ...\n"
    "      make a library of the K1 singles in SysEx dump files and MIDI files\n"
    "  check [DIR]\n"
    "      find what would stop Vorquill loading the library or sending a patch\n"
    "  list [--format text|csv|json] [DIR]\n"
    "      show every patch with its volume, poly mode and number of sources\n"
    "  export N --to CODE [--channel C] [--library DIR] [--force] -o FILE.syx\n"
    "      write the dump that Vorquill would send for patch N, for any SysEx sender\n"
    "  sample [-o DIR] [--count N] [--force]\n"
    "      write a sample library of N (default 64, at most 32767) K1 singles\n"
    "\n"
    "Commands with a K1 (each also takes --midi DEVICE and --channel C):\n"
    "  find [--channel C]\n"
    "      find the K1's MIDI channel with the machine ID request\n"
    "  backup -o DIR [--card] [--force]\n"
    "      save the K1's singles as a library, and every block as k1-backup.syx\n"
    "  send FIRST[-LAST] --to CODE [--library DIR]\n"
    "      write patches of a library into the K1 from location CODE on\n"
    "  restore FILE.syx ...\n"
    "      send the dumps of SysEx files, such as a backup's, back where they belong\n"
    "  compare [--library DIR] [--card]\n"
    "      show which of the K1's singles the library holds\n"
    "\n"
    "DIR is the library's folder, the current folder by default. An existing\n"
    "library or file is replaced only with --force.\n"
    "'vorquill-library COMMAND --help' tells more about a command.\n"
    "Exit status: 0 success, 1 problems found, 2 usage error, 130 interrupted.\n";

int dispatch(const Arguments& arguments, Io io) {
  if (arguments.empty()) throw UsageError("a command is needed");
  const std::string& command = arguments[0];
  const Arguments rest(arguments.begin() + 1, arguments.end());
  using Command = int (*)(const Arguments&, Io);
  static const std::map<std::string, Command> commands = {
      {"build", buildCommand},     {"check", checkCommand},    {"list", listCommand},     {"export", exportCommand},
      {"sample", sampleCommand},   {"find", findCommand},      {"backup", backupCommand}, {"send", sendCommand},
      {"restore", restoreCommand}, {"compare", compareCommand}};
  if (command == "--version") {
    if (!rest.empty()) throw UsageError("--version takes no arguments");
    io.out << kProgramName << " " << VORQUILL_VERSION << "\n";
    return 0;
  }
  if (command == "--help" || command == "-h" || command == "help") {
    if (rest.empty()) {
      io.out << kOverview;
      return 0;
    }
    if (!commands.count(rest[0])) throw UsageError("help: unknown command '" + rest[0] + "'");
    return commands.at(rest[0])({"--help"}, io);
  }
  if (!commands.count(command)) throw UsageError("unknown command '" + command + "'");
  try {
    return commands.at(command)(rest, io);
  } catch (const UsageError& error) {
    throw UsageError(error.what(), command);
  }
}

}  // namespace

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
