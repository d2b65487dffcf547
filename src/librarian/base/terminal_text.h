#pragma once

#include <string>

#include "common/bytes.h"

namespace vorquill::tool {

// Library text (code page 437 bytes) as UTF-8 through the program's glyph
// table: every byte becomes one printable character, so nothing read from a
// file can act on a terminal.
std::string glyphsAsUtf8(const Bytes& cp437);

// A file name (UTF-8 as the system gives it) as code page 437 bytes for the
// index: characters the code page lacks, control characters and bytes that
// are no UTF-8 become '?'.
Bytes fileNameAsCp437(const std::string& utf8);

}  // namespace vorquill::tool
