#include "host/durable_files.h"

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

}  // namespace vorquill
