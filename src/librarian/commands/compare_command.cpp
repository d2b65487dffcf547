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

// What compare was asked for.
struct CompareRequest {
  bool card = false;
  bool detail = false;
};

// What the K1's singles are compared with: the library, and the first
// patch that sends each record.
struct ComparePlan {
  Library library;
  std::unordered_map<Bytes, int> patchOfRecord;
};

ComparePlan planCompare(const std::string& directory) {
  const auto files = libraryFolderFiles(directory);
  ComparePlan plan{loadForCommand(directory, *files), {}};
  int number = 0;
  for (PatchRecord& found : recordsForPatches(plan.library, 1, plan.library.patchCount)) {
    ++number;
    if (found.found() && found.complete()) plan.patchOfRecord.emplace(std::move(found.record), number);
  }
  return plan;
}

BankRead readCompared(K1Session& session, int channel, const std::vector<Bank>& banks) {
  BankRead read = readWithProgress(session, channel, banks, "compare");
  if (read.problem == Problem::stopped) throw Interrupted("interrupted; nothing was compared");
  if (read.problem != Problem::none && read.blocks.empty()) throw ToolError(readFailure(read, banks));
  return read;
}

// A line per location read, with its detail lines, then the summary; the
// banks read are compared all the same when the rest did not come: a K1
// without a card may never answer for it.
int reportCompare(Io io, const CompareRequest& request, const ComparePlan& plan, const std::vector<Bank>& banks,
                  const BankRead& read) {
  const Library& library = plan.library;
  const std::optional<PatchForLocation> patchFor =
      request.detail ? std::make_optional<PatchForLocation>(library) : std::nullopt;
  int locations = 0;
  int inLibrary = 0;
  int changed = 0;
  int unmatched = 0;
  for (const Bytes& block : read.blocks) {
    for (const auto& record : sysex::dumpRecords(block, sysex::identify(block))) {
      ++locations;
      const Bytes data(record.data);
      const auto patch = plan.patchOfRecord.find(data);
      const bool held = patch != plan.patchOfRecord.end();
      if (held) ++inLibrary;
      io.out << formatLocation(record.location()) << "  " << glyphsAsUtf8(singleName(data)) << "  "
             << (held ? std::to_string(patch->second) : std::string("-")) << "\n";
      if (!patchFor) continue;
      for (const std::string& line :
           detailLines(library, *patchFor, record.location(), data, held, changed, unmatched)) {
        io.out << line << "\n";
      }
    }
  }
  io.prose() << locations << " locations: " << inLibrary << " in the library, " << locations - inLibrary << " not";
  if (request.detail) {
    io.prose() << "; " << changed << (changed == 1 ? " differs" : " differ") << " from the library's patch for it, "
               << unmatched << " without one";
  }
  io.prose() << "\n";
  if (read.problem == Problem::none) return 0;
  io.err << partialReadReport(read, banks, "not compared");
  return kExitProblems;
}

}  // namespace

int compareCommand(Invocation& call) {
  const CompareRequest request{call.parsed.has("card"), call.parsed.has("detail")};
  const ComparePlan plan = planCompare(call.folder());
  const std::vector<Bank> banks = singleBanks(request.card);
  const int channel = call.channel();
  const BankRead read = readCompared(call.session(), channel, banks);
  return reportCompare(call.io, request, plan, banks, read);
}

}  // namespace vorquill::tool
