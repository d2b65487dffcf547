#include "host/durable_files.h"

#include "common/errors.h"
#include "host/library_files.h"

namespace vorquill {

std::string fileKindName(FileKind kind) {
  switch (kind) {
    case FileKind::missing: return "nothing";
    case FileKind::regular: return "a regular file";
    case FileKind::folder: return "a folder";
    case FileKind::fifo: return "a FIFO";
    case FileKind::socket: return "a socket";
    case FileKind::device: return "a device";
    case FileKind::symbolicLink: return "a symbolic link";
    case FileKind::other: break;
  }
  return "no regular file";
}

std::string FolderLockError::describe(const std::string& shownFolder) const {
  const bool here = shownFolder.empty() || shownFolder == ".";
  const std::string lock = lockFile_.empty() ? (here ? "the current folder" : "the folder " + shownFolder)
                                             : (here ? lockFile_ : shownFolder + "/" + lockFile_);
  return "cannot lock " + lock + ": " + error_.message();
}

namespace {

class FolderReadLock final : public ReadLock {
 public:
  explicit FolderReadLock(const std::string& folder) : lock_(folder, FolderLock::Mode::read) {}

 private:
  FolderLock lock_;
};

}  // namespace

std::unique_ptr<ReadLock> folderReadLock(const std::string& directory) {
  try {
    return std::make_unique<FolderReadLock>(directory);
  } catch (const FolderLockError& failed) {
    throw ProgramError(failed.describe(directory));
  }
}

}  // namespace vorquill
