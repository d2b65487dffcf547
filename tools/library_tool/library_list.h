#pragma once

#include <string>
#include <vector>

#include "library/library.h"

namespace vorquill::tool {

struct Listing {
  std::vector<std::string> lines;  // UTF-8, a heading first
  int unsendable = 0;              // patches the program could not send
};

// Number, section and name of every patch, and what a musician reads off
// the record the program would send for it: volume, poly mode and number
// of sources. Library bytes are shown as their glyphs.
Listing listLibrary(const Library& library);

}  // namespace vorquill::tool
