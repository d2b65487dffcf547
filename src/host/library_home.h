#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vorquill {

// Where vorquill keeps the user's library when it is started with no
// command line from Explorer or the Start menu: "Vorquill" in the user's
// Documents folder, as the system knows it (moved or not). Nothing where the
// system has no such folder (POSIX). The platform folder implements it.
std::optional<std::string> libraryHomeFolder();

// Makes the sample library in `folder` (made with it) with the librarian
// beside this program, whose words go to this program's standard error.
// Returns what went wrong, or nothing.
std::optional<std::string> makeSampleLibrary(const std::string& folder);

// Whether a library folder that is there, without a library, whose entries
// bear these names, may take the sample library: only when it holds nothing
// of the user's (a file that could be a dump, a folder that could hold a
// library), but what the system and Vorquill leave in any folder.
bool takesTheSampleLibrary(const std::vector<std::string>& names);

// What vorquill says of such a folder that holds other things, `folder`
// named with the system's separator, to a user who started it from the
// Start menu and has no command prompt: how to make a library there, or use
// one in it.
std::string libraryHomeAdvice(const std::string& folder);

}  // namespace vorquill
