#pragma once

#include <string>

#include "common/bytes.h"

namespace vorquill::tool {

// A file given to read dumps from, as read from the disk.
struct InputFile {
  std::string name;  // as given; its last part goes into the index
  Bytes contents;
  std::string unreadable = "";  // why the file could not be read, if so
};

}  // namespace vorquill::tool
