#pragma once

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

// The library of `image`, each line with the record it sends. Throws
// ToolError with check's first problem, and `directoryPrefix` ("lib: " or
// "") before it, when check would find any.
EditableLibrary editableLibrary(const LibraryImage& image, const std::string& directoryPrefix);

// The files of `library`: the records in the order of the lines, so that
// every line still sends its own record; the lines padded to the index's
// width (or the widest line, when one is wider), and each number column
// that holds a patch number set to the line's number. Throws ToolError for
// a line longer than an index line can be.
LibraryImage libraryImageOf(const EditableLibrary& library);

}  // namespace vorquill::tool
