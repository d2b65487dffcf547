#include "k1_backup.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>

#include "byte_rules.h"
#include "common/shown_text.h"
#include "k1/location.h"
#include "k1/single_record.h"
#include "k1/sysex.h"
#include "library/library.h"
#include "library_writer.h"
#include "terminal_text.h"
#include "tool_error.h"

namespace vorquill::tool {
namespace {

namespace fs = std::filesystem;
using namespace libraryFormat;

constexpr std::size_t kBankLetters = 2;  // "IA" of "IA1"

const char* const kHeadingNames = "   No Sect.  Name       Loc  Mode  Sources  Volume";
const char* const kHeadingRules = "----- ------ ---------- ---  ----- -------  ------";

}  // namespace

const char* const kBackupSyxName = "k1-backup.syx";

BackupImage backupImage(const std::vector<Bytes>& blocks) {
  BackupImage image;
  std::vector<Bytes> lines;
  std::map<Bytes, std::pair<int, Bytes>> firstWithName;  // the patch and its location
  bool card = false;
  for (const Bytes& block : blocks) {
    image.syx += block;
    const sysex::Header header = sysex::identify(block);
    if (header.kind == sysex::Kind::multiBlockDump) {
      image.multis += sysex::kRecordsPerBlock;
      continue;
    }
    if (header.kind != sysex::Kind::singleBlockDump) continue;
    card = card || header.memory == sysex::kCard;
    for (const auto& found : sysex::dumpRecords(block, header)) {
      const Bytes record(found.data);
      const int patch = ++image.singles;
      const Bytes code = formatLocation(found.location());
      const SingleSummary summary = summarizeSingle(record);
      IndexEntry entry;
      entry.number = patch;
      entry.section = code.substr(0, kBankLetters);
      entry.name = singleName(record);
      char freeText[48];
      std::snprintf(freeText, sizeof freeText, "%s  %-5s    %d       %2d", code.c_str(), polyModeName(summary.polyMode),
                    summary.sources, summary.volume);
      entry.freeText = freeText;
      lines.push_back(formatPatchLine(entry));
      image.library.data += record;

      for (const char byte : entry.name) {
        if (!isControlByte(static_cast<unsigned char>(byte))) continue;
        image.notices.push_back({Notice::Kind::warning, "patch " + std::to_string(patch) + " (" + code +
                                                            ") has the control byte " +
                                                            hexByte(static_cast<unsigned char>(byte)) +
                                                            " in its name; it is kept as the K1 holds it"});
        break;
      }
      const auto [first, isNew] = firstWithName.emplace(entry.name, std::make_pair(patch, code));
      if (isNew) continue;
      const auto& [firstPatch, firstCode] = first->second;
      const bool same =
          image.library.data.compare(static_cast<std::size_t>(firstPatch - 1) * recordSize, recordSize, record) == 0;
      image.notices.push_back(
          {Notice::Kind::warning, "patch " + std::to_string(patch) + " '" + glyphsAsUtf8(entry.name) + "' (" + code +
                                      ") has the same name as patch " + std::to_string(firstPatch) + " (" + firstCode +
                                      "): Vorquill sends patch " + std::to_string(firstPatch) + "'s record for both" +
                                      (same ? " (the two records are the same)" : "")});
    }
  }
  const std::string memories = card ? "the internal memory and the card" : "the internal memory";
  lines.insert(lines.begin(), {"K1 backup: " + std::to_string(image.singles) + " singles of " + memories, kHeadingNames,
                               kHeadingRules});
  image.library.index = indexFileContents(lines);
  return image;
}

void refuseExistingBackup(const std::string& directory, bool force) {
  std::error_code error;
  if (fs::exists(directory, error) && !fs::is_directory(directory, error)) {
    throw ToolError(shownText(directory) + " is no folder; nothing was asked of the K1");
  }
  if (force) return;
  const fs::path dir = directory.empty() ? fs::path(".") : fs::path(directory);
  for (const std::string& name : {dataFileName, indexFileName, std::string(kBackupSyxName)}) {
    const fs::path path = dir / name;
    if (fs::exists(fs::symlink_status(path))) {
      throw ToolError(shownText(path.string()) + " already exists; nothing was written (--force replaces it)");
    }
  }
}

void writeBackup(const std::string& directory, const BackupImage& image, bool force) {
  const fs::path dir = directory.empty() ? fs::path(".") : fs::path(directory);
  std::error_code error;
  fs::create_directories(dir, error);
  if (error) throw ToolError("cannot make the folder " + shownText(dir.string()) + ": " + error.message());
  const fs::path syx = dir / kBackupSyxName;
  // The old backup file stays reachable under a second name until the
  // library is in place too.
  const bool hadSyx = fs::exists(fs::symlink_status(syx));
  const fs::path kept = dir / ("." + std::string(kBackupSyxName) + ".old-" + std::to_string(::getpid()));
  const bool keptOld = hadSyx && force && ::link(syx.c_str(), kept.c_str()) == 0;
  writeWholeFile(syx.string(), image.syx, force);
  try {
    writeLibrary(dir.string(), image.library.data, image.library.index, force);
  } catch (...) {
    if (keptOld) {
      std::rename(kept.c_str(), syx.c_str());
    } else if (!hadSyx) {
      ::unlink(syx.c_str());
    }
    throw;
  }
  if (keptOld) ::unlink(kept.c_str());
}

}  // namespace vorquill::tool
