#pragma once

#include <string>

#include "import/input_file.h"

namespace vorquill::tool {

// The whole of an input file, or why it cannot be read: a folder, a FIFO, a
// device or a file larger than any K1 dump file is refused unread.
InputFile readInput(const std::string& name);
// The whole of standard input as an input named kStandardInputName, or why
// it cannot be read: a terminal, or more than any K1 dump file.
InputFile readStandardInputFile();

}  // namespace vorquill::tool
