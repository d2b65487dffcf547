/*
 * Shared steps of the tool's commands: parsing arguments, reading input files, settling the
 * library folder and loading the library. Failures that should end a command are thrown as
 * UsageError or ToolError with the text ready to show. Reading an input is the exception, as its
 * failure is stored in the result so that the other files can still be handled.
 */
#include "command_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "common/shown_text.h"
#include "library_writer.h"
#include "tool_error.h"

namespace vorquill::tool {
namespace {

namespace fs = std::filesystem;

// Far more than any K1 dump file (32767 singles are 3.2 MB): a guard
// against reading a device or a wrong file without end.
constexpr off_t kMaxInputSize = 64 << 20;

}  // namespace

const char* const kProgramName = "vorquill-library";

Parsed parseArguments(const std::string& command, const Arguments& arguments, std::vector<OptionSpec> options) {
  // The list is taken by value, so each command gets --help and -h without naming them and the
  // caller's list stays as it was.
  options.push_back({"help", 'h', false});
  Parsed parsed;
  try {
    parsed.line = parseCommandLine(arguments, options);
  } catch (const CommandLineError& error) {
    switch (error.problem()) {
      case CommandLineError::Problem::missingValue:
        throw UsageError(command + ": " + error.option() + " needs a value");
      case CommandLineError::Problem::unexpectedValue:
        throw UsageError(command + ": " + error.option() + " takes no value");
      // Leaves the switch for the throw below it.
      case CommandLineError::Problem::unknownOption: break;
    }
    throw UsageError(command + ": unknown option '" + error.option() + "'");
  }
  parsed.help = parsed.line.has("help");
  return parsed;
}

void refuseOperands(const std::string& command, const Parsed& parsed) {
  if (!parsed.operands().empty()) {
    throw UsageError(command + ": unknown argument '" + shownText(parsed.operands().front()) + "'");
  }
}

std::optional<int> wholeNumber(const std::string& text, int low, int high) {
  // Six digits at most keep std::stoi within int (999999 is the largest). Signs and spaces are
  // refused, and so is "0000007", for its length.
  if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  const int value = std::stoi(text);
  if (value < low || value > high) return std::nullopt;
  return value;
}

std::string noticeLine(const Notice& notice) {
  const char* kind = notice.kind == Notice::Kind::note      ? "note"
                     : notice.kind == Notice::Kind::warning ? "warning"
                                                            : "problem";
  return (notice.file.empty() ? std::string(kProgramName) : shownText(notice.file)) + ": " + kind + ": " + notice.text;
}

InputFile readInput(const std::string& name) {
  InputFile input{name, Bytes()};
  // O_NONBLOCK: a FIFO of that name is refused below instead of hanging here.
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    input.unreadable = std::string("cannot open it: ") + std::strerror(errno);
    return input;
  }
  struct stat status {};
  // Asks the open descriptor and not the name, so the file checked is the one read even if the
  // name is replaced meanwhile. Exactly 64 MiB still passes.
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > kMaxInputSize) {
    input.unreadable = S_ISDIR(status.st_mode)          ? "is a folder, not a SysEx file"
                       : status.st_size > kMaxInputSize ? "is larger than any K1 dump file"
                                                        : "is no plain file";
    ::close(fd);
    return input;
  }
  input.contents.resize(static_cast<std::size_t>(status.st_size));
  std::size_t done = 0;
  while (done < input.contents.size()) {
    const ssize_t n = ::read(fd, input.contents.data() + done, input.contents.size() - done);
    // A signal cut the read short before any byte came; done is unchanged, so the same part is
    // asked for again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      input.unreadable = std::string("cannot read it: ") + std::strerror(errno);
      break;
    }
    // The file became shorter after fstat. The resize below then drops the zero bytes that were
    // never filled.
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  input.contents.resize(done);
  return input;
}

void prepareLibraryFolder(const std::string& directory, Io io) {
  std::error_code error;
  // A missing folder is no error here, since build may still have to make it; libraryFolder
  // refuses one before it calls this.
  if (!fs::is_directory(directory.empty() ? "." : directory, error)) return;
  if (recoverLibraryFolder(directory)) {
    io.err << kProgramName << ": " << folderPrefix(directory)
           << "finished a library update that was cut off; the new library is in place\n";
  }
}

std::string libraryFolder(const std::string& command, const Parsed& parsed, Io io) {
  if (parsed.operands().size() > 1) throw UsageError(command + ": name one library folder at most");
  const std::string directory = parsed.operands().empty() ? "." : parsed.operands()[0];
  std::error_code error;
  if (!fs::is_directory(directory, error)) throw ToolError(shownText(directory) + ": no such folder");
  prepareLibraryFolder(directory, io);
  return directory;
}

// The current folder goes unnamed: "." gives "", while "lib" gives "lib: ".
std::string folderPrefix(const std::string& directory) { return directory == "." ? "" : shownText(directory) + ": "; }

Library loadForCommand(const std::string& directory, PosixFileSystem& files) {
  try {
    return loadLibrary(files);
  } catch (const std::runtime_error& error) {
    // A ToolError passes on unchanged; other runtime errors gain the folder and the hint.
    if (dynamic_cast<const ToolError*>(&error) != nullptr) throw;
    throw ToolError(folderPrefix(directory) + error.what() + " ('vorquill-library check' tells more)");
  }
}

}  // namespace vorquill::tool
