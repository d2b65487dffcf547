#pragma once

#include <optional>
#include <string>

#include "host/durable_files.h"
#include "librarian/content/backup_image.h"

namespace vorquill::tool {

// Refuses, before anything is asked of the K1, what writeBackup would
// refuse: `directory` when it is no folder, a file of the backup that may
// not be replaced (anything but a regular file or a link to one), and
// without `force` any file of the backup that is there. Throws ToolError.
void refuseExistingBackup(const std::string& directory, bool force);

// Writes the backup into `directory` (made if missing): k1-backup.syx,
// k1Index.dat and k1Index.txt as one, under one update record and the
// folder's lock, so that the old three stay until the new three are whole
// and on disk, and a failure leaves them as they were. With `keepOlder`
// (a backup that lacks banks), when it replaces an older k1-backup.syx,
// k1-backup.syx.previous is written in the same update with the older
// blocks of every bank (olderBlocks), unless there are none; returns them,
// or nothing when there was no older k1-backup.syx. Throws ToolError. The
// disk is reached through `disk`.
std::optional<OlderBlocks> writeBackup(const std::string& directory, const BackupImage& image, bool force,
                                       bool keepOlder, DurableFiles& disk = systemDurableFiles());

}  // namespace vorquill::tool
