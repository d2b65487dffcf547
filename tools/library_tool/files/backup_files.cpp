#include "files/backup_files.h"

#include <filesystem>
#include <system_error>

#include "base/tool_error.h"
#include "common/shown_text.h"
#include "files/library_writer.h"
#include "library/library.h"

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
  if (fs::exists(fs::u8path(directory), error) && !fs::is_directory(fs::u8path(directory), error)) {
    throw ToolError(shownPath(directory) + " is no folder; nothing was asked of the K1");
  }
  refuseOutputs(directory, {kBackupSyxName, dataFileName, indexFileName}, force, kWhatForceReplaces);
  // Written only over an older backup, which takes --force.
  refuseOutputs(directory, {kBackupSyxName, dataFileName, indexFileName, kPreviousBackupName}, true,
                kWhatForceReplaces);
}

bool writeBackup(const std::string& directory, const BackupImage& image, bool force, bool keepOlder,
                 DurableFiles& disk) {
  std::vector<FolderFile> files = backupFiles(image);
  if (keepOlder) files.insert(files.begin(), {kPreviousBackupName, {}, kBackupSyxName});
  const std::vector<bool> written = writeFolderFiles(directory, files, force, kWhatForceReplaces, disk);
  return keepOlder && written.front();
}

}  // namespace vorquill::tool
