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

// The name that stands for standard input among the files given ("./-" is
// a file of that name), and how messages and the index name it.
inline const std::string kStandardInputName = "-";
inline const std::string kStandardInputShown = "stdin";

// How messages name the input given as `name`: standard input as "stdin",
// a file as given.
inline std::string shownInputName(const std::string& name) {
  return name == kStandardInputName ? kStandardInputShown : name;
}

}  // namespace vorquill::tool
