#pragma once

#include <string>
#include <vector>

#include "common/bytes.h"

namespace vorquill::tool {

// One patch line of the index file.
struct IndexEntry {
  int number = 0;
  Bytes section;   // cut or padded to 6
  Bytes name;      // the record's 10 name bytes
  Bytes freeText;  // after the name; cut so the line stays within 78
};

// The line's text without its line end: number in 0-5, section in 6-11,
// a blank, the name in 13-22, then the free text.
Bytes formatPatchLine(const IndexEntry& entry);

// All lines padded with blanks to the longest, each ending in CR LF.
// Throws ToolError when a line is longer than an index line can be.
Bytes indexFileContents(const std::vector<Bytes>& lineTexts);

// Throws ToolError when `directory` already holds a library file, saying
// that --force replaces it.
void refuseExistingLibrary(const std::string& directory);

// Writes k1Index.dat and k1Index.txt into `directory` (made if missing).
// Without `force` an existing library is never touched; with it both files
// are written under temporary names and renamed into place. Interrupting
// signals wait until the files are in place or removed. Throws ToolError.
void writeLibrary(const std::string& directory, const Bytes& data, const Bytes& index, bool force);

// Writes one file the same way: an existing file is replaced only with
// `force`, and never left half written. Throws ToolError.
void writeWholeFile(const std::string& path, const Bytes& bytes, bool force);

}  // namespace vorquill::tool
