#include <string>

#include "common/escaped_text.h"
#include "host/library_files.h"
#include "librarian/base/tool_error.h"
#include "librarian/commands/commands.h"
#include "librarian/content/library_check.h"

namespace vorquill::tool {

const CommandHelp kCheckHelp = {
    "Loads the library in DIR (default: the current folder) as Vorquill does and\n"
    "reports, one line each: a missing file, the margin and consistency refusals,\n"
    "a data file too long for 32767 patches, an incomplete last record, index\n"
    "names in no data record, more patch lines of a name than records of it,\n"
    "control bytes in the index text (in a line's free text too) or lines of\n"
    "another length, and record bytes of 0x80 or more. Records identical in all\n"
    "87 bytes are noted, and so are records of one name that differ, with the\n"
    "patch that sends each: the n-th patch of a name sends the n-th record of it.\n"
    "Records whose values lie outside the K1's ranges (damaged, or another\n"
    "instrument's) are noted with the fields. Notes do not change the exit\n"
    "status: a library that build wrote has no problem here.\n"
    "\n"
    "Options:\n",
    "Exit status: 0 nothing wrong, 1 problems found, 2 usage error or a write\n"
    "error.\n",
    kExitUsage};

int checkCommand(const Parsed& parsed, Io io) {
  const std::string directory = libraryFolder("check", parsed, io, FolderUse::finishUpdate);
  const auto files = libraryFolderFiles(directory);
  const CheckReport report = checkLibrary(*files);
  const std::string prefix = folderPrefix(directory);
  for (const Notice& line : report.lines) {
    (line.kind == Notice::Kind::problem ? io.err : io.notes()) << prefix << line.text << "\n";
  }
  for (const std::string& line : report.rangeNotes) io.notes() << prefix << line << "\n";
  if (report.problemCount > 0) {
    const std::string found = std::to_string(report.problemCount) +
                              (report.problemCount == 1 ? " problem" : " problems") + " found" +
                              (directory == "." ? "" : " in " + escapedPath(directory));
    if (report.noLibrary) throw noLibrary(directory, found);
    io.err << kProgramName << ": " << found << "\n";
    return kExitProblems;
  }
  io.done() << prefix << report.patchCount << (report.patchCount == 1 ? " patch" : " patches") << ", no problems found";
  if (report.outOfRange > 0) {
    io.done() << "; " << report.outOfRange << (report.outOfRange == 1 ? " record has" : " records have")
              << " values outside the K1's ranges";
  }
  io.done() << "\n";
  return 0;
}

}  // namespace vorquill::tool
