#pragma once

#include <string>

#include "librarian/import/input_file.h"

namespace vorquill::tool {

// The whole of an input file, or why it cannot be read: a folder, a FIFO, a
// device or a file larger than any K1 dump file is refused unread.
InputFile readInput(const std::string& name);

}  // namespace vorquill::tool
