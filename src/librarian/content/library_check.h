#pragma once

#include <string>
#include <vector>

#include "librarian/base/notice.h"
#include "patch_library/file_system.h"

namespace vorquill::tool {

struct CheckReport {
  std::vector<Notice> lines;  // one per problem or note, at most a few of each kind
  int problemCount = 0;       // all problems, also those not given a line; notes are none
  int patchCount = 0;         // 0 when the program would not load it
  bool noLibrary = false;     // a library file is not there at all
  // Not problems either, and apart from the lines because they are about the
  // values inside records: the first few records whose values lie outside
  // the K1's ranges (damaged, or another instrument's), naming the fields.
  std::vector<std::string> rangeNotes;
  int outOfRange = 0;  // all such records
};

// Loads the library as the program does and looks for what would refuse,
// hide or spoil a patch: a missing file, the margin and consistency
// refusals, a data file too long, an incomplete last record, index names in
// no data record, more patch lines of a name than records of it, control
// bytes in index text, lines of another length and record bytes of 0x80 or
// more. Records identical in all their bytes are noted, and so are records
// of one name that differ, with the patch that sends each; records with
// values outside the K1's ranges are noted apart. Whatever build writes has
// no problem here. Each line begins with the file it is about.
CheckReport checkLibrary(FileSystem& files);

}  // namespace vorquill::tool
