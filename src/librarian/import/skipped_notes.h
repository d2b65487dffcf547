#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "k1/sysex.h"

namespace vorquill::tool {

// The words of the notes for what a reader of SysEx files skips, the same
// whichever command reads the file.

// "skipped the message at offset 16 (F0 43 10 01 ...): a Yamaha message
// (maker 43), not a K1 dump": a whole message that holds nothing taken.
// `ofTheK1` ends the words for a K1 message of a kind not taken (", which
// holds no single").
std::string skippedMessageNote(std::size_t offset, const sysex::Header& header, std::string_view message,
                               const char* ofTheK1);

// The one note of a file for the `skipped` bytes outside whole messages of
// its `total`, the first at `firstAt` ("skipped 16 bytes outside whole
// messages (...), the first at offset 0"); "" when none were.
std::string skippedBytesNote(std::size_t skipped, std::size_t total, std::size_t firstAt);

}  // namespace vorquill::tool
