#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>

#include "common/escaped_text.h"
#include "librarian/base/terminal_text.h"
#include "librarian/base/tool_error.h"
#include "librarian/commands/commands.h"
#include "librarian/content/library_build.h"
#include "librarian/files/input_files.h"
#include "librarian/files/library_writer.h"
#include "librarian/session/stop_requests.h"

namespace vorquill::tool {
namespace {

namespace fs = std::filesystem;

// The section of every patch with --section-by none: the folder's own name.
Bytes folderSection(const std::string& directory) {
  std::error_code error;
  fs::path path = fs::absolute(fs::u8path(directory), error).lexically_normal();
  if (error) path = fs::u8path(directory).lexically_normal();
  if (!path.has_filename()) path = path.parent_path();
  return fileNameAsCp437(path.filename().u8string());
}

// Messages of the library writer name the folder; no name may reach the
// terminal raw.
template <class Write>
void writeShown(Write write) {
  try {
    write();
  } catch (const ToolError& error) {
    throw ToolError(escapedText(error.what()), error.exitStatus());
  }
}

}  // namespace

const CommandHelp kBuildHelp = {
    "Makes k1Index.dat and k1Index.txt from the K1 singles in the files:\n"
    "one-program single dumps (97 bytes) and single block dumps (2825 bytes,\n"
    "32 singles), any number of each in a file, with or without other bytes\n"
    "between them (.syx files, sets of blocks, captures), or the SysEx events of\n"
    "a Standard MIDI File (.mid, told by its content). Multis, other messages and\n"
    "other instruments' dumps are skipped with a note, as are bytes outside whole\n"
    "messages (one note a file). A record with a wrong checksum, a byte of 0x80 or\n"
    "more, or a control byte in its name is reported and left out. The patches\n"
    "keep the order of the files and of the records in them; the slot a dump\n"
    "names is only noted in the index. A record the same in all 87 bytes as one\n"
    "taken before is noted; different records that share a name are all kept,\n"
    "and the n-th patch of a name sends the n-th record of it. A file gives a\n"
    "few lines at most, then one that counts the rest. FILE - is standard input\n"
    "(a pipe or a redirected file, named stdin in the index); a file named - is\n"
    "./-.\n"
    "\n"
    "Options:\n"
    "  -o, --output DIR        write the library into DIR (default: the current\n"
    "                          folder; made if missing)\n"
    "  --force                 replace a library that DIR already holds\n"
    "  --section-by file|bank|none\n"
    "                          the section of each patch: the input file's name\n"
    "                          without extension, cut to 6 (default; files whose\n"
    "                          names begin alike get sections apart, each with a\n"
    "                          note), the bank it was dumped from (IA to eD), or\n"
    "                          one section named after DIR\n"
    "  --accept-bad-checksums  keep records whose checksum is wrong, each with a\n"
    "                          warning (Vorquill sends them with the right one)\n"
    "  --skip-duplicates       leave out records the same as one taken before\n",
    "Exit status: 0 every single taken or skipped by these rules, 1 a record or\n"
    "file left out as bad, nothing written, or a write error, 2 usage error.\n"};

int buildCommand(const Parsed& parsed, Io io) {
  const std::vector<std::string>& operands = parsed.operands();
  if (operands.empty()) throw UsageError("build: name at least one SysEx file (FILE.syx or FILE.mid)");
  if (std::count(operands.begin(), operands.end(), kStandardInputName) > 1) {
    throw UsageError("build: standard input (-) can be read once; a file named - is ./-");
  }
  const std::string sectionBy = parsed.value("section-by", "file");
  if (sectionBy != "file" && sectionBy != "bank" && sectionBy != "none") {
    throw UsageError("build: --section-by takes 'file', 'bank' or 'none', not '" + escapedText(sectionBy) + "'");
  }
  const std::string directory = parsed.value("output", ".");
  const bool force = parsed.has("force");
  // A stop asked for before the write begins writes nothing; one during it
  // waits for the files to be in place, and the line below says so.
  const StopRequests stops;
  prepareLibraryFolder(directory, io, FolderUse::finishUpdate);
  writeShown([&] { refuseLibraryOutputs(directory, force); });  // before any work is done

  BuildOptions options;
  options.sectionBy = sectionBy == "bank" ? SectionBy::bank : sectionBy == "none" ? SectionBy::none : SectionBy::file;
  if (options.sectionBy == SectionBy::none) options.librarySection = folderSection(directory);
  options.acceptBadChecksums = parsed.has("accept-bad-checksums");
  options.skipDuplicates = parsed.has("skip-duplicates");
  LibraryBuilder builder(options);
  // One file at a time, its lines as soon as it is read.
  const std::size_t files = operands.size();
  for (std::size_t i = 0; i < files; ++i) {
    if (stops.requested()) {
      throw Interrupted("interrupted after reading " + std::to_string(i) + " of " + std::to_string(files) +
                        " files; nothing was written");
    }
    const bool standardInput = operands[i] == kStandardInputName;
    const InputFile input = standardInput ? readStandardInputFile() : readInput(operands[i]);
    // A wait for standard input ends at a request to stop, its bytes unread.
    if (standardInput && stops.requested()) throw Interrupted("interrupted while reading stdin; nothing was written");
    for (const Notice& notice : builder.add(input)) printNotice(io, notice);
  }
  if (builder.patchCount() == 0) throw ToolError("no K1 single was found in the input; nothing was written");
  for (const Notice& notice : builder.sectionNotes()) printNotice(io, notice);
  const LibraryImage image = builder.image();
  if (stops.requested()) throw Interrupted("interrupted; nothing was written");
  writeShown([&] { writeLibrary(directory, image.data, image.index, force); });
  const int problems = builder.problemCount();
  io.done() << kProgramName << ": wrote " << builder.patchCount() << (builder.patchCount() == 1 ? " patch" : " patches")
            << " into " << escapedPath(directory);
  if (problems > 0) io.done() << "; " << problems << (problems == 1 ? " problem" : " problems") << " above";
  io.done() << "\n";
  return problems > 0 ? kExitProblems : 0;
}

}  // namespace vorquill::tool
