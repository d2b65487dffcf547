#include <filesystem>
#include <string>

#include "common/escaped_text.h"
#include "librarian/base/tool_error.h"
#include "librarian/commands/commands.h"
#include "librarian/content/backup_image.h"
#include "librarian/files/backup_files.h"
#include "librarian/files/library_writer.h"
#include "librarian/session/k1_session.h"
#include "librarian/session/problem_texts.h"
#include "patch_library/library.h"

namespace vorquill::tool {

namespace {

// At most what a backup of `banks` writes: its blocks, and a library of
// their singles with lines of the longest length.
std::uint64_t backupSize(const std::vector<Bank>& banks) {
  using namespace libraryFormat;
  std::uint64_t bytes = 0;
  std::uint64_t singles = 0;
  for (const Bank& bank : banks) {
    bytes += sysex::blockLength(bank.bank);
    if (bank.bank != sysex::kMultiBank) singles += sysex::kRecordsPerBlock;
  }
  return bytes + singles * recordSize + (headerLineCount + singles) * maxLineLength;
}

// "singles EA1-ED8, singles eA1-eD8 and multis of the card".
std::string bankList(const std::vector<Bank>& banks) {
  std::string text;
  for (std::size_t i = 0; i < banks.size(); ++i) {
    text += (i == 0 ? "" : i + 1 == banks.size() ? " and " : ", ") + bankName(banks[i]);
  }
  return text;
}

// Where the banks not read now are, of those an older backup held.
void reportOlder(Io io, const std::string& directory, const OlderBlocks& older, const std::vector<Bank>& missing) {
  const std::string previous = escapedPath((std::filesystem::u8path(directory) / kPreviousBackupName).u8string());
  std::vector<Bank> held;
  for (const Bank bank : missing) {
    for (const Bank kept : older.banks) {
      if (kept.memory == bank.memory && kept.bank == bank.bank) held.push_back(bank);
    }
  }
  if (!held.empty()) {
    io.err << kProgramName << ": kept from older backups in " << previous << ": " << bankList(held) << "\n";
  } else if (!older.banks.empty()) {
    io.err << kProgramName << ": no older backup here held the banks not read now; the older blocks of the others "
           << "are kept in " << previous << "\n";
  }
  if (older.otherBytes > 0) {
    io.notes() << kProgramName << ": note: " << older.otherBytes << " bytes of the older " << kBackupSyxName
               << " were no whole K1 block; they are not kept\n";
  }
}

// What backup was asked for.
struct BackupRequest {
  bool card = false;
  bool force = false;
};

// Throws UsageError for anything that is wrong with the command line.
BackupRequest parseBackup(const Parsed& parsed) {
  if (!parsed.has("output")) throw UsageError("backup: -o DIR names the folder to write into");
  if (parsed.value("output", "").empty()) throw UsageError("backup: -o needs a folder name");
  return {parsed.has("card"), parsed.has("force")};
}

// The banks to read. The folder is made ready and found to take the files
// before the K1 is asked for anything.
std::vector<Bank> planBackup(const BackupRequest& request, const std::string& directory) {
  refuseExistingBackup(directory, request.force);
  const std::vector<Bank> banks = backupBanks(request.card);
  // A read-only folder or a full disk is found before the K1 is read.
  checkFolderTakes(directory, backupSize(banks), "nothing was asked of the K1");
  return banks;
}

// The blocks read. A stop asked for during the last block: the files are a
// step not begun.
BankRead readBackup(K1Session& session, int channel, const std::vector<Bank>& banks) {
  BankRead read = readWithProgress(session, channel, banks, "backup");
  if (read.problem == Problem::stopped || (read.problem == Problem::none && session.stop()())) {
    throw Interrupted("interrupted after " + std::to_string(read.blocks.size()) + " of " +
                      std::to_string(banks.size()) + " blocks; nothing was written");
  }
  if (read.problem != Problem::none && read.blocks.empty()) {
    throw ToolError(readFailure(read, banks) + "; nothing was written");
  }
  return read;
}

// Writes what was read, whole blocks only when the rest did not come (a K1
// without a card may never answer for it), and says so.
int reportBackup(Io io, const std::string& directory, const BackupRequest& request, int channel,
                 const std::vector<Bank>& banks, const BankRead& read) {
  const bool whole = read.problem == Problem::none;
  const BackupImage image = backupImage(read.blocks);
  for (const Notice& notice : image.notices) printNotice(io, notice);
  // The older backups this one replaces may hold what it lacks.
  const std::optional<OlderBlocks> older = writeBackup(directory, image, request.force, !whole);
  io.done() << kProgramName << ": backed up " << image.singles << " singles and " << image.multis
            << " multis from the K1 on MIDI channel " << channel << " into " << escapedPath(directory) << "\n";
  if (whole) return 0;
  io.err << partialReadReport(read, banks, "not backed up");
  if (older) {
    reportOlder(io, directory, *older,
                std::vector<Bank>(banks.begin() + static_cast<long>(read.failedBank), banks.end()));
  }
  return kExitProblems;
}

}  // namespace

int backupCommand(Invocation& call) {
  const BackupRequest request = parseBackup(call.parsed);
  const std::string& directory = call.folder();
  const std::vector<Bank> banks = planBackup(request, directory);
  const int channel = call.channel();
  const BankRead read = readBackup(call.session(), channel, banks);
  return reportBackup(call.io, directory, request, channel, banks, read);
}

}  // namespace vorquill::tool
