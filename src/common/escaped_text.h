#pragma once

#include <string>
#include <string_view>

namespace vorquill {

// Outside text (a file or folder name, a device path) as it may go to a
// terminal in a message: UTF-8 characters pass, while control bytes, C1
// controls and bytes that are no UTF-8 are escaped (\e, \t, \n, \r, \xNN),
// so that no name can move the cursor, retitle a window or ring a bell.
std::string escapedText(std::string_view text);

// The same for a text of several lines: each line is shown so, and the line
// feeds between them stay.
std::string escapedLines(std::string_view text);

}  // namespace vorquill
