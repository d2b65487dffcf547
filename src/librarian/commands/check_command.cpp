/*
 * Runs the library check on one folder and turns its report into output and an exit status. The
 * report's lines come first, then its range notes, then a closing line: the problem count on the
 * error stream, or the patch count when there is no problem. Notes and out-of-range values leave
 * the status at 0, since problemCount alone decides.
 */
#include <string>

#include "common/escaped_text.h"
#include "host/library_files.h"
#include "librarian/base/tool_error.h"
#include "librarian/commands/commands.h"
#include "librarian/content/library_check.h"

namespace vorquill::tool {

int checkCommand(Invocation& call) {
  Io io = call.io;
  const std::string directory = call.folder();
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
    // The count becomes the first line of the thrown error, and noLibrary adds its advice below
    // it.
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
