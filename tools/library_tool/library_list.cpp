#include "library_list.h"

#include <cstdio>

#include "k1/single_record.h"
#include "program_library.h"
#include "terminal_text.h"

namespace vorquill::tool {

Listing listLibrary(const Library& library) {
  Listing listing;
  listing.lines.push_back("   No Sect.  Name        Vol  Mode   Sources");
  for (int k = 1; k <= library.patchCount; ++k) {
    Bytes section = library.readSectionField(k);
    section.resize(libraryFormat::sectionLength, ' ');  // where the file ends sooner
    char number[16];
    std::snprintf(number, sizeof number, "%5d ", k);
    std::string line =
        number + glyphsAsUtf8(section) + " " + glyphsAsUtf8(Library::slotName(library.indexNames, k)) + "  ";
    const PatchRecord found = recordForPatch(library, k);
    if (!found.found()) {
      line += "(not in the data file)";
      ++listing.unsendable;
    } else if (!found.complete()) {
      line += "(record " + std::to_string(found.recordNo) + " incomplete)";
      ++listing.unsendable;
    } else {
      const SingleSummary summary = summarizeSingle(found.record);
      char text[32];
      std::snprintf(text, sizeof text, "%3d  %-5s  %d", summary.volume, polyModeName(summary.polyMode),
                    summary.sources);
      line += text;
    }
    listing.lines.push_back(line);
  }
  return listing;
}

}  // namespace vorquill::tool
