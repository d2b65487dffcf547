/*
 * Edits a library by giving writeFolderFiles two entries whose contents are computed on demand.
 * The data file's callback reads both old files, runs the change and leaves the new index in
 * newIndex, which the index file's callback then hands over. The data entry must therefore come
 * first in the list.
 */
#include "librarian/files/library_edit.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "common/escaped_text.h"
#include "librarian/base/tool_error.h"
#include "librarian/files/library_writer.h"
#include "patch_library/library.h"

namespace vorquill::tool {

void editLibrary(const std::string& directory, const LibraryChange& change, DurableFiles& disk) {
  using namespace libraryFormat;
  const std::string given = directory.empty() ? "." : directory;
  const std::string prefix = given == "." ? "" : escapedPath(given) + ": ";
  std::error_code error;
  if (!std::filesystem::is_directory(std::filesystem::u8path(given), error)) {
    throw ToolError(escapedPath(given) + ": no such folder; nothing was changed");
  }
  // Both files are made of what the first one's `make` reads under the
  // lock; the second is given what that made.
  std::optional<Bytes> newIndex;
  FolderFile data{dataFileName, {}, {dataFileName, indexFileName}, [&](const FolderFile::Found& found) {
                    // Both files must be there before they are dereferenced below; `i` follows the
                    // order of names in the entry, 0 for the data and 1 for the index.
                    for (std::size_t i = 0; i < found.size(); ++i) {
                      if (!found[i]) {
                        throw ToolError(prefix + (i == 0 ? dataFileName : indexFileName) +
                                        " -- missing file.; nothing was changed");
                      }
                    }
                    // If loading or the change throws, newIndex is still unset and no contents are
                    // returned.
                    const LibraryImage image = libraryImageOf(change(editableLibrary({*found[0], *found[1]}, prefix)));
                    newIndex = image.index;
                    return std::optional<Bytes>(image.data);
                  }};
  FolderFile index{indexFileName, {}, {}, [&](const FolderFile::Found&) { return newIndex; }};
  writeFolderFiles(given, {std::move(data), std::move(index)}, true, "the library", disk);
}

}  // namespace vorquill::tool
