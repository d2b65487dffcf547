#include <filesystem>
#include <string>

#include "base/tool_error.h"
#include "commands/commands.h"
#include "common/shown_text.h"
#include "content/backup_image.h"
#include "files/backup_files.h"
#include "files/library_writer.h"
#include "library/library.h"
#include "session/k1_session.h"
#include "session/problem_texts.h"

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
    "missing is named, with exit status 1, and an older k1-backup.syx that this one\n"
    "replaces is kept as k1-backup.syx.previous. The folder is found to take the\n"
    "files before the K1 is read.\n"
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
  // An older backup that this one replaces may hold what it lacks.
  const bool keptOlder = writeBackup(directory, image, force, !whole);
  io.done() << kProgramName << ": backed up " << image.singles << " singles and " << image.multis
            << " multis from the K1 on MIDI channel " << channel << " into " << shownPath(directory) << "\n";
  if (whole) return 0;
  io.err << kProgramName << ": not backed up: " << banksNotRead(read, banks) << "\n";
  if (keptOlder) {
    io.err << kProgramName << ": the older " << kBackupSyxName << " is kept as "
           << shownPath((std::filesystem::u8path(directory) / kPreviousBackupName).u8string()) << "\n";
  }
  return kExitProblems;
}

}  // namespace vorquill::tool
