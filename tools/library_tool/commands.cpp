#include "commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <utility>

#include "host/posix_files.h"
#include "k1/location.h"
#include "library/library.h"
#include "library_build.h"
#include "library_check.h"
#include "library_list.h"
#include "library_writer.h"
#include "patch_export.h"
#include "program_library.h"
#include "sample_library.h"
#include "terminal_text.h"
#include "tool_error.h"

namespace vorquill::tool {
namespace {

namespace fs = std::filesystem;

const char* const kProgramName = "vorquill-library";
constexpr int kFirstChannel = 1;
constexpr int kLastChannel = 16;
constexpr int kDefaultSampleCount = 64;
constexpr std::size_t kLocationCodeLength = 3;  // IA1
// Far more than any K1 dump file (32767 singles are 3.2 MB): a guard
// against reading a device or a wrong file without end.
constexpr off_t kMaxInputSize = 64 << 20;

const char* const kOverview =
    "Usage: vorquill-library COMMAND [OPTIONS] [ARGUMENTS]\n"
    "\n"
    "Makes and inspects the patch libraries that Vorquill sends to a Kawai K1\n"
    "(k1Index.dat and k1Index.txt in one folder).\n"
    "\n"
    "Commands:\n"
    "  build [-o DIR] [--force] [--section-by file|bank] FILE.syx ...\n"
    "      make a library of the K1 singles in SysEx dump files\n"
    "  check [DIR]\n"
    "      find what would stop Vorquill loading the library or sending a patch\n"
    "  list [DIR]\n"
    "      show every patch with its volume, poly mode and number of sources\n"
    "  export N --to CODE [--channel C] [--library DIR] [--force] -o FILE.syx\n"
    "      write the dump that Vorquill would send for patch N, for any SysEx sender\n"
    "  sample [-o DIR] [--count N] [--force]\n"
    "      write a sample library of N (default 64, at most 32767) K1 singles\n"
    "\n"
    "DIR is the library's folder, the current folder by default. An existing\n"
    "library or file is replaced only with --force.\n"
    "'vorquill-library COMMAND --help' tells more about a command.\n"
    "Exit status: 0 success, 1 problems found, 2 usage error.\n";

const char* const kBuildHelp =
    "Usage: vorquill-library build [-o DIR] [--force] [--section-by file|bank]\n"
    "                             FILE.syx ...\n"
    "\n"
    "Makes k1Index.dat and k1Index.txt from the K1 singles in the files:\n"
    "one-program single dumps (97 bytes) and single block dumps (2825 bytes,\n"
    "32 singles), any number of each in a file. Multis and other messages are\n"
    "skipped with a note. A record with a wrong checksum or a byte of 0x80 or\n"
    "more is reported and left out. The patches keep the order of the files and\n"
    "of the records in them; patches that share a name are kept with a warning,\n"
    "as Vorquill sends the first of them for each.\n"
    "\n"
    "Options:\n"
    "  -o, --output DIR        write the library into DIR (default: the current\n"
    "                          folder; made if missing)\n"
    "  --force                 replace a library that DIR already holds\n"
    "  --section-by file|bank  the section of each patch: the input file's name\n"
    "                          without extension (default), or the bank it was\n"
    "                          dumped from (IA to eD)\n"
    "\n"
    "Exit status: 0 all singles taken, 1 something left out or nothing written,\n"
    "2 usage error.\n";

const char* const kCheckHelp =
    "Usage: vorquill-library check [DIR]\n"
    "\n"
    "Loads the library in DIR (default: the current folder) as Vorquill does and\n"
    "reports, one line each: a missing file, the margin and consistency refusals,\n"
    "a data file too long for 32767 patches, an incomplete last record, index\n"
    "names in no data record, names used twice in the index or in the data,\n"
    "control bytes in the index text or lines of another length, and record\n"
    "bytes of 0x80 or more.\n"
    "\n"
    "Exit status: 0 nothing wrong, 1 problems found, 2 usage error.\n";

const char* const kListHelp =
    "Usage: vorquill-library list [DIR]\n"
    "\n"
    "Shows number, section and name of every patch of the library in DIR\n"
    "(default: the current folder), with the volume, poly mode and number of\n"
    "sources of the record that Vorquill would send for it.\n"
    "\n"
    "Exit status: 0 every patch can be sent, 1 the library cannot be loaded or a\n"
    "patch cannot be sent, 2 usage error.\n";

const char* const kExportHelp =
    "Usage: vorquill-library export N --to CODE [--channel C] [--library DIR]\n"
    "                              [--force] -o FILE.syx\n"
    "\n"
    "Writes the one-program dump that Vorquill would send for patch N to the K1\n"
    "location CODE on MIDI channel C, so that any SysEx sender can send it.\n"
    "\n"
    "Options:\n"
    "  --to CODE          the K1 location: IA1 to ID8, iA1 to iD8, EA1 to ED8,\n"
    "                     eA1 to eD8 (the bank letter in either case)\n"
    "  --channel C        the MIDI channel, 1 to 16 (default 1)\n"
    "  --library DIR      the library's folder (default: the current folder)\n"
    "  -o, --output FILE  the file to write\n"
    "  --force            replace FILE if it exists\n"
    "\n"
    "Exit status: 0 written, 1 the patch cannot be sent or FILE not written,\n"
    "2 usage error.\n";

const char* const kSampleHelp =
    "Usage: vorquill-library sample [-o DIR] [--count N] [--force]\n"
    "\n"
    "Writes a sample library of N (default 64, at most 32767) plausible K1\n"
    "singles in several sections into DIR (default: the current folder).\n"
    "\n"
    "Options:\n"
    "  -o, --output DIR  write the library into DIR (made if missing)\n"
    "  --count N         the number of patches\n"
    "  --force           replace a library that DIR already holds\n"
    "\n"
    "Exit status: 0 written, 1 not written, 2 usage error.\n";

using Arguments = std::vector<std::string>;

struct Io {
  std::ostream& out;
  std::ostream& err;
};

// An option: its names (the last is the one looked up) and whether a value
// follows it.
struct OptionRule {
  std::vector<std::string> names;
  bool takesValue;
};

struct Parsed {
  std::map<std::string, std::string> values;  // flags have ""
  std::vector<std::string> operands;
  bool help = false;

