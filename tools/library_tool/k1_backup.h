#pragma once

#include <string>
#include <vector>

#include "common/bytes.h"
#include "notice.h"
#include "sample_library.h"

namespace vorquill::tool {

// The name of the raw dump file a backup writes beside its library.
extern const char* const kBackupSyxName;

// What a backup writes: a library of the singles in location order, one
// section per bank of eight, and the blocks exactly as received.
struct BackupImage {
  LibraryImage library;
  Bytes syx;
  int singles = 0;
  int multis = 0;
  std::vector<Notice> notices;  // names shared by two locations
};
// From whole, checked block dumps in the order of backupBanks.
BackupImage backupImage(const std::vector<Bytes>& blocks);

// Refuses, before anything is asked of the K1, when `directory` holds a
// library or a backup file and `force` is not set. Throws ToolError.
void refuseExistingBackup(const std::string& directory, bool force);
// Writes the backup file, then the library, each under a temporary name
// renamed into place; when the library cannot be put in place, the backup
// file is taken back too, so either all three files are new or none is.
// Throws ToolError.
void writeBackup(const std::string& directory, const BackupImage& image, bool force);

}  // namespace vorquill::tool
