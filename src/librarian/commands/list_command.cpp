/*
 * Lists a library folder as text, CSV or JSON on the output stream and tells by its exit status
 * whether some patches cannot be sent. The format is checked before call.folder(), so a wrong
 * --format fails before the folder is prepared.
 */
#include <string>

#include "common/escaped_text.h"
#include "host/library_files.h"
#include "librarian/base/tool_error.h"
#include "librarian/commands/commands.h"
#include "librarian/content/library_list.h"

namespace vorquill::tool {

int listCommand(Invocation& call) {
  const Parsed& parsed = call.parsed;
  Io io = call.io;
  const std::string formatName = parsed.value("format", "text");
  if (formatName != "text" && formatName != "csv" && formatName != "json") {
    throw UsageError("list: --format takes 'text', 'csv' or 'json', not '" + escapedText(formatName) + "'");
  }
  const ListFormat format = formatName == "csv"    ? ListFormat::csv
                            : formatName == "json" ? ListFormat::json
                                                   : ListFormat::text;
  const std::string directory = call.folder();
  const auto files = libraryFolderFiles(directory);
  const Library library = loadForCommand(directory, *files);
  const Listing listing = listLibrary(library, format);
  for (const std::string& line : listing.lines) io.out << line << "\n";
  // The listing is already printed in full here. The count goes to io.err, which keeps CSV or JSON
  // on io.out free of prose.
  if (listing.unsendable > 0) {
    io.err << kProgramName << ": " << listing.unsendable
           << (listing.unsendable == 1 ? " patch cannot be sent" : " patches cannot be sent")
           << " ('vorquill-library check' tells why)\n";
    return kExitProblems;
  }
  return 0;
}

}  // namespace vorquill::tool
