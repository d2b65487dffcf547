#pragma once

#include <string>
#include <vector>

#include "common/bytes.h"
#include "notice.h"
#include "sample_library.h"

namespace vorquill::tool {

// Where a patch's 6-byte section field comes from.
enum class SectionBy {
  file,  // the input file's name without its extension
  bank,  // the bank of the location it came from, such as "IA"
};

struct InputFile {
  std::string name;  // as given; its last part goes into the index
  Bytes contents;
  std::string unreadable = "";  // why the file could not be read, if so
};

struct BuildResult {
  LibraryImage image;
  int patchCount = 0;
  std::vector<Notice> notices;  // each with its input file
};

// A library of every single found in the inputs, in input order, with an
// index line per patch that names its source file and location. Records
// that cannot go into a library and unreadable files are left out with a
// problem, in input order; patches that share a name are kept with a
// warning. With no single at all the image is empty. Throws ToolError for
// more singles than the program can load.
BuildResult buildLibrary(const std::vector<InputFile>& inputs, SectionBy sectionBy);

}  // namespace vorquill::tool
