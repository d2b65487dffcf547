#pragma once

#include <memory>
#include <string>

#include "patch_library/file_system.h"

namespace vorquill {

// The files of the library folder `directory` as the program reads them:
// opened read-only, and only a regular file counts as present. The
// platform folder implements it.
std::unique_ptr<FileSystem> libraryFolderFiles(const std::string& directory);

// The folder lock of durable_files.h, for reading, as those files' reader
// takes it; none for a folder that is not there. Throws LibraryRefused
// naming the lock, its cause and what to do when it cannot be taken.
std::unique_ptr<ReadLock> folderReadLock(const std::string& directory);

}  // namespace vorquill
