/*
 * Turns a library's two files into a list of patches that can be changed, and turns such a list
 * back into two files. editableLibrary runs the library check on the bytes in memory and then
 * pairs each index line with the record it sends. libraryImageOf writes records and lines out in
 * one pass over the list, so both files keep the same order. The summary functions find the mode,
 * sources and volume by where the headings stand in a heading line, so that stretch of a patch
 * line can be compared or replaced.
 */
#include "librarian/content/library_edit.h"

#include <algorithm>
#include <map>
#include <memory>

#include "common/errors.h"
#include "k1/single_record.h"
#include "librarian/base/tool_error.h"
#include "librarian/content/library_check.h"
#include "librarian/content/library_list.h"
#include "patch_library/library.h"

namespace vorquill::tool {
namespace {

using namespace libraryFormat;

// The two files of an image, for the library's own reader and check.
class ImageFiles final : public FileSystem {
 public:
  // The map takes its own copies of both files, and each File refers to the bytes in that map, so
  // an ImageFiles must outlive the files opened from it.
  explicit ImageFiles(const LibraryImage& image) : files_{{dataFileName, image.data}, {indexFileName, image.index}} {}

  bool isPresent(const std::string& name) override { return files_.count(name) > 0; }
  std::unique_ptr<LibraryFile> open(const std::string& name) override {
    if (files_.count(name) == 0) throw ProgramError("cannot open " + name);
    return std::make_unique<File>(files_.at(name));
  }

 private:
  class File final : public LibraryFile {
   public:
    explicit File(const Bytes& bytes) : bytes_(bytes) {}
    std::int64_t length() override { return static_cast<std::int64_t>(bytes_.size()); }
    std::size_t read(std::int64_t position, char* buffer, std::size_t count) override {
      // A position at or past the end reads as nothing; without this test copy would throw for a
      // position beyond the size. Near the end copy itself shortens the count to what is left.
      if (position < 0 || static_cast<std::size_t>(position) >= bytes_.size()) return 0;
      return bytes_.copy(buffer, count, static_cast<std::size_t>(position));
    }

   private:
    const Bytes& bytes_;
  };