  bool has(const std::string& name) const { return values.count(name) > 0; }
  std::string value(const std::string& name, const std::string& otherwise) const {
    return has(name) ? values.at(name) : otherwise;
  }
};

// Options anywhere among the operands, "--name=value" for long ones, and
// "--" before operands that begin with '-'.
Parsed parseArguments(const std::string& command, const Arguments& arguments, const std::vector<OptionRule>& rules) {
  Parsed parsed;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
      parsed.operands.push_back(argument);
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    if (argument == "--help" || argument == "-h") {
      parsed.help = true;
      continue;
    }
    const auto equals = argument.rfind("--", 0) == 0 ? argument.find('=') : std::string::npos;
    const std::string name = argument.substr(0, equals);
    const OptionRule* rule = nullptr;
    for (const OptionRule& candidate : rules) {
      for (const std::string& known : candidate.names) {
        if (known == name) rule = &candidate;
      }
    }
    if (rule == nullptr) throw UsageError(command + ": unknown option '" + name + "'");
    std::string value;
    if (rule->takesValue) {
      if (equals != std::string::npos) {
        value = argument.substr(equals + 1);
      } else if (i + 1 < arguments.size()) {
        value = arguments[++i];
      } else {
        throw UsageError(command + ": " + name + " needs a value");
      }
    } else if (equals != std::string::npos) {
      throw UsageError(command + ": " + name + " takes no value");
    }
    parsed.values[rule->names.back()] = value;
  }
  return parsed;
}

// A whole number from `low` to `high` written in decimal digits only.
std::optional<int> wholeNumber(const std::string& text, int low, int high) {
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
  return (notice.file.empty() ? std::string(kProgramName) : notice.file) + ": " + kind + ": " + notice.text;
}

// The whole of an input file, or why it cannot be read.
InputFile readInput(const std::string& name) {
  InputFile input{name, Bytes()};
  // O_NONBLOCK: a FIFO of that name is refused below instead of hanging here.
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    input.unreadable = std::string("cannot open it: ") + std::strerror(errno);
    return input;
  }
  struct stat status {};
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
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      input.unreadable = std::string("cannot read it: ") + std::strerror(errno);
      break;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  input.contents.resize(done);
  return input;
}

