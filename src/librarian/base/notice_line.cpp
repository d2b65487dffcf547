/*
 * Formats a notice as one line and writes it to a stream chosen by its kind, so problems still
 * appear under `quiet`.
 */
#include "librarian/base/notice_line.h"

#include "common/escaped_text.h"

namespace vorquill::tool {

std::string noticeLine(const Notice& notice) {
  const char* kind = notice.kind == Notice::Kind::note      ? "note"
                     : notice.kind == Notice::Kind::warning ? "warning"
                                                            : "problem";
  // Only the file name goes through escapedPath; `notice.text` is appended unchanged.
  return (notice.file.empty() ? std::string(kProgramName) : escapedPath(notice.file)) + ": " + kind + ": " +
         notice.text;
}

// `io` is a copy, but its stream members are references, so output reaches the caller's streams.
void printNotice(Io io, const Notice& notice) {
  (notice.kind == Notice::Kind::problem ? io.err : io.notes()) << noticeLine(notice) << "\n";
}

}  // namespace vorquill::tool
