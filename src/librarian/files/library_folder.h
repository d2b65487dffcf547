#pragma once

#include <string>

#include "librarian/base/command_io.h"
#include "librarian/base/tool_error.h"
#include "patch_library/file_system.h"
#include "patch_library/library.h"

namespace vorquill::tool {

// How a command uses a library folder.
enum class FolderUse {
  read,          // reads it only: writes nothing into the folder
  finishUpdate,  // check, and every command that writes the folder
};

// Every command that reads or writes a library folder calls this first,
// before it looks at anything there. For `finishUpdate` it finishes a
// library replacement that was cut off (noting so on `io.notes()`) and removes
// what a cut-off run left; for `read` it refuses a folder with an update
// record standing, saying which command finishes it. A folder that does not
// exist yet is left alone. Throws ToolError, for a damaged update record
// too.
void prepareLibraryFolder(const std::string& directory, Io io, FolderUse use = FolderUse::read);

// How a line about the library in `directory` begins: the current folder
// goes without saying. Control bytes in the name are shown escaped.
std::string folderPrefix(const std::string& directory);

// The library in `directory` as the program loads it, from `files` (its
// files); its refusals become ToolErrors that name the folder. A library
// that is not there at all, or a folder that is not, is noLibrary's.
Library loadForCommand(const std::string& directory, FileSystem& files);

// The error for a folder that holds no library: `what` ("lib: no such
// folder", "lib: k1Index.dat -- missing file."), then the folder and the
// ways to make a library there, as vorquill says it.
ToolError noLibrary(const std::string& directory, const std::string& what);
// Throws noLibrary for a folder that does not exist, and ToolError for a
// name that is no folder.
void refuseNoFolder(const std::string& directory);

// For a command that changes the library in `directory` in place: throws
// noLibrary unless the folder is there and holds both library files.
void refuseNoLibrary(const std::string& directory);

}  // namespace vorquill::tool
