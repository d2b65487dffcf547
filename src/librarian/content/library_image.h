#pragma once

#include <string>
#include <vector>

#include "common/bytes.h"

namespace vorquill::tool {

// A library's two files as bytes, before they are written.
struct LibraryImage {
  Bytes data;   // k1Index.dat
  Bytes index;  // k1Index.txt
};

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

// "1 K1 single", "3 K1 singles": the count the titles of build's and
// sample's libraries begin with.
std::string k1SinglesCount(std::size_t count);

// `title` with its count of singles made `count`, where it is in the words
// build, sample or backup write ("Vorquill library: 3 K1 singles from 2
// files", its count of files kept); any other title as it is.
Bytes titleWithCount(const Bytes& title, std::size_t count);

// All lines padded with blanks to the longest, each ending in CR LF.
// Throws ToolError when a line is longer than an index line can be.
Bytes indexFileContents(const std::vector<Bytes>& lineTexts);

}  // namespace vorquill::tool
