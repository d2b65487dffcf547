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

const CommandHelp kBackupHelp = {
    "Asks the K1 for its internal singles and multis with block dump requests,\n"
    "and with --card for the card's too, and writes into DIR:\n"
    "  k1Index.dat, k1Index.txt  a library of the 64 singles (128 with --card) in\n"
    "                            location order IA1..iD8 (then EA1..eD8), one\n"
    "                            section per bank of eight: IA, IB, ... eD\n"
    "  k1-backup.syx             every block exactly as received, multis included;\n"
    "                            'vorquill-library restore' sends it back\n"
    "Every record's checksum is checked, and a bad block is asked for again, twice\n"
    "at most. When a block does not come whole (a K1 without a card may not answer\n"
    "for it at all), the blocks before it are written all the same, what is\n"
    "missing is named, with exit status 1, and the older backup it replaces is\n"
    "kept as k1-backup.syx.previous: for each bank the block of the newest older\n"
    "backup that had it whole, so that no number of backups that lack banks loses\n"
    "one. The folder is found to take the files before the K1 is read.\n"
    "\n"
    "Options:\n"
    "  -o, --output DIR   the folder to write into (made if missing)\n"
    "  --card             the card's singles and multis too\n"
    "  --force            replace a library or backup file that DIR holds\n",
    "Exit status: 0 written, 1 not written, not all read, or a write error, 2\n"
    "usage error, 130 interrupted.\n"};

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
  const std::string previous =
      escapedPath((std::filesystem::u8path(directory) / kPreviousBackupName).u8string());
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

}  // namespace

int backupCommand(const Parsed& parsed, Io io) {
  refuseOperands("backup", parsed);
  if (!parsed.has("output")) throw UsageError("backup: -o DIR names the folder to write into");
  const std::string directory = parsed.value("output", "");
  if (directory.empty()) throw UsageError("backup: -o needs a folder name");
  const bool force = parsed.has("force");
  const bool card = parsed.has("card");
  const K1Options k1 = k1Options("backup", parsed);
  prepareLibraryFolder(directory, io, FolderUse::finishUpdate);
  refuseExistingBackup(directory, force);
  const std::vector<Bank> banks = backupBanks(card);
  // A read-only folder or a full disk is found before the K1 is read.
  checkFolderTakes(directory, backupSize(banks), "nothing was asked of the K1");

  K1Session session(k1, io);
  const int channel = session.channel();
  const BankRead read = readWithProgress(session, channel, banks, "backup");
  // A stop asked for during the last block: the files are a step not begun.
  if (read.problem == Problem::stopped || (read.problem == Problem::none && session.stop()())) {
    throw Interrupted("interrupted after " + std::to_string(read.blocks.size()) + " of " +
                      std::to_string(banks.size()) + " blocks; nothing was written");
  }
  const bool whole = read.problem == Problem::none;
  if (!whole && read.blocks.empty()) throw ToolError(readFailure(read, banks) + "; nothing was written");

  // What was read is kept, whole blocks only, when the rest did not come:
  // a K1 without a card may never answer for it.
  if (!whole) io.err << kProgramName << ": " << readFailure(read, banks) << "\n";
  const BackupImage image = backupImage(read.blocks);
  for (const Notice& notice : image.notices) printNotice(io, notice);
  // The older backups this one replaces may hold what it lacks.
  const std::optional<OlderBlocks> older = writeBackup(directory, image, force, !whole);
  io.done() << kProgramName << ": backed up " << image.singles << " singles and " << image.multis
            << " multis from the K1 on MIDI channel " << channel << " into " << escapedPath(directory) << "\n";
  if (whole) return 0;
  io.err << kProgramName << ": not backed up: " << banksNotRead(read, banks) << "\n";
  if (older) {
    reportOlder(io, directory, *older,
                std::vector<Bank>(banks.begin() + static_cast<long>(read.failedBank), banks.end()));
  }
  return kExitProblems;
}

}  // namespace vorquill::tool
