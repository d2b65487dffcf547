#pragma once

#include <optional>
#include <string>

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

}  // namespace vorquill
