#pragma once

#include "common/bytes.h"

namespace vorquill::tool {

struct LibraryImage {
  Bytes data;   // k1Index.dat
  Bytes index;  // k1Index.txt
};

constexpr int kMaxSampleCount = 32767;

// A library of `count` (1 to 32767) plausible K1 singles with readable,
// distinct names, grouped in sections, with two column-heading lines.
LibraryImage makeSampleLibrary(int count);

}  // namespace vorquill::tool
