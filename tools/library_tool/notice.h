#pragma once

#include <string>

namespace vorquill::tool {

// One line for the user. Notes tell what was skipped on purpose, warnings
// what works but may surprise, problems what was left out or is wrong.
struct Notice {
  enum class Kind { note, warning, problem };
  Kind kind;
  std::string text;
  std::string file = "";  // the file it is about, when one is
};

}  // namespace vorquill::tool
