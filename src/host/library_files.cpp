#include "host/library_files.h"

#include "common/errors.h"
#include "host/durable_files.h"

namespace vorquill {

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
    // A folder that is not there holds no library to keep whole: the
    // reader says that its files are missing.
    if (failed.error() == std::errc::no_such_file_or_directory) return nullptr;
    throw ProgramError(failed.describe(directory));
  }
}

}  // namespace vorquill
