#pragma once

#include <string>
#include <vector>

#include "common/bytes.h"
#include "librarian/content/library_edit.h"

namespace vorquill::tool {

// The changes of a library's commands, each on a library in memory. Patch
// numbers are its index line numbers, from 1. Each returns what it changed,
// a line each, and its notes; it throws ToolError, changing nothing, for a
// patch the library does not have.

struct ArrangeResult {
  std::vector<std::string> changed;  // "renamed patch 3 'Grand 1' to 'Concert'"
  std::vector<std::string> notes;    // worth knowing, changes nothing
};

// Why `name` cannot be a patch's name (1 to 10 printable ASCII
// characters), or "".
std::string nameProblem(const std::string& name);
// Why `text` cannot be a section (up to 6 printable ASCII characters), or "".
std::string sectionProblem(const std::string& text);

// The index line's name and the record's name bytes, padded with blanks to
// 10. A name another patch has is kept, with a note.
ArrangeResult renamePatch(EditableLibrary& library, int patch, const std::string& name);
// Line `from` becomes line `to`; those between move up or down by one.
ArrangeResult movePatch(EditableLibrary& library, int from, int to);
ArrangeResult swapPatches(EditableLibrary& library, int a, int b);
ArrangeResult removePatches(EditableLibrary& library, int first, int last);
// Puts `patches`, with index lines as build writes them, before line `at`
// (1 to one past the last patch). In a library whose lines are laid out as
// sample's or backup's, their lines are laid out so: the poly mode,
// sources and volume from the record after the name.
ArrangeResult insertPatches(EditableLibrary& library, std::vector<LibraryPatch> patches, int at);
// Appends the patches of `other`; `from` names it in what is said. A line
// keeps its text where the two libraries' lines are laid out alike, or
// where `library`'s are not laid out as build, sample or backup lay them
// out; otherwise it takes `library`'s layout, with `fromName` (the folder's
// name) as the file it came from where that is build's.
ArrangeResult appendLibrary(EditableLibrary& library, const EditableLibrary& other, const std::string& from,
                            const Bytes& fromName);

enum class SortKey {
  name,     // as the program's search compares them: case does not matter
  section,  // the section field
  volume,   // the K1's volume, quietest first
};
// Patches of an equal key keep their order.
ArrangeResult sortPatches(EditableLibrary& library, SortKey key);
// Sets the section field of lines `first` to `last`, padded to 6.
ArrangeResult setSection(EditableLibrary& library, int first, int last, const std::string& text);

// The patches of `image`, a library build made, as insertPatches takes
// them.
std::vector<LibraryPatch> patchesOf(const LibraryImage& image);

}  // namespace vorquill::tool