int buildCommand(const Arguments& arguments, Io io) {
  const Parsed parsed =
      parseArguments("build", arguments, {{{"-o", "--output"}, true}, {{"--force"}, false}, {{"--section-by"}, true}});
  if (parsed.help) {
    io.out << kBuildHelp;
    return 0;
  }
  if (parsed.operands.empty()) throw UsageError("build: name at least one SysEx file (FILE.syx)");
  const std::string sectionBy = parsed.value("--section-by", "file");
  if (sectionBy != "file" && sectionBy != "bank") {
    throw UsageError("build: --section-by takes 'file' or 'bank', not '" + sectionBy + "'");
  }
  const std::string directory = parsed.value("--output", ".");
  const bool force = parsed.has("--force");
  if (!force) refuseExistingLibrary(directory);  // before any work is done

  std::vector<InputFile> inputs;
  for (const std::string& name : parsed.operands) inputs.push_back(readInput(name));
  const BuildResult result = buildLibrary(inputs, sectionBy == "bank" ? SectionBy::bank : SectionBy::file);
  int problems = 0;
  for (const Notice& notice : result.notices) {
    io.err << noticeLine(notice) << "\n";
    if (notice.kind == Notice::Kind::problem) ++problems;
  }
  if (result.patchCount == 0) throw ToolError("no K1 single was found in the input; nothing was written");
  writeLibrary(directory, result.image.data, result.image.index, force);
  io.err << kProgramName << ": wrote " << result.patchCount << (result.patchCount == 1 ? " patch" : " patches")
         << " into " << directory;
  if (problems > 0) io.err << "; " << problems << (problems == 1 ? " problem" : " problems") << " above";
  io.err << "\n";
  return problems > 0 ? kExitProblems : 0;
}

// The one folder operand of check and list, the current one by default.
std::string libraryFolder(const std::string& command, const Parsed& parsed) {
  if (parsed.operands.size() > 1) throw UsageError(command + ": name one library folder at most");
  const std::string directory = parsed.operands.empty() ? "." : parsed.operands[0];
  std::error_code error;
  if (!fs::is_directory(directory, error)) throw ToolError(directory + ": no such folder");
  return directory;
}

// How a line about the library in `directory` begins: the current folder
// goes without saying.
std::string folderPrefix(const std::string& directory) { return directory == "." ? "" : directory + ": "; }

int checkCommand(const Arguments& arguments, Io io) {
  const Parsed parsed = parseArguments("check", arguments, {});
  if (parsed.help) {
    io.out << kCheckHelp;
    return 0;
  }
  const std::string directory = libraryFolder("check", parsed);
  PosixFileSystem files(directory);
  const CheckReport report = checkLibrary(files);
  const std::string prefix = folderPrefix(directory);
  for (const std::string& line : report.lines) io.err << prefix << line << "\n";
  if (report.problemCount > 0) {
    io.err << kProgramName << ": " << report.problemCount << (report.problemCount == 1 ? " problem" : " problems")
           << " found" << (directory == "." ? "" : " in " + directory) << "\n";
    return kExitProblems;
  }
  io.out << prefix << report.patchCount << (report.patchCount == 1 ? " patch" : " patches") << ", no problems found\n";
  return 0;
}

// The library in `directory` as the program loads it; its refusals become
// ToolErrors that name the folder.
Library loadForCommand(const std::string& directory, PosixFileSystem& files) {
  try {
    return loadAsProgram(files);
  } catch (const std::runtime_error& error) {
    if (dynamic_cast<const ToolError*>(&error) != nullptr) throw;
    throw ToolError(folderPrefix(directory) + error.what() + " ('vorquill-library check' tells more)");
  }
}

int listCommand(const Arguments& arguments, Io io) {
  const Parsed parsed = parseArguments("list", arguments, {});
  if (parsed.help) {
    io.out << kListHelp;
    return 0;
  }
  const std::string directory = libraryFolder("list", parsed);
  PosixFileSystem files(directory);
  const Library library = loadForCommand(directory, files);
  const Listing listing = listLibrary(library);
  for (const std::string& line : listing.lines) io.out << line << "\n";
  if (listing.unsendable > 0) {
    io.err << kProgramName << ": " << listing.unsendable
           << (listing.unsendable == 1 ? " patch cannot be sent" : " patches cannot be sent")
           << " ('vorquill-library check' tells why)\n";
    return kExitProblems;
  }
  return 0;
}

