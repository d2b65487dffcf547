#include <string>

#include "common/escaped_text.h"
#include "host/library_files.h"
#include "librarian/base/tool_error.h"
#include "librarian/commands/commands.h"
#include "librarian/content/library_list.h"

namespace vorquill::tool {

const CommandHelp kListHelp = {
    "Shows number, section and name of every patch of the library in DIR\n"
    "(default: the current folder), with the volume, poly mode and number of\n"
    "sources of the record that Vorquill would send for it, or why the K1 could\n"
    "not take that record: no record of the name, an incomplete one, or a byte\n"
    "of 0x80 or more.\n"
    "\n"
    "Options:\n"
    "  --format text|csv|json  aligned columns (default); or, with the location\n"
    "                          the patch came from when its index line names one,\n"
    "                          the same columns as CSV with a header row, for\n"
    "                          spreadsheets, or a JSON array of one object per\n"
    "                          patch (number, section, name, volume, mode,\n"
    "                          sources, location)\n",
    "Exit status: 0 every patch can be sent, 1 the library cannot be loaded, a\n"
    "patch cannot be sent, or a write error, 2 usage error.\n"};

int listCommand(const Parsed& parsed, Io io) {
  const std::string formatName = parsed.value("format", "text");
  if (formatName != "text" && formatName != "csv" && formatName != "json") {
    throw UsageError("list: --format takes 'text', 'csv' or 'json', not '" + escapedText(formatName) + "'");
  }
  const ListFormat format = formatName == "csv"    ? ListFormat::csv
                            : formatName == "json" ? ListFormat::json
                                                   : ListFormat::text;
  const std::string directory = libraryFolder("list", parsed, io);
  const auto files = libraryFolderFiles(directory);
  const Library library = loadForCommand(directory, *files);
  const Listing listing = listLibrary(library, format);
  for (const std::string& line : listing.lines) io.out << line << "\n";
  if (listing.unsendable > 0) {
    io.err << kProgramName << ": " << listing.unsendable
           << (listing.unsendable == 1 ? " patch cannot be sent" : " patches cannot be sent")
           << " ('vorquill-library check' tells why)\n";
    return kExitProblems;
  }
  return 0;
}

}  // namespace vorquill::tool
