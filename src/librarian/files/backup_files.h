#pragma once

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
// (a backup that lacks banks) an older k1-backup.syx that it replaces is
// kept beside it, in the same update, as k1-backup.syx.previous; returns
// whether there was one. Throws ToolError. The disk is reached through
// `disk`.
bool writeBackup(const std::string& directory, const BackupImage& image, bool force, bool keepOlder,
                 DurableFiles& disk = systemDurableFiles());

}  // namespace vorquill::tool
