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

// A path written with the system's own separator, as its users write paths
// and its command line takes them: '\' on Windows, where a '/' reads as a
// switch in cmd, '/' elsewhere.
std::string systemPath(std::string path);

// A path from outside as a message names it: with the system's separator,
// and escaped as escapedText escapes it.
std::string escapedPath(std::string_view path);

}  // namespace vorquill