int exportCommand(const Arguments& arguments, Io io) {
  const Parsed parsed = parseArguments("export", arguments,
                                       {{{"--to"}, true},
                                        {{"--channel"}, true},
                                        {{"--library"}, true},
                                        {{"-o", "--output"}, true},
                                        {{"--force"}, false}});
  if (parsed.help) {
    io.out << kExportHelp;
    return 0;
  }
  if (parsed.operands.size() != 1) throw UsageError("export: name one patch number N");
  const auto patch = wholeNumber(parsed.operands[0], 1, libraryFormat::maxPatchCount);
  if (!patch) {
    throw UsageError("export: the patch number is a whole number from 1 to " +
                     std::to_string(libraryFormat::maxPatchCount) + ", not '" + parsed.operands[0] + "'");
  }
  if (!parsed.has("--to")) throw UsageError("export: --to CODE names the K1 location (IA1 to eD8)");
  const std::string code = parsed.values.at("--to");
  const auto location = code.size() == kLocationCodeLength ? parseLocation(code) : std::nullopt;
  if (!location) throw UsageError("export: '" + code + "' is no K1 location; they go from IA1 to eD8");
  const std::string channelText = parsed.value("--channel", std::to_string(kFirstChannel));
  const auto channel = wholeNumber(channelText, kFirstChannel, kLastChannel);
  if (!channel) throw UsageError("export: the MIDI channel goes from 1 to 16, not '" + channelText + "'");
  if (!parsed.has("--output")) throw UsageError("export: -o FILE.syx names the file to write");
  const std::string output = parsed.values.at("--output");
  const bool force = parsed.has("--force");
  const std::string directory = parsed.value("--library", ".");
  PosixFileSystem files(directory);
  const Library library = loadForCommand(directory, files);
  const Bytes dump = exportDump(library, *patch, *location, *channel);
  writeWholeFile(output, dump, force);
  io.err << kProgramName << ": wrote patch " << *patch << " '"
         << glyphsAsUtf8(Library::slotName(library.indexNames, *patch)) << "' for " << formatLocation(*location)
         << " on channel " << *channel << " to " << output << "\n";
  return 0;
}

int sampleCommand(const Arguments& arguments, Io io) {
  const Parsed parsed =
      parseArguments("sample", arguments, {{{"-o", "--output"}, true}, {{"--count"}, true}, {{"--force"}, false}});
  if (parsed.help) {
    io.out << kSampleHelp;
    return 0;
  }
  if (!parsed.operands.empty()) throw UsageError("sample: unknown argument '" + parsed.operands[0] + "'");
  const std::string directory = parsed.value("--output", ".");
  const std::string countText = parsed.value("--count", std::to_string(kDefaultSampleCount));
  const auto count = wholeNumber(countText, 1, kMaxSampleCount);
  if (!count) {
    throw UsageError("sample: --count takes a whole number from 1 to " + std::to_string(kMaxSampleCount) + ", not '" +
                     countText + "'");
  }
  const LibraryImage image = makeSampleLibrary(*count);
  writeLibrary(directory, image.data, image.index, parsed.has("--force"));
  io.err << kProgramName << ": wrote a sample library of " << *count << " patches into " << directory << "\n";
  return 0;
}

int dispatch(const Arguments& arguments, Io io) {
  if (arguments.empty()) throw UsageError("a command is needed");
  const std::string& command = arguments[0];
  const Arguments rest(arguments.begin() + 1, arguments.end());
  using Command = int (*)(const Arguments&, Io);
  static const std::map<std::string, Command> commands = {{"build", buildCommand},
                                                          {"check", checkCommand},
                                                          {"list", listCommand},
                                                          {"export", exportCommand},
                                                          {"sample", sampleCommand}};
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

int runTool(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  try {
    return dispatch(arguments, {out, err});
  } catch (const UsageError& error) {
    const std::string command = error.command().empty() ? "" : error.command() + " ";
    err << kProgramName << ": " << error.what() << "\nTry 'vorquill-library " << command << "--help'.\n";
    return error.exitStatus();
  } catch (const ToolError& error) {
    err << kProgramName << ": " << error.what() << "\n";
    return error.exitStatus();
  } catch (const std::exception& error) {  // a failing read or write, no memory
    err << kProgramName << ": " << error.what() << "\n";
    return kExitProblems;
  }
}

}  // namespace vorquill::tool
