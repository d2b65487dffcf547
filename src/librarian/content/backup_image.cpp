/*
 * Turns block dumps from a K1 into the contents of a backup, and picks what to keep of older
 * backups. backupImage goes through the blocks once and adds an index line and a record for each
 * single in step, so that line n describes record n. olderBlocks scans the old files' bytes for
 * whole blocks and takes one per bank. Both work on bytes in memory and leave the writing of files
 * to their callers.
 */
#include "librarian/content/backup_image.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <utility>

#include "k1/location.h"
#include "k1/single_record.h"
#include "k1/sysex.h"
#include "librarian/base/byte_rules.h"
#include "librarian/base/terminal_text.h"
#include "librarian/base/tool_error.h"
#include "librarian/content/library_image.h"
#include "librarian/content/library_list.h"
#include "patch_library/library.h"

namespace vorquill::tool {
namespace {

using namespace libraryFormat;

constexpr std::size_t kBankLetters = 2;  // "IA" of "IA1"

const char* const kHeadingNames = "   No Sect.  Name       Loc  Mode  Sources  Volume";
const char* const kHeadingRules = "----- ------ ---------- ---  ----- -------  ------";

// The whole blocks of a backup file, each with every checksum right, by
// bank; the first of a bank counts. `otherBytes` counts the rest.
std::vector<std::pair<Bank, Bytes>> wholeBlocksIn(const Bytes& file, std::size_t& otherBytes) {
  std::vector<std::pair<Bank, Bytes>> blocks;
  otherBytes = 0;
  for (std::size_t at = 0; at < file.size();) {
    const std::string_view rest = std::string_view(file).substr(at);
    const sysex::Header header = sysex::identify(rest);
    const bool block = header.kind == sysex::Kind::singleBlockDump || header.kind == sysex::Kind::multiBlockDump;
    // The order of the tests matters: the length must be above 0 and fit in what is left before
    // isWhole looks at the block. A length of 0 would also keep the scan from moving on.
    bool whole = block && header.length > 0 && header.length <= rest.size() &&
                 sysex::isWhole(rest.substr(0, header.length), header);
    if (whole) {
      // One wrong checksum rejects the whole block, not just its record.
      for (const auto& record : sysex::dumpRecords(rest.substr(0, header.length), header)) {
        whole = whole && record.checksumOk();
      }
    }
    if (!whole) {
      // Going on by one byte, not by the length the header claims, lets the scan find a block that
      // starts after or even inside a damaged one. Three stray bytes before a block add 3 to the
      // count.
      ++otherBytes;
      ++at;
      continue;
    }
    const Bank bank{header.memory, header.number};
    const bool known = std::any_of(blocks.begin(), blocks.end(), [&](const auto& held) {
      return held.first.memory == bank.memory && held.first.bank == bank.bank;
    });
    if (!known) blocks.emplace_back(bank, Bytes(rest.substr(0, header.length)));
    // A repeated bank is stepped over as well, without being counted in otherBytes, though its
    // block is not kept.
    at += header.length;
  }
  return blocks;
}

}  // namespace

OlderBlocks olderBlocks(const Bytes& replaced, const std::optional<Bytes>& previous) {
  OlderBlocks older;
  std::size_t ignored = 0;
  const auto newer = wholeBlocksIn(replaced, older.otherBytes);
  const auto oldest = previous ? wholeBlocksIn(*previous, ignored) : std::vector<std::pair<Bank, Bytes>>{};
  for (const Bank bank : backupBanks(true)) {
    // The newer file is asked first and the break ends the search for this bank, so the older one
    // only fills gaps: with IA in both and another bank only in `previous`, IA comes from
    // `replaced` and the other from `previous`.
    for (const auto* held : {&newer, &oldest}) {
      const auto found = std::find_if(held->begin(), held->end(), [&](const auto& block) {
        return block.first.memory == bank.memory && block.first.bank == bank.bank;
      });
      if (found == held->end()) continue;
      older.syx += found->second;
      older.banks.push_back(bank);
      break;
    }
  }
  return older;
}

const char* const kBackupSyxName = "k1-backup.syx";
const char* const kPreviousBackupName = "k1-backup.syx.previous";

BackupImage backupImage(const std::vector<Bytes>& blocks) {
  BackupImage image;
  std::vector<Bytes> lines;
  bool card = false;
  for (const Bytes& block : blocks) {
    // Added before the kind is looked at, so the raw dump keeps blocks that give the library
    // nothing, such as multis.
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
      // Patch numbers start at 1 and run on from block to block.
      const int patch = ++image.singles;
      const Bytes code = formatLocation(found.location());
      const SingleSummary summary = summarizeSingle(record);
      IndexEntry entry;
      entry.number = patch;
      // Location "IA1" gives section "IA".
      entry.section = code.substr(0, kBankLetters);
      entry.name = singleName(record);
      char freeText[48];
      // The widths and blanks line the values up under Loc, Mode and Sources of kHeadingNames;
      // changing one means changing the other.
      std::snprintf(freeText, sizeof freeText, "%s  %-5s    %d      ", code.c_str(), polyModeName(summary.polyMode),
                    summary.sources);
      entry.freeText = freeText + volumeColumn(summary.volume);
      lines.push_back(formatPatchLine(entry));
      image.library.data += record;

      for (const char byte : entry.name) {
        if (!isControlByte(static_cast<unsigned char>(byte))) continue;
        image.notices.push_back({Notice::Kind::warning, "patch " + std::to_string(patch) + " (" + code +
                                                            ") has the control byte " +
                                                            hexByte(static_cast<unsigned char>(byte)) +
                                                            " in its name; it is kept as the K1 holds it"});
        // One notice per patch is enough, so the first control byte in a name ends the search.
        break;
      }
    }
  }
  const std::string memories = card ? "the internal memory and the card" : "the internal memory";
  // The heading goes in last because the count of singles and the use of the card are known only
  // after the loop.
  lines.insert(lines.begin(), {"K1 backup: " + std::to_string(image.singles) +
                                   (image.singles == 1 ? " single of " : " singles of ") + memories,
                               kHeadingNames, kHeadingRules});
  image.library.index = indexFileContents(lines);
  return image;
}

}  // namespace vorquill::tool
