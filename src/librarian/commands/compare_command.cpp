#include <array>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/library_files.h"
#include "k1/location.h"
#include "k1/single_record.h"
#include "k1/sysex.h"
#include "librarian/base/terminal_text.h"
#include "librarian/base/tool_error.h"
#include "librarian/commands/commands.h"
#include "librarian/content/program_library.h"
#include "librarian/session/k1_session.h"
#include "librarian/session/problem_texts.h"
#include "librarian/sheet/sheet.h"

namespace vorquill::tool {
namespace {

// Detail lines go under the name, after the location code.
const std::string kDetailIndent = "     ";

const sheet::NameText kNames = [](const Bytes& name) { return glyphsAsUtf8(name); };

// The library's patch for each K1 location: the first whose index line names
// it; else, by the K1's name for the location, the first patch of that name.
class PatchForLocation {
 public:
  explicit PatchForLocation(const Library& library) : library_(library) {
    for (int patch = 1; patch <= library.patchCount; ++patch) {
      const auto location = namedLocation(library.readIndexLine(patch));
      if (location && named_.at(static_cast<std::size_t>(*location)) == 0) {
        named_[static_cast<std::size_t>(*location)] = patch;
      }
    }
  }
  struct Found {
    int patch = 0;  // 0: none
    bool byName = false;
  };
  Found operator()(int location, const Bytes& name) const {
    const int named = named_.at(static_cast<std::size_t>(location));
    if (named != 0) return {named, false};
    const int byName = findName(library_.indexNames, name);
    return {byName, byName != 0};
  }

 private:
  const Library& library_;
  std::array<int, sysex::kLocations> named_{};
};

// The lines under location `location` that say how its single differs from
// the library's patch for it; none when they are the same. Counts into
// `changed` and `unmatched`.
std::vector<std::string> detailLines(const Library& library, const PatchForLocation& patchFor, int location,
                                     const Bytes& k1Record, bool inLibrary, int& changed, int& unmatched) {
  const Bytes name = singleName(k1Record);
  const PatchForLocation::Found found = patchFor(location, name);
  const std::string code = formatLocation(location);
  if (found.patch == 0) {
    if (inLibrary) return {};
    ++unmatched;
    return {kDetailIndent + "no patch names " + code + " or is named '" + glyphsAsUtf8(name) + "'"};
  }
  const std::string patch = "patch " + std::to_string(found.patch) + " '" +
                            glyphsAsUtf8(Library::slotName(library.indexNames, found.patch)) + "' (" +
                            (found.byName ? "of the same name" : "its line names " + code) + ")";
  const PatchRecord record = recordForPatch(library, found.patch);
  if (!record.found() || !record.complete()) {
    ++unmatched;
    return {kDetailIndent + patch +
            " cannot be read: " + (record.found() ? "its record is incomplete" : "it is in no data record")};
  }
  const std::vector<std::string> differences =
      sheet::diffLines({PatchKind::single, record.record, 0, ""}, {PatchKind::single, k1Record, 0, ""}, kNames);
  if (differences.empty()) return {};
  ++changed;
  std::vector<std::string> lines = {kDetailIndent + patch + " -> the K1:"};
  for (const std::string& line : differences) lines.push_back(kDetailIndent + line);
  return lines;
}

}  // namespace

const CommandHelp kCompareHelp = {
    "Reads the K1's singles as backup does, writes nothing, and prints a line\n"
    "per location: its code, the K1's name for it, and the number of the patch\n"
    "of the library whose 87 bytes are the same, or \"-\" for none. A summary\n"
    "line follows. When a bank does not come whole (a K1 without a card may not\n"
    "answer for it at all), the banks before it are compared, and what is missing\n"
    "is named, with exit status 1.\n"
    "\n"
    "With --detail, each location whose single differs from the library's patch\n"
    "for that location is followed by the parameters that differ, from the patch\n"
    "to the K1 (\"S2 envelope attack: 16 -> 30\"): what was changed on the K1\n"
    "since a backup. The patch for a location is the first whose index line\n"
    "names it, as a backup's lines do; where none does, the first patch of the\n"
    "K1's name for it.\n"
    "\n"
    "Options:\n"
    "  --library DIR      the library's folder (default: the current folder)\n"
    "  --card             the card's singles too\n"
    "  --detail           the parameters that differ, under each location\n",
    "Exit status: 0 compared, 1 the library or the K1 could not be read, not all\n"
    "of the K1, or a write error, 2 usage error, 130 interrupted.\n"};

int compareCommand(const Parsed& parsed, Io io) {
  refuseOperands("compare", parsed);
  const K1Options k1 = k1Options("compare", parsed);
  const std::string directory = parsed.value("library", ".");
  prepareLibraryFolder(directory, io);
  const auto files = libraryFolderFiles(directory);
  const Library library = loadForCommand(directory, *files);
  // The first patch that sends each record.
  const bool detail = parsed.has("detail");
  std::unordered_map<Bytes, int> patchOfRecord;
  int number = 0;
  for (PatchRecord& found : recordsForPatches(library, 1, library.patchCount)) {
    ++number;
    if (found.found() && found.complete()) patchOfRecord.emplace(std::move(found.record), number);
  }

  K1Session session(k1, io);
  const int channel = session.channel();
  const std::vector<Bank> banks = singleBanks(parsed.has("card"));
  const BankRead read = readWithProgress(session, channel, banks, "compare");
  if (read.problem == Problem::stopped) throw Interrupted("interrupted; nothing was compared");
  if (read.problem != Problem::none && read.blocks.empty()) throw ToolError(readFailure(read, banks));

  const std::optional<PatchForLocation> patchFor =
      detail ? std::make_optional<PatchForLocation>(library) : std::nullopt;
  int locations = 0;
  int inLibrary = 0;
  int changed = 0;
  int unmatched = 0;
  for (const Bytes& block : read.blocks) {
    for (const auto& record : sysex::dumpRecords(block, sysex::identify(block))) {
      ++locations;
      const Bytes data(record.data);
      const auto patch = patchOfRecord.find(data);
      if (patch != patchOfRecord.end()) ++inLibrary;
      io.out << formatLocation(record.location()) << "  " << glyphsAsUtf8(singleName(data)) << "  "
             << (patch == patchOfRecord.end() ? std::string("-") : std::to_string(patch->second)) << "\n";
      if (!patchFor) continue;
      for (const std::string& line :
           detailLines(library, *patchFor, record.location(), data, patch != patchOfRecord.end(), changed, unmatched)) {
        io.out << line << "\n";
      }
    }
  }
  io.prose() << locations << " locations: " << inLibrary << " in the library, " << locations - inLibrary << " not";
  if (detail) {
    io.prose() << "; " << changed << (changed == 1 ? " differs" : " differ") << " from the library's patch for it, "
           << unmatched << " without one";
  }
  io.prose() << "\n";
  if (read.problem == Problem::none) return 0;
  // The banks read are compared all the same: a K1 without a card may
  // never answer for it.
  io.err << kProgramName << ": " << readFailure(read, banks) << "\n"
         << kProgramName << ": not compared: " << banksNotRead(read, banks) << "\n";
  return kExitProblems;
}

}  // namespace vorquill::tool
