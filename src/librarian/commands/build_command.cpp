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

int buildCommand(Invocation& call) {
  const Parsed& parsed = call.parsed;
  Io io = call.io;
  const std::vector<std::string>& operands = parsed.operands();
  if (std::count(operands.begin(), operands.end(), kStandardInputName) > 1) {
    throw UsageError("build: standard input (-) can be read once; a file named - is ./-");
  }
  const std::string sectionBy = parsed.value("section-by", "file");
  if (sectionBy != "file" && sectionBy != "bank" && sectionBy != "none") {
    throw UsageError("build: --section-by takes 'file', 'bank' or 'none', not '" + escapedText(sectionBy) + "'");
  }
  const bool force = parsed.has("force");
  // A stop asked for before the write begins writes nothing; one during it
  // waits for the files to be in place, and the line below says so.
  const StopRequests stops;
  const std::string directory = call.folder();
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
