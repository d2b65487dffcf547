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

// Why the lock matters, and what puts it right.
std::string lockAdvice(const FolderLockError& failed) {
  const std::string& lockFile = failed.lockFile();
  if (lockFile.empty()) {
    return "vorquill reads the library under its folder's lock, so that no vorquill-library command replaces it "
           "meanwhile; when the cause above is put right, start vorquill again\n";
  }
  const std::string why = lockFile + " is the library's lock: it keeps a vorquill-library command from replacing " +
                          "the library while vorquill reads it, and it must be a file that you may open; ";
  if (failed.error() == std::errc::is_a_directory) {
    return why + "here a folder has its name: move that folder elsewhere (the lock file is made anew), then start " +
           "vorquill again\n";
  }
  if (failed.error() == std::errc::permission_denied) {
    return why + "you may not open it: get the right to change it, or remove it (it is made anew), then start " +
           "vorquill again\n";
  }
  return why + "when the cause above is put right, start vorquill again\n";
}

}  // namespace

std::unique_ptr<ReadLock> folderReadLock(const std::string& directory) {
  try {
    return std::make_unique<FolderReadLock>(directory);
  } catch (const FolderLockError& failed) {
    // A folder that is not there holds no library to keep whole: the
    // reader says that its files are missing.
    if (failed.error() == std::errc::no_such_file_or_directory) return nullptr;
    throw LibraryRefused(failed.lockFile().empty() ? "Library folder -- cannot lock it."
                                                   : failed.lockFile() + " -- cannot lock the library.",
                         failed.error().message(), lockAdvice(failed));
  }
}

}  // namespace vorquill
