#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/command_line.h"
#include "librarian/base/command_io.h"
#include "librarian/base/notice.h"
#include "librarian/base/tool_error.h"
#include "librarian/session/dump_writes.h"
#include "librarian/session/k1_session.h"
#include "patch_library/file_system.h"
#include "patch_library/library.h"

namespace vorquill::tool {

using Arguments = std::vector<std::string>;

// A command line read by a command's option table.
struct Parsed {
  CommandLine line;
  bool help = false;   // --help or -h
  bool quiet = false;  // --quiet or -q

  const std::vector<std::string>& operands() const { return line.operands; }
  bool has(const std::string& name) const { return line.has(name); }
  std::string value(const std::string& name, const std::string& otherwise) const {
    return line.value(name).value_or(otherwise);
  }
};
// Reads `arguments` by `options` (which hold "help"). Throws UsageError
// naming the command and the option.
Parsed parseArguments(const std::string& command, const Arguments& arguments, const std::vector<OptionSpec>& options);

// Throws UsageError when a command that takes no operand was given one.
void refuseOperands(const std::string& command, const Parsed& parsed);

// A whole number from `low` to `high` (at most 999999999) written in
// decimal digits only.
std::optional<int> wholeNumber(const std::string& text, int low, int high);

// --midi and --channel as given, checked. Throws UsageError.
K1Options k1Options(const std::string& command, const Parsed& parsed);

// --no-history, --no-verify and --pace MS of a command that writes into a
// K1, checked. Throws UsageError.
WriteOptions writeOptions(const std::string& command, const Parsed& parsed);
// The options of writeOptions in the table of a command's --help, and
// their lines there.
std::vector<OptionSpec> writeOptionSpecs();
extern const char* const kWriteOptionsHelp;

// "FILE: note: text", or the program's name for a notice about no file.
std::string noticeLine(const Notice& notice);
// Its line: a problem on `io.err`, a note or warning on `io.notes()`.
void printNotice(Io io, const Notice& notice);

// How a command uses a library folder.
enum class FolderUse {
  read,          // reads it only: writes nothing into the folder
  finishUpdate,  // check, and every command that writes the folder
};

// Every command that reads or writes a library folder calls this first,
// before it looks at anything there. For `finishUpdate` it finishes a
// library replacement that was cut off (noting so on `io.notes()`) and removes
// what a cut-off run left; for `read` it refuses a folder with an update
// record standing, saying which command finishes it. A folder that does not
// exist yet is left alone. Throws ToolError, for a damaged update record
// too.
void prepareLibraryFolder(const std::string& directory, Io io, FolderUse use = FolderUse::read);

// The one folder operand of check and list, the current one by default,
// prepared as above. Throws UsageError and ToolError.
std::string libraryFolder(const std::string& command, const Parsed& parsed, Io io, FolderUse use = FolderUse::read);

// The folder of --library of a command that changes a library in place,
// ready to be changed: there, a library in it, any update that was cut off
// finished. Throws UsageError and ToolError.
std::string libraryToChange(const Parsed& parsed, Io io);

// How a line about the library in `directory` begins: the current folder
// goes without saying. Control bytes in the name are shown escaped.
std::string folderPrefix(const std::string& directory);

// The library in `directory` as the program loads it, from `files` (its
// files); its refusals become ToolErrors that name the folder. A library
// that is not there at all, or a folder that is not, is noLibrary's.
Library loadForCommand(const std::string& directory, FileSystem& files);

// The error for a folder that holds no library: `what` ("lib: no such
// folder", "lib: k1Index.dat -- missing file."), then the folder and the
// ways to make a library there, as vorquill says it.
ToolError noLibrary(const std::string& directory, const std::string& what);
// Throws noLibrary for a folder that does not exist, and ToolError for a
// name that is no folder.
void refuseNoFolder(const std::string& directory);

}  // namespace vorquill::tool
