#pragma once

#include <string>

namespace vorquill {

// Texts, key strings and file contents are byte strings (code page 437 on
// screen), compared byte by byte.
using Bytes = std::string;

}  // namespace vorquill
