#include "library_build.h"

#include <filesystem>
#include <map>

#include "k1/location.h"
#include "library/library.h"
#include "library_writer.h"
#include "sysex_input.h"
#include "terminal_text.h"
#include "tool_error.h"

namespace vorquill::tool {
namespace {

using namespace libraryFormat;

constexpr std::size_t kBankLetters = 2;  // "IA" of "IA1"

const char* const kHeadingNames = "   No Sect.  Name       Loc From";
const char* const kHeadingRules = "----- ------ ---------- --- ----------------";

struct Source {
  Bytes shownName;  // the file's name without its folder, for the index
  Bytes stem;       // that without the extension
};

Source describe(const std::string& name) {
  const std::filesystem::path path(name);
  return {fileNameAsCp437(path.filename().string()), fileNameAsCp437(path.stem().string())};
}

// The first patch that bore a name, and where it came from.
struct FirstOfName {
  int patch;
  Bytes source;  // file and location
};

}  // namespace

BuildResult buildLibrary(const std::vector<InputFile>& inputs, SectionBy sectionBy) {
  BuildResult result;
  std::vector<Bytes> lines;
  std::map<Bytes, FirstOfName> firstWithName;
  int filesRead = 0;
  for (const InputFile& input : inputs) {
    if (!input.unreadable.empty()) {
      result.notices.push_back({Notice::Kind::problem, input.unreadable, input.name});
      continue;
    }
    ++filesRead;
    const Source source = describe(input.name);
    SysexContents found = readSysex(input.contents);
    for (Notice& notice : found.notices) {
      result.notices.push_back({notice.kind, std::move(notice.text), input.name});
    }
    for (const FoundSingle& single : found.singles) {
      const int patch = ++result.patchCount;
      if (patch > maxPatchCount) {
        throw ToolError("the inputs hold more than " + std::to_string(maxPatchCount) +
                        " singles, more than Vorquill can load; nothing was written");
      }
      const Bytes code = formatLocation(single.location);
      IndexEntry entry;
      entry.number = patch;
      entry.section = sectionBy == SectionBy::bank ? code.substr(0, kBankLetters) : source.stem;
      entry.name = single.record.substr(0, nameLength);
      entry.freeText = code + " " + source.shownName;
      lines.push_back(formatPatchLine(entry));
      result.image.data += single.record;

      const auto [found, isNew] = firstWithName.emplace(entry.name, FirstOfName{patch, source.shownName + " " + code});
      if (!isNew) {
        const FirstOfName& first = found->second;
        const std::string firstNo = std::to_string(first.patch);
        const bool same = result.image.data.compare(static_cast<std::size_t>(first.patch - 1) * recordSize, recordSize,
                                                    single.record) == 0;
        result.notices.push_back({Notice::Kind::warning,
                                  "patch " + std::to_string(patch) + " '" + glyphsAsUtf8(entry.name) + "' (" + code +
                                      ") has the same name as patch " + firstNo + " (" + glyphsAsUtf8(first.source) +
                                      "): both are kept, and Vorquill sends patch " + firstNo + "'s record for both" +
                                      (same ? " (the two records are the same)" : ""),
                                  input.name});
      }
    }
  }
  if (result.patchCount == 0) return result;
  const std::string files = filesRead == 1 ? "1 file" : std::to_string(filesRead) + " files";
  lines.insert(lines.begin(), {"Vorquill library: " + std::to_string(result.patchCount) + " K1 singles from " + files,
                               kHeadingNames, kHeadingRules});
  result.image.index = indexFileContents(lines);
  return result;
}

}  // namespace vorquill::tool