  std::map<std::string, Bytes> files_;
};

constexpr std::size_t kNumberWidth = 5;

// Whether the line's number column holds a number, as build writes it:
// blanks, digits to its end, and a blank after it.
bool holdsNumber(const Bytes& line) {
  if (line.size() <= kNumberWidth || line[kNumberWidth] != ' ') return false;
  const Bytes column = line.substr(0, kNumberWidth);
  const std::size_t digits = column.find_first_not_of(' ');
  return digits != Bytes::npos && column.find_first_not_of("0123456789", digits) == Bytes::npos;
}

// The headings of those columns: the poly mode under "Mode", the number of
// sources under its fourth letter, the volume (volumeColumn) from its
// second letter on.
const char* const kSummaryHeadings = " Mode  Sources  Volume";
constexpr std::size_t kModeWidth = 5;
constexpr std::size_t kSourcesAt = 3;
constexpr std::size_t kVolumeAt = 1;
constexpr std::size_t kVolumeWidth = 4;

}  // namespace

std::size_t summaryColumnsAt(const Bytes& heading) {
  const std::size_t at = heading.find(kSummaryHeadings);
  // The match starts with a blank, so one is added to reach the M of Mode.
  return at == Bytes::npos ? at : at + 1;
}

std::optional<Bytes> summaryColumns(const Bytes& heading, const Bytes& record) {
  const std::size_t mode = summaryColumnsAt(heading);
  if (mode == Bytes::npos) return std::nullopt;
  const std::size_t volume = heading.find("Volume", mode) + kVolumeAt;
  const SingleSummary summary = summarizeSingle(record);
  // Offsets count from the mode: with these headings Sources stands at 6 and Volume at 13, so the
  // digit goes to 9, the volume to 14-17, and the text is 18 long.
  Bytes text(volume + kVolumeWidth - mode, ' ');
  const Bytes modeName = polyModeName(summary.polyMode);
  text.replace(0, std::min(modeName.size(), kModeWidth), modeName.substr(0, kModeWidth));
  text[heading.find("Sources", mode) + kSourcesAt - mode] = static_cast<char>('0' + summary.sources);
  text.replace(volume - mode, kVolumeWidth, volumeColumn(summary.volume));
  return text;
}

EditableLibrary editableLibrary(const LibraryImage& image, const std::string& directoryPrefix) {
  ImageFiles files(image);
  const CheckReport report = checkLibrary(files);
  if (report.problemCount > 0) {
    const auto problem = std::find_if(report.lines.begin(), report.lines.end(),
                                      [](const Notice& line) { return line.kind == Notice::Kind::problem; });
    const std::string first = problem == report.lines.end() ? "" : ": " + problem->text;
    throw ToolError(directoryPrefix + "check finds " +
                    (report.problemCount == 1 ? "a problem" : std::to_string(report.problemCount) + " problems") +
                    " in the library" + first + "; nothing was changed");
  }
  const Library library = loadLibrary(files);
  const auto length = static_cast<std::size_t>(library.lineLength);
  // The line length counts CR LF, hence the 2. setInLibrary later cuts the name out at nameColumn
  // and relies on every line reaching that far.
  if (length < static_cast<std::size_t>(nameColumn + nameLength) + 2) {
    throw ToolError(directoryPrefix + indexFileName + ": its lines of " + std::to_string(length - 2) +
                    " characters are too short to hold a name at column " + std::to_string(nameColumn + 1) +
                    "; nothing was changed");
  }
  EditableLibrary editable;
  editable.lineWidth = length - 2;
  const std::size_t lines = image.index.size() / length;
  const auto lineText = [&](std::size_t line) { return image.index.substr(line * length, length - 2); };
  for (std::size_t line = 0; line < static_cast<std::size_t>(headerLineCount); ++line) {
    editable.headerLines.push_back(lineText(line));
  }
  // sent[k - 1] is the record number for patch k. The record itself is copied, so two lines that
  // send the same record end up with one each.
  const std::vector<int> sent = recordsOfPatches(library, 1, library.patchCount);
  for (int k = 1; k <= library.patchCount; ++k) {
    editable.patches.push_back({lineText(static_cast<std::size_t>(headerLineCount + k - 1)),
                                library.readDataRecord(sent[static_cast<std::size_t>(k - 1)])});
  }
  for (std::size_t line = static_cast<std::size_t>(headerLineCount + library.patchCount); line < lines; ++line) {
    editable.extraLines.push_back(lineText(line));
  }
  return editable;
}

LibraryImage libraryImageOf(const EditableLibrary& library) {
  std::vector<Bytes> lines = library.headerLines;
  if (!lines.empty()) lines.front() = titleWithCount(lines.front(), library.patches.size());
  Bytes data;
  data.reserve(library.patches.size() * static_cast<std::size_t>(recordSize));
  int number = 0;
  for (const LibraryPatch& patch : library.patches) {
    Bytes line = patch.line;
    ++number;
    if (holdsNumber(line)) {
      Bytes text = std::to_string(number);
      // Right-aligned in the column: patch 12 becomes three blanks and 12. The blank that
      // holdsNumber found after the column stays.
      line.replace(0, kNumberWidth, Bytes(kNumberWidth - std::min(kNumberWidth, text.size()), ' ') + text);
    }
    lines.push_back(std::move(line));
    data += patch.record;
  }
  lines.insert(lines.end(), library.extraLines.begin(), library.extraLines.end());
  // indexFileContents pads to the widest line, so widening the title alone is enough to keep the
  // whole index from becoming narrower than it was.
  if (!lines.empty() && lines.front().size() < library.lineWidth) lines.front().resize(library.lineWidth, ' ');
  return {data, indexFileContents(lines)};
}

}  // namespace vorquill::tool
