#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "k1/memory_transfer.h"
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

// What a backup that lacks banks keeps of the older backups beside it, as
// k1-backup.syx.previous: for each bank the block of `replaced` (the
// k1-backup.syx it replaces) or else of `previous` (the .previous there
// is), each whole with every checksum right, so that a bank is lost by no
// number of backups that lack it.
struct OlderBlocks {
  Bytes syx;  // in the order of backupBanks
  std::vector<Bank> banks;
  // Of `replaced`, what is no whole block: it is not kept.
  std::size_t otherBytes = 0;
};
OlderBlocks olderBlocks(const Bytes& replaced, const std::optional<Bytes>& previous);

}  // namespace vorquill::tool
