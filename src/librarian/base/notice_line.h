#pragma once

#include <string>

#include "librarian/base/command_io.h"
#include "librarian/base/notice.h"

namespace vorquill::tool {

// "FILE: note: text", or the program's name for a notice about no file.
std::string noticeLine(const Notice& notice);
// Its line: a problem on `io.err`, a note or warning on `io.notes()`.
void printNotice(Io io, const Notice& notice);

}  // namespace vorquill::tool
