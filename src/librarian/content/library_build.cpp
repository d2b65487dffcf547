#include "librarian/content/library_build.h"

#include <filesystem>
#include <utility>

#include "k1/location.h"
#include "librarian/base/terminal_text.h"
#include "librarian/base/tool_error.h"
#include "librarian/content/library_image.h"
#include "librarian/import/sysex_input.h"
#include "patch_library/library.h"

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
  const std::filesystem::path path = std::filesystem::u8path(name);
  return {fileNameAsCp437(path.filename().u8string()), fileNameAsCp437(path.stem().u8string())};
}

std::string quotedName(const Bytes& record) { return "'" + glyphsAsUtf8(record.substr(0, nameLength)) + "'"; }

}  // namespace

LibraryBuilder::LibraryBuilder(BuildOptions options) : options_(std::move(options)) {}

std::vector<Notice> LibraryBuilder::add(const InputFile& input) {
  std::vector<Notice> lines;
  if (!input.unreadable.empty()) {
    ++problemCount_;
    lines.push_back({Notice::Kind::problem, input.unreadable, input.name});
    return lines;
  }
  ++filesRead_;
  const Source source = describe(input.name);
  SysexContents found = readSysex(input.contents, ImportRules{options_.acceptBadChecksums});
  NoticeList& notices = found.notices;
  for (const FoundSingle& single : found.singles) {
    const Bytes code = formatLocation(single.location);
    const Bytes here = source.shownName + " " + code;
    const auto withRecord = firstWithRecord_.emplace(single.record, Earlier{patchCount_ + 1, here});
    const Earlier& same = withRecord.first->second;
    const bool isNew = withRecord.second;
    if (!isNew && options_.skipDuplicates) {
      notices.addWith(Notice::Kind::note, [&] {
        return recordOrigin(single) + " (" + code + ") " + quotedName(single.record) + ": same as patch " +
               std::to_string(same.patch) + " " + quotedName(single.record) + " (" + glyphsAsUtf8(same.source) +
               "); left out (--skip-duplicates)";
      });
      continue;
    }
    const int patch = ++patchCount_;
    if (patch > maxPatchCount) {
      throw ToolError("the inputs hold more than " + std::to_string(maxPatchCount) +
                      " singles, more than Vorquill can load; nothing was written");
    }
    IndexEntry entry;
    entry.number = patch;
    entry.section = options_.sectionBy == SectionBy::bank   ? code.substr(0, kBankLetters)
                    : options_.sectionBy == SectionBy::none ? options_.librarySection
                                                            : source.stem;
    entry.name = single.record.substr(0, nameLength);
    entry.freeText = code + " " + source.shownName;
    lines_.push_back(formatPatchLine(entry));
    data_ += single.record;

    if (!isNew) {
      notices.addWith(Notice::Kind::note, [&] {
        return "patch " + std::to_string(patch) + " " + quotedName(single.record) + " (" + code + "): same as patch " +
               std::to_string(same.patch) + " " + quotedName(single.record) + " (" + glyphsAsUtf8(same.source) +
               ") in all 87 bytes";
      });
    }
  }
  problemCount_ += notices.count(Notice::Kind::problem);
  for (Notice& notice : notices.lines()) lines.push_back({notice.kind, std::move(notice.text), input.name});
  return lines;
}

LibraryImage LibraryBuilder::image() const {
  LibraryImage image;
  if (patchCount_ == 0) return image;
  const std::string files = filesRead_ == 1 ? "1 file" : std::to_string(filesRead_) + " files";
  std::vector<Bytes> lines;
  lines.reserve(lines_.size() + headerLineCount);
  lines.push_back("Vorquill library: " + std::to_string(patchCount_) + " K1 singles from " + files);
  lines.push_back(kHeadingNames);
  lines.push_back(kHeadingRules);
  lines.insert(lines.end(), lines_.begin(), lines_.end());
  image.data = data_;
  image.index = indexFileContents(lines);
  return image;
}

BuildResult buildLibrary(const std::vector<InputFile>& inputs, const BuildOptions& options) {
  LibraryBuilder builder(options);
  BuildResult result;
  for (const InputFile& input : inputs) {
    for (Notice& notice : builder.add(input)) result.notices.push_back(std::move(notice));
  }
  result.image = builder.image();
  result.patchCount = builder.patchCount();
  result.problemCount = builder.problemCount();
  return result;
}

}  // namespace vorquill::tool
