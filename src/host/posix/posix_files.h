#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "host/durable_files.h"
#include "patch_library/file_system.h"

namespace vorquill {

// Files of one directory (the current one unless named), opened read-only
// for positioned reads; only regular files count as present.
class PosixFileSystem final : public FileSystem {
 public:
  explicit PosixFileSystem(std::string directory = ".") : directory_(std::move(directory)) {}

  bool isPresent(const std::string& name) override;
  std::string missingReason(const std::string& name) override;
  bool exists(const std::string& name) override;
  std::unique_ptr<LibraryFile> open(const std::string& name) override;
  std::unique_ptr<ReadLock> lockForReading() override;

 private:
  std::string path(const std::string& name) const { return directory_ + "/" + name; }

  std::string directory_;
};

// What a file of that mode is.
FileKind fileKindOfMode(mode_t mode);

}  // namespace vorquill
