#include "host/durable_files.h"

#include "common/escaped_text.h"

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
                                             : (here ? lockFile_ : systemPath(shownFolder + "/" + lockFile_));
  return "cannot lock " + lock + ": " + error_.message();
}

namespace {

class HeldFolderLock final : public DurableFiles::Lock {
 public:
  HeldFolderLock(const std::string& folder, FolderLock::Mode mode) : lock_(folder, mode) {}

 private:
  FolderLock lock_;
};

}  // namespace

FileKind DurableFiles::kindOf(const std::string& path, bool followLinks, std::error_code& error) {
  return fileKindOf(path, followLinks, error);
}

bool DurableFiles::sameFile(const std::string& a, const std::string& b, std::error_code& error) {
  return vorquill::sameFile(a, b, error);
}

WholeFile DurableFiles::readWhole(const std::string& path, std::uint64_t maxSize) {
  return readWholeFile(path, maxSize);
}

std::error_code DurableFiles::writeNew(const std::string& pathPrefix, const Bytes& bytes, std::string& path) {
  return writeNewFile(pathPrefix, bytes, path);
}

std::error_code DurableFiles::putInPlace(const std::string& from, const std::string& to) {
  return vorquill::putInPlace(from, to);
}

std::error_code DurableFiles::replace(const std::string& from, const std::string& to) { return replaceFile(from, to); }

std::error_code DurableFiles::remove(const std::string& path) { return removeFile(path); }

std::error_code DurableFiles::flushFolder(const std::string& folder) { return vorquill::flushFolder(folder); }

std::unique_ptr<DurableFiles::Lock> DurableFiles::lock(const std::string& folder, FolderLock::Mode mode) {
  return std::make_unique<HeldFolderLock>(folder, mode);
}

DurableFiles& systemDurableFiles() {
  static DurableFiles files;
  return files;
}

}  // namespace vorquill
