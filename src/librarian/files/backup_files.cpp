/*
 * Writes the files of a backup into a folder as one update, and makes the refusals that can be
 * made beforehand. refuseExistingBackup is meant to run before the K1 is asked for anything;
 * writeBackup then hands the list of files to writeFolderFiles, with the older blocks added when
 * wanted.
 */
#include "librarian/files/backup_files.h"

#include <filesystem>
#include <system_error>

#include "common/escaped_text.h"
#include "librarian/base/tool_error.h"
#include "librarian/files/library_writer.h"
#include "patch_library/library.h"

namespace vorquill::tool {
namespace {

namespace fs = std::filesystem;
using namespace libraryFormat;

const std::string kWhatForceReplaces = "it";

std::vector<FolderFile> backupFiles(const BackupImage& image) {
  return {{kBackupSyxName, image.syx}, {dataFileName, image.library.data}, {indexFileName, image.library.index}};
}

}  // namespace

void refuseExistingBackup(const std::string& directory, bool force) {
  std::error_code error;
  // A path that does not exist passes, since the folder can still be made later.
  if (fs::exists(fs::u8path(directory), error) && !fs::is_directory(fs::u8path(directory), error)) {
    throw ToolError(escapedText(directory) + " is no folder; nothing was asked of the K1");
  }
  refuseOutputs(directory, {kBackupSyxName, dataFileName, indexFileName}, force, kWhatForceReplaces);
  // Written only over an older backup, which takes --force.
  refuseOutputs(directory, {kBackupSyxName, dataFileName, indexFileName, kPreviousBackupName}, true,
                kWhatForceReplaces);
}

std::optional<OlderBlocks> writeBackup(const std::string& directory, const BackupImage& image, bool force,
                                       bool keepOlder, DurableFiles& disk) {
  std::vector<FolderFile> files = backupFiles(image);
  std::optional<OlderBlocks> kept;
  if (keepOlder) {
    // `found` follows the order of names in the entry below: the old k1-backup.syx, then the old
    // .previous. `kept` is filled in when writeFolderFiles calls this, so it is read only after
    // that call.
    const auto keep = [&kept](const FolderFile::Found& found) -> std::optional<Bytes> {
      if (!found[0]) return std::nullopt;  // nothing is replaced: the .previous there stays as it is
      kept = olderBlocks(*found[0], found[1]);
      // `kept` stays set here, so the caller can tell an older backup with no blocks to keep from
      // no older backup.
      if (kept->banks.empty()) return std::nullopt;
      return kept->syx;
    };
    files.insert(files.begin(), {kPreviousBackupName, {}, {kBackupSyxName, kPreviousBackupName}, keep});
  }
  writeFolderFiles(directory, files, force, kWhatForceReplaces, disk);
  return kept;
}

}  // namespace vorquill::tool
