/*
 * Turns a command's arguments into checked values, and brings a library folder into a known state
 * before a command works on it. Wrong arguments end as UsageError with the command's name in
 * front, trouble with a folder as ToolError. libraryFolder and libraryToChange first make sure
 * that the folder is there, then refuse or finish a cut-off update; the folder's files are looked
 * at after that. loadForCommand does not prepare the folder, so its caller has to have done it.
 */
#include "librarian/commands/command_support.h"

#include <filesystem>

#include "common/errors.h"
#include "common/escaped_text.h"
#include "host/library_files.h"
#include "librarian/base/tool_error.h"
#include "librarian/files/library_writer.h"

namespace vorquill::tool {
namespace {

namespace fs = std::filesystem;

// The message in k1Options writes these two bounds out as text, so it has to change with them.
constexpr int kFirstChannel = 1;
constexpr int kLastChannel = 16;
// A block paced at a second a piece takes three minutes.
constexpr int kLongestPace = 1000;

}  // namespace

Parsed parseArguments(const std::string& command, const Arguments& arguments, const std::vector<OptionSpec>& options) {
  Parsed parsed;
  try {
    parsed.line = parseCommandLine(arguments, options);
  } catch (const CommandLineError& error) {
    switch (error.problem()) {
      case CommandLineError::Problem::missingValue:
        throw UsageError(command + ": " + error.option() + " needs a value");
      case CommandLineError::Problem::unexpectedValue:
        throw UsageError(command + ": " + error.option() + " takes no value");
      case CommandLineError::Problem::ambiguousOption: throw UsageError(command + ": " + ambiguityText(error));
      case CommandLineError::Problem::unknownOption: break;
    }
    // Reached by the break of unknownOption, and by a problem kind that has no case above.
    throw UsageError(command + ": unknown option '" + error.option() + "'");
  }
  // Read after the parse has succeeded, so a wrong option is refused even when --help stands
  // beside it.
  parsed.help = parsed.line.has("help");
  parsed.quiet = parsed.line.has("quiet");
  return parsed;
}

void refuseOperands(const std::string& command, const Parsed& parsed) {
  if (!parsed.operands().empty()) {
    throw UsageError(command + ": unknown argument '" + escapedText(parsed.operands().front()) + "'");
  }
}

std::optional<int> wholeNumber(const std::string& text, int low, int high) {
  // Nine digits keep std::stoi within a 32-bit int: 999999999 is below 2147483647. A sign, a blank
  // or an empty text gives no number, while leading zeros pass, so 007 is 7.
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  const int value = std::stoi(text);
  if (value < low || value > high) return std::nullopt;
  return value;
}

K1Options k1Options(const std::string& command, const Parsed& parsed) {
  K1Options options;
  options.midi = MidiChoice{parsed.line.value("midi"), parsed.line.value("midi-in"), parsed.line.value("midi-out")};
  if (const auto problem = k1OptionsProblem(options)) throw UsageError(command + ": " + *problem);
  if (parsed.has("channel")) {
    const std::string text = parsed.value("channel", "");
    options.channel = wholeNumber(text, kFirstChannel, kLastChannel);
    if (!options.channel) {
      throw UsageError(command + ": the MIDI channel goes from 1 to 16, not '" + escapedText(text) + "'");
    }
  }
  return options;
}

WriteOptions writeOptions(const std::string& command, const Parsed& parsed) {
  WriteOptions options;
  // The switches are negative, so reading and keeping the old contents and verifying are both on
  // unless switched off.
  options.history = !parsed.has("no-history");
  options.verify = !parsed.has("no-verify");
  if (parsed.has("pace")) {
    const std::string text = parsed.value("pace", "");
    // The test below asks whether there is a number, not whether it is zero: --pace 0 is accepted
    // and sets a pace of 0 ms.
    const auto pace = wholeNumber(text, 0, kLongestPace);
    if (!pace) {
      throw UsageError(command + ": --pace takes milliseconds from 0 to " + std::to_string(kLongestPace) + ", not '" +
                       escapedText(text) + "'");
    }
    options.pace = std::chrono::milliseconds(*pace);
  }
  return options;
}

// The command table holds the same three options in kWriteOptions; names and value flags have to
// agree in both places.
std::vector<OptionSpec> writeOptionSpecs() { return {{"pace", 0, true}, {"no-verify", 0, false}, {"no-history", 0, false}}; }

const char* const kWriteOptionsHelp =
    "  --pace MS          send each message in pieces of 16 bytes, at least MS\n"
    "                     milliseconds apart, for an interface that loses bytes\n"
    "                     of long messages (default 0: at the wire's rate)\n"
    "  --no-verify        do not read back what was written\n"
    "  --no-history       write without reading and keeping what was there\n";

std::string noticeLine(const Notice& notice) {
  const char* kind = notice.kind == Notice::Kind::note      ? "note"
                     : notice.kind == Notice::Kind::warning ? "warning"
                                                            : "problem";
  return (notice.file.empty() ? std::string(kProgramName) : escapedPath(notice.file)) + ": " + kind + ": " + notice.text;
}

void printNotice(Io io, const Notice& notice) {
  (notice.kind == Notice::Kind::problem ? io.err : io.notes()) << noticeLine(notice) << "\n";
}

void prepareLibraryFolder(const std::string& directory, Io io, FolderUse use) {
  std::error_code error;
  // A path that is no folder, or cannot be examined, ends here without an error. Callers that need
  // the folder call refuseNoFolder first.
  if (!fs::is_directory(fs::u8path(directory.empty() ? "." : directory), error)) return;
  if (use == FolderUse::read) {
    refuseUnfinishedUpdate(directory);
  } else if (recoverLibraryFolder(directory)) {
    io.notes() << kProgramName << ": " << folderPrefix(directory)
               << "finished a library update that was cut off; the new library is in place\n";
  }
}

std::string libraryFolder(const std::string& command, const Parsed& parsed, Io io, FolderUse use) {
  if (parsed.operands().size() > 1) throw UsageError(command + ": name one library folder at most");
  const std::string directory = parsed.operands().empty() ? "." : parsed.operands()[0];
  // Has to come before prepareLibraryFolder, which passes over a missing folder in silence.
  refuseNoFolder(directory);
  prepareLibraryFolder(directory, io, use);
  return directory;
}

std::string libraryToChange(const Parsed& parsed, Io io) {
  const std::string directory = parsed.value("library", ".");
  refuseNoFolder(directory);
  prepareLibraryFolder(directory, io, FolderUse::finishUpdate);
  const auto files = libraryFolderFiles(directory);
  // Looked for after the preparation, because finishing a cut-off update can put a new library in
  // place. When both files are missing, the error names the data file, which is tried first.
  for (const std::string& name : {libraryFormat::dataFileName, libraryFormat::indexFileName}) {
    if (!files->exists(name)) {
      throw noLibrary(directory, folderPrefix(directory) + MissingFileError(name).what());
    }
  }
  return directory;
}

ToolError noLibrary(const std::string& directory, const std::string& what) {
  std::string shown = escapedPath(directory);
  std::error_code error;
  // The current folder is shown by its full path; when that cannot be had, the "." stays.
  if (directory == ".") {
    const fs::path current = fs::current_path(error);
    if (!error) shown = escapedPath(current.u8string());
  }
  std::string advice = noLibraryAdvice(directory, shown);
  advice.pop_back();  // the message's own line end follows
  return ToolError(what + "\n" + kProgramName + ": " + advice);
}

void refuseNoFolder(const std::string& directory) {
  const fs::path path = fs::u8path(directory);
  std::error_code error;
  if (fs::is_directory(path, error)) return;
  // symlink_status does not follow a link, so a link whose target is gone counts as "not a folder"
  // instead of "no such folder". A link to a folder has already passed above.
  if (fs::exists(fs::symlink_status(path, error))) throw ToolError(escapedPath(directory) + ": not a folder");
  throw noLibrary(directory, escapedPath(directory) + ": no such folder");
}

std::string folderPrefix(const std::string& directory) { return directory == "." ? "" : escapedPath(directory) + ": "; }

Library loadForCommand(const std::string& directory, FileSystem& files) {
  refuseNoFolder(directory);
  try {
    return loadLibrary(files);
  } catch (const MissingFileError& missing) {
    const std::string what = folderPrefix(directory) + missing.what();
    // Asked again after the failed load, to tell a file that is absent from one that is there but
    // cannot be read.
    if (!files.exists(missing.fileName())) throw noLibrary(directory, what);
    // There, but no readable regular file: a new library is no answer.
    throw ToolError(what + (missing.reason().empty() ? "" : " (" + missing.reason() + ")"));
  } catch (const std::runtime_error& error) {
    // A ToolError already has its final wording; it goes on unchanged, without a second folder
    // prefix or the hint about check.
    if (dynamic_cast<const ToolError*>(&error) != nullptr) throw;
    throw ToolError(folderPrefix(directory) + error.what() + " ('vorquill-library check' tells more)");
  }
}

}  // namespace vorquill::tool
