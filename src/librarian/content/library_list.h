#pragma once

#include <string>
#include <vector>

#include "patch_library/library.h"

namespace vorquill::tool {

enum class ListFormat {
  text,  // aligned columns under a heading
  csv,   // the same columns and the location, with a header row, fields quoted where needed
  json,  // an array of one object per patch, with the location
};

struct Listing {
  std::vector<std::string> lines;  // UTF-8
  int unsendable = 0;              // patches a K1 could not take
};

// Number, section and name of every patch, and what a musician reads off
// the record the program would send for it: volume, poly mode and number
// of sources; in their place, why a K1 could not take it (no record, an
// incomplete one, a byte of 0x80 or more). CSV and JSON also give the
// location an index line names first in its free text, as the build writes
// it. Library bytes are shown as their
// glyphs; CSV and JSON leave out the blanks that pad a field.
Listing listLibrary(const Library& library, ListFormat format = ListFormat::text);

}  // namespace vorquill::tool
