#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "librarian/content/library_image.h"

namespace vorquill::tool {

// One patch of a library: its index line and the record that line sends.
struct LibraryPatch {
  Bytes line;    // the index line's text, without its CR LF
  Bytes record;  // 87 bytes
};

// A library as the commands that change it see it: what the index holds
// before and after its patch lines, and each patch as its line and record,
// in the index's order.
struct EditableLibrary {
  std::vector<Bytes> headerLines;  // the title and the two headings
  std::vector<LibraryPatch> patches;
  std::vector<Bytes> extraLines;  // lines past the last patch, which nothing reads
  std::size_t lineWidth = 0;      // the index's text width, CR LF not counted
};

// Where a line under `heading` holds the columns sample and backup write
// after the name (the poly mode, the number of sources, the volume), or
// npos where the heading has them not.
std::size_t summaryColumnsAt(const Bytes& heading);
// The text of those columns for `record`, from the mode to the volume's
// end, as sample and backup write it; nothing where `heading` has them not.
std::optional<Bytes> summaryColumns(const Bytes& heading, const Bytes& record);

// The library of `image`, each line with the record it sends. Throws
// ToolError with check's first problem, and `directoryPrefix` ("lib: " or
// "") before it, when check would find any.
EditableLibrary editableLibrary(const LibraryImage& image, const std::string& directoryPrefix);

// The files of `library`: the records in the order of the lines, so that
// every line still sends its own record; a title in the tool's own words
// with its count of singles the number of patches (titleWithCount); the lines padded to the index's
// width (or the widest line, when one is wider), and each number column
// that holds a patch number set to the line's number. Throws ToolError for
// a line longer than an index line can be.
LibraryImage libraryImageOf(const EditableLibrary& library);

}  // namespace vorquill::tool
