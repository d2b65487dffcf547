/*
 * Turns the SysEx files named on the command line into a patch library in one folder. The usage
 * checks come first, then the folder is settled, every input is read into memory and the whole
 * image is built; writing the library is the last step. Bad usage and input without a single leave
 * by exception, while records left out show only in the notices and the exit status.
 */
#include <string>

#include "command_support.h"
#include "common/shown_text.h"
#include "library_build.h"
#include "library_writer.h"
#include "tool_commands.h"
#include "tool_error.h"

namespace vorquill::tool {
namespace {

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

}  // namespace

int buildCommand(const Arguments& arguments, Io io) {
  const Parsed parsed =
      parseArguments("build", arguments, {{"output", 'o', true}, {"force", 0, false}, {"section-by", 0, true}});
  if (parsed.help) {
    io.out << kBuildHelp;
    return 0;
  }
  if (parsed.operands().empty()) throw UsageError("build: name at least one SysEx file (FILE.syx)");
  const std::string sectionBy = parsed.value("section-by", "file");
  if (sectionBy != "file" && sectionBy != "bank") {
    throw UsageError("build: --section-by takes 'file' or 'bank', not '" + sectionBy + "'");
  }
  const std::string directory = parsed.value("output", ".");
  const bool force = parsed.has("force");
  // Must run before the refusal below: finishing a cut-off update can put a library in place, and
  // that one has to be seen too.
  prepareLibraryFolder(directory, io);
  if (!force) refuseExistingLibrary(directory);  // before any work is done

  std::vector<InputFile> inputs;
  // An input that can't be read doesn't stop the loop; readInput puts the reason in the InputFile,
  // which goes on to buildLibrary.
  for (const std::string& name : parsed.operands()) inputs.push_back(readInput(name));
  const BuildResult result = buildLibrary(inputs, sectionBy == "bank" ? SectionBy::bank : SectionBy::file);
  int problems = 0;
  for (const Notice& notice : result.notices) {
    io.err << noticeLine(notice) << "\n";
    // Notes and warnings are printed but leave the exit status at 0.
    if (notice.kind == Notice::Kind::problem) ++problems;
  }
  // Thrown after the notices are out, so the user has seen them, and before writeLibrary, so even
  // --force replaces nothing here.
  if (result.patchCount == 0) throw ToolError("no K1 single was found in the input; nothing was written");
  writeLibrary(directory, result.image.data, result.image.index, force);
  io.err << kProgramName << ": wrote " << result.patchCount << (result.patchCount == 1 ? " patch" : " patches")
         << " into " << shownText(directory);
  // One patch and two problems in folder lib give "wrote 1 patch into lib; 2 problems above".
  if (problems > 0) io.err << "; " << problems << (problems == 1 ? " problem" : " problems") << " above";
  io.err << "\n";
  return problems > 0 ? kExitProblems : 0;
}

}  // namespace vorquill::tool
