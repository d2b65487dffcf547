/*
 * Searches the patches of a library for singles of the same sound and, with --near, for pairs that
 * differ in few parameters. Every patch is handed to findSounds() by position, and the indexes
 * that come back are turned into patch numbers and names for printing. It only reports: the
 * library is left as it is, and duplicates do not change the exit status.
 */
#include <string>
#include <string_view>
#include <vector>

#include "common/escaped_text.h"
#include "host/library_files.h"
#include "librarian/base/terminal_text.h"
#include "librarian/base/tool_error.h"
#include "librarian/commands/commands.h"
#include "librarian/content/program_library.h"
#include "librarian/content/sound_groups.h"

namespace vorquill::tool {
namespace {

// Far enough for the near search to stay quick on thousands of patches.
constexpr int kMostNear = 10;

}  // namespace

int dupesCommand(Invocation& call) {
  const Parsed& parsed = call.parsed;
  Io io = call.io;
  // Stays 0 without --near, which also leaves the near pairs out of the summary.
  int near = 0;
  if (parsed.has("near")) {
    const std::string text = parsed.value("near", "");
    const auto number = wholeNumber(text, 1, kMostNear);
    if (!number) {
      throw UsageError("dupes: --near takes a number of parameters from 1 to " + std::to_string(kMostNear) + ", not '" +
                       escapedText(text) + "'");
    }
    near = *number;
  }
  const std::string directory = call.folder();
  const auto files = libraryFolderFiles(directory);
  const Library library = loadForCommand(directory, *files);
  const std::vector<PatchRecord> records = recordsForPatches(library, 1, library.patchCount);
  std::vector<std::string_view> sounds;
  int leftOut = 0;
  for (const PatchRecord& found : records) {
    // An incomplete record still takes its place, as an empty view, so that the positions keep
    // matching the patch numbers. The views point into `records`, which must stay alive and
    // unchanged until the search is done.
    sounds.emplace_back(found.complete() ? std::string_view(found.record) : std::string_view());
    if (!found.complete()) ++leftOut;
  }
  const SoundSearch search = findSounds(PatchKind::single, sounds, near);

  // Patch k is sounds[k - 1].
  const auto named = [&](int index) {
    const int patch = index + 1;
    Bytes name = Library::slotName(library.indexNames, patch);
    // For a name of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, so the
    // whole name is erased.
    name.erase(name.find_last_not_of(' ') + 1);
    return std::to_string(patch) + " '" + glyphsAsUtf8(name) + "'";
  };
  std::size_t shared = 0;
  for (const SameSound& same : search.same) {
    std::string line = "Same sound:";
    for (std::size_t i = 0; i < same.members.size(); ++i) line += (i == 0 ? " " : ", ") + named(same.members[i]);
    io.out << line << "\n";
    // Counts patches, not groups: one group of 2 and one of 3 give "5 of them in 2 sounds".
    shared += same.members.size();
  }
  for (const NearSounds& pair : search.near) {
    std::string differ;
    for (const std::string& name : pair.differences) differ += (differ.empty() ? "" : ", ") + name;
    io.out << "Near: " << named(pair.a) << " and " << named(pair.b) << "; " << pair.b + 1
           << " differs only in: " << differ << "\n";
  }
  if (leftOut > 0) {
    io.notes() << kProgramName << ": note: " << leftOut << (leftOut == 1 ? " patch has" : " patches have")
               << " no whole record and " << (leftOut == 1 ? "is" : "are")
               << " left out ('vorquill-library check' tells why)\n";
  }
  std::string summary = std::to_string(library.patchCount) + (library.patchCount == 1 ? " patch" : " patches");
  if (search.same.empty()) {
    summary += ", no two of the same sound";
  } else {
    summary += ", " + std::to_string(shared) + " of them in " + std::to_string(search.same.size()) +
               (search.same.size() == 1 ? " sound" : " sounds") + " held more than once";
  }
  if (near > 0) {
    summary += ", " + std::to_string(search.near.size()) + (search.near.size() == 1 ? " near pair" : " near pairs");
  }
  io.done() << kProgramName << ": " << folderPrefix(directory) << summary << "; nothing was removed\n";
  return 0;
}

}  // namespace vorquill::tool
