#pragma once

#include "librarian/content/library_image.h"

namespace vorquill::tool {

constexpr int kMaxSampleCount = 32767;

// A library of `count` (1 to 32767) plausible K1 singles with readable,
// distinct names, grouped in sections, with two column-heading lines.
LibraryImage makeSampleLibrary(int count);

}  // namespace vorquill::tool
