#pragma once

#include <functional>
#include <string>

#include "host/durable_files.h"
#include "librarian/content/library_edit.h"

namespace vorquill::tool {

// What a command makes of a library: it is given the library as it stands
// and returns the library to write. It may throw ToolError to write
// nothing; it runs while the folder is locked, so it should only compute.
using LibraryChange = std::function<EditableLibrary(EditableLibrary)>;

// Changes the library in `directory` in place, both files as one. Under the
// folder's lock for writing it finishes an update that was cut off (as
// every writer does), reads k1Index.dat and k1Index.txt, refuses with a
// ToolError a library that is not there or that check would find a
// problem in, gives the library to `change`, and writes what that returns
// through writeFolderFiles: a run cut off at any moment leaves the old
// library or the new one, whole (or the update record that check
// finishes). Nothing is written when anything throws before the write.
//
// A command calls prepareLibraryFolder(directory, io, FolderUse::finishUpdate)
// first, so that a finished update is noted, and prints what it changed
// once this returns:
//
//   std::string changed;
//   editLibrary(directory, [&](EditableLibrary library) {
//     library.patches.erase(library.patches.begin());
//     changed = "removed patch 1";
//     return library;
//   });
//
// `directory` must exist; it is never made.
void editLibrary(const std::string& directory, const LibraryChange& change, DurableFiles& disk = systemDurableFiles());

}  // namespace vorquill::tool
