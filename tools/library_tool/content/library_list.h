#pragma once

#include <string>
#include <vector>

#include "library/library.h"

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
// the record the program would send for it: volume (1-100, as the K1 shows
// it), poly mode and number of sources; in their place, why a K1 could not
// take it (no record, an incomplete one, a byte of 0x80 or more). A stored
// value outside the K1's range is its stored number with a "?" in text and
// CSV, null in JSON, whose "out_of_range" names every such field of the
// record. CSV and JSON also give the location an index line names first in
// its free text, as the build writes it. Library bytes are shown as their
// glyphs; CSV and JSON leave out the blanks that pad a field.
Listing listLibrary(const Library& library, ListFormat format = ListFormat::text);

// The volume of a Volume column, 4 columns wide: the K1's 1-100 right-aligned
// in three and a blank, or a stored value outside the K1's range as its
// stored number and a "?" ("100?"), which no volume the K1 shows can be.
std::string volumeColumn(int storedVolume);

}  // namespace vorquill::tool
