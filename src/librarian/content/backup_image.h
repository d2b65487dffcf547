#pragma once

#include <string>
#include <vector>

#include "common/bytes.h"
#include "librarian/base/notice.h"
#include "librarian/content/library_image.h"

namespace vorquill::tool {

// The name of the raw dump file a backup writes beside its library.
extern const char* const kBackupSyxName;
// Where a backup that lacks banks keeps the older k1-backup.syx it replaces.
extern const char* const kPreviousBackupName;

// What a backup writes: a library of the singles in location order, one
// section per bank of eight, and the blocks exactly as received.
struct BackupImage {
  LibraryImage library;
  Bytes syx;
  int singles = 0;
  int multis = 0;
  std::vector<Notice> notices;  // control bytes in names
};
// From whole, checked block dumps in the order of backupBanks.
BackupImage backupImage(const std::vector<Bytes>& blocks);

}  // namespace vorquill::tool
