/*
 * Rearranges and edits a library held in memory. A LibraryPatch keeps an index line together with
 * its record, so moving the pair keeps the two matched. The functions that take patch numbers or
 * texts check them before they change the library, so a ToolError leaves it as it was. Patch
 * numbers are positions counted from 1, one more than the vector index, and they shift when
 * patches are moved, added or removed. insertPatches and appendLibrary lay out the new lines first
 * and then share insertLines.
 */
#include "librarian/content/library_arrange.h"

#include <algorithm>
#include <iterator>
#include <unordered_map>
#include <utility>

#include "common/upper_case.h"
#include "k1/single_record.h"
#include "librarian/base/terminal_text.h"
#include "librarian/base/tool_error.h"
#include "librarian/content/library_build.h"
#include "patch_library/library.h"

namespace vorquill::tool {
namespace {

using namespace libraryFormat;

// Needs a line that reaches the name column, as substr throws beyond the end; a line that ends
// within the name gives a shorter result.
Bytes nameOf(const LibraryPatch& patch) { return patch.line.substr(nameColumn, nameLength); }
Bytes sectionOf(const LibraryPatch& patch) { return patch.line.substr(sectionColumn, sectionLength); }

std::string quoted(const Bytes& text) { return "'" + glyphsAsUtf8(text) + "'"; }

// Reads the patch that has this number now, so the callers take the label before a change when
// they mean the old state and after it when they mean the new. The number must have been checked
// already.
std::string label(const EditableLibrary& library, int patch) {
  return "patch " + std::to_string(patch) + " " + quoted(nameOf(library.patches[static_cast<std::size_t>(patch - 1)]));
}

std::string patchCount(std::size_t count) { return std::to_string(count) + (count == 1 ? " patch" : " patches"); }

void refuseNoPatch(const EditableLibrary& library, int patch) {
  const std::size_t count = library.patches.size();
  // The test for numbers below 1 is needed for 0, which would pass the second test and then be
  // used as index -1. In an empty library every number is refused.
  if (patch < 1 || static_cast<std::size_t>(patch) > count) {
    throw ToolError("there is no patch " + std::to_string(patch) + ": the library has " + patchCount(count) +
                    "; nothing was changed");
  }
}

void refuseNoRange(const EditableLibrary& library, int first, int last) {
  if (last < first) {
    throw ToolError("patches " + std::to_string(first) + "-" + std::to_string(last) +
                    " name none: the first comes after the last; nothing was changed");
  }
  // With first not after last, checking the two ends covers all the patches between them.
  refuseNoPatch(library, first);
  refuseNoPatch(library, last);
}

std::string rangeText(int first, int last) {
  return first == last ? "patch " + std::to_string(first)
                       : "patches " + std::to_string(first) + "-" + std::to_string(last);
}

std::string printableProblem(const std::string& text, std::size_t longest, const char* what) {
  if (text.size() > longest) {
    return "a " + std::string(what) + " has at most " + std::to_string(longest) + " characters, '" +
           glyphsAsUtf8(text) + "' has " + std::to_string(text.size());
  }
  for (const char c : text) {
    // Bytes from 0x80 up are refused whether char is signed or not: they are negative and below
    // 0x20, or else above 0x7E. Empty text passes, which lets a section be blank; nameProblem
    // refuses a blank name itself.
    if (c < 0x20 || c > 0x7E) {
      return "a " + std::string(what) + " holds printable ASCII characters only (letters, digits, blanks and " +
             "punctuation)";
    }
  }
  return "";
}

Bytes padded(Bytes text, std::size_t width) {
  // Also cuts text that is longer than `width`, so the result has that width in either case.
  text.resize(width, ' ');
  return text;
}

// A merge of thousands of patches says so many at most.
constexpr std::size_t kCopiesNoted = 10;

// A note for each of the `count` patches from `first` on whose record
// another patch has in all its bytes: a copy spoils nothing, but is
// seldom wanted.
void noteCopies(const EditableLibrary& library, int first, int count, std::vector<std::string>& notes) {
  std::unordered_map<Bytes, std::vector<int>> withRecord;
  for (std::size_t i = 0; i < library.patches.size(); ++i) {
    // Numbers are added in rising order, so the search below finds the lowest one that fits.
    withRecord[library.patches[i].record].push_back(static_cast<int>(i) + 1);
  }
  const auto added = [&](int patch) { return patch >= first && patch < first + count; };
  std::size_t copies = 0;
  for (int patch = first; patch < first + count; ++patch) {
    // Of two copies added together, the second is the copy.
    const std::vector<int>& same = withRecord[library.patches[static_cast<std::size_t>(patch - 1)].record];
    // Say 5 and 6 were added and are the same: 5 gets no note, as 6 is a later addition, and 6 is
    // noted as a copy of 5. If 9 was there already with the same record, 5 is noted as a copy of
    // 9.
    const auto other = std::find_if(same.begin(), same.end(),
                                    [&](int each) { return each != patch && (each < patch || !added(each)); });
    if (other == same.end()) continue;
    // Counting goes on after the notes stop: 13 copies give 10 notes and then "3 more patches like
    // the above".
    if (++copies > kCopiesNoted) continue;
    notes.push_back(label(library, patch) + " is the same in all " + std::to_string(recordSize) + " bytes as " +
                    label(library, *other));
  }
  if (copies > kCopiesNoted) notes.push_back(std::to_string(copies - kCopiesNoted) + " more patches like the above");
}

// A line without the blanks that pad it to its index's width, which the
// library it goes into pads to its own.
LibraryPatch unpadded(LibraryPatch patch) {
  // The name field keeps its trailing blanks, as the columns count on its width. For a line of
  // blanks find_last_not_of gives npos, and adding 1 wraps it to 0, so the name's end is used. The
  // min below keeps erase within a line that is shorter than that.
  const std::size_t end =
      std::max(patch.line.find_last_not_of(' ') + 1, static_cast<std::size_t>(nameColumn + nameLength));
  patch.line.erase(std::min(end, patch.line.size()));
  return patch;
}

Bytes headingOf(const EditableLibrary& library) {
  // The column heading is the second header line. Without one the result is empty; trailing blanks
  // are dropped so that padding does not make two equal headings differ.
  if (library.headerLines.size() < 2) return "";
  Bytes heading = library.headerLines[1];
  heading.erase(heading.find_last_not_of(' ') + 1);
  return heading;
}

constexpr std::size_t kLocationWidth = 3;  // "IA1"

// `patch`, from a library whose heading is `fromHeading`, with the columns
// after its name laid out as `library`'s where that is sample's or
// backup's (Mode, Sources and Volume from the record) or build's (the
// location, where both headings have one there, and `fromName` as the
// file). A line under the same heading, or going into a library the tool
// did not lay out, keeps its text.
LibraryPatch inLayoutOf(const EditableLibrary& library, const Bytes& fromHeading, LibraryPatch patch,
                        const Bytes& fromName) {
  const Bytes heading = headingOf(library);
  if (heading == fromHeading) return patch;
  const std::size_t nameEnd = nameColumn + nameLength;
  // Padded so that the columns after the name start in the right place even when the line ends
  // before the name does.
  const Bytes start = padded(patch.line.substr(0, nameEnd), nameEnd);
  // Has a value only where the library's heading is one with summary columns. They are worked out
  // from the record, so the old text after the name is dropped.
  if (const auto summary = summaryColumns(heading, patch.record)) {
    patch.line = padded(start, summaryColumnsAt(heading)) + *summary;
  } else if (heading == kBuildHeadingNames) {
    const std::size_t location = heading.find("Loc");
    // The old text is read as a location only if "Loc" stands in the same column of both headings
    // and the line is long enough. Otherwise three blanks take its place, which keeps `fromName`
    // in its column.
    const bool sameLocation = fromHeading.find("Loc") == location && patch.line.size() >= location + kLocationWidth;
    const Bytes code = sameLocation ? patch.line.substr(location, kLocationWidth) : Bytes(kLocationWidth, ' ');
    IndexEntry entry;
    entry.section = patch.line.substr(sectionColumn, sectionLength);
    entry.name = patch.line.substr(nameColumn, nameLength);
    entry.freeText = code + " " + fromName;
    patch.line = formatPatchLine(entry);
  }
  return unpadded(std::move(patch));
}

// Puts the lines as they are before line `at`.
ArrangeResult insertLines(EditableLibrary& library, std::vector<LibraryPatch> patches, int at) {
  const std::size_t count = library.patches.size();
  // One past the last patch is allowed and means the end: a library of 3 patches takes 1 to 4.
  if (at < 1 || static_cast<std::size_t>(at) > count + 1) {
    throw ToolError("--at " + std::to_string(at) + " is no place in a library of " + patchCount(count) + ": 1 to " +
                    std::to_string(count + 1) + "; nothing was changed");
  }
  // Tested before the insert, so that a refusal leaves the library whole.
  if (count + patches.size() > static_cast<std::size_t>(maxPatchCount)) {
    throw ToolError("the library would have " + std::to_string(count + patches.size()) + " patches, more than the " +
                    std::to_string(maxPatchCount) + " Vorquill can load; nothing was changed");
  }
  ArrangeResult result;
  const std::size_t added = patches.size();
  library.patches.insert(library.patches.begin() + (at - 1), std::make_move_iterator(patches.begin()),
                         std::make_move_iterator(patches.end()));
  for (std::size_t i = 0; i < added; ++i) {
    // Labels and the copy search go by patch number, so both have to come after the insert, when
    // the new patches have their places.
    result.changed.push_back("added " + label(library, at + static_cast<int>(i)));
  }
  noteCopies(library, at, static_cast<int>(added), result.notes);
  return result;
}

int volumeOf(const LibraryPatch& patch) { return summarizeSingle(patch.record).volume; }

}  // namespace

std::string nameProblem(const std::string& name) {
  // Also catches an empty name, in which nothing but blanks is found either.
  if (name.find_first_not_of(' ') == std::string::npos) return "a patch's name needs a character other than blanks";
  return printableProblem(name, nameLength, "patch's name");
}

std::string sectionProblem(const std::string& text) { return printableProblem(text, sectionLength, "section"); }

ArrangeResult renamePatch(EditableLibrary& library, int patch, const std::string& name) {
  refuseNoPatch(library, patch);
  if (const std::string problem = nameProblem(name); !problem.empty())
    throw ToolError(problem + "; nothing was changed");
  ArrangeResult result;
  // Padded to the full field, so the replacements below keep the length of both line and record;
  // nameProblem has already refused a longer name.
  const Bytes newName = padded(name, nameLength);
  const std::string before = label(library, patch);
  LibraryPatch& changed = library.patches[static_cast<std::size_t>(patch - 1)];
  // The name is stored twice, in the index line and in the first bytes of the record. Both must
  // change together, or the index would show another name than the record holds.
  changed.line.replace(nameColumn, nameLength, newName);
  changed.record.replace(0, nameLength, newName);
  result.changed.push_back("renamed " + before + " to " + quoted(newName));
  std::vector<int> others;
  for (std::size_t i = 0; i < library.patches.size(); ++i) {
    // Both sides are compared at full width, and case counts. A name used twice is allowed and
    // only noted.
    if (static_cast<int>(i) + 1 != patch && nameOf(library.patches[i]) == newName)
      others.push_back(static_cast<int>(i) + 1);
  }
  if (!others.empty()) {
    std::string list;
    for (std::size_t i = 0; i < others.size(); ++i) list += (i == 0 ? "" : ", ") + std::to_string(others[i]);
    result.notes.push_back((others.size() == 1 ? "patch " : "patches ") + list + (others.size() == 1 ? " is" : " are") +
                           " named " + quoted(newName) + " too; each line still sends its own record");
  }
  return result;
}

ArrangeResult movePatch(EditableLibrary& library, int from, int to) {
  refuseNoPatch(library, from);
  refuseNoPatch(library, to);
  ArrangeResult result;
  const std::string what = label(library, from);
  auto& patches = library.patches;
  const auto at = [&](int n) { return patches.begin() + (n - 1); };
  // Rotating the stretch between the two places shifts the patches in between by one and keeps
  // their order. In A B C D E, moving 2 to 4 gives A C D B E, and moving 4 to 2 gives A D B C E.
  // With equal numbers the second rotate changes nothing.
  if (from < to) {
    std::rotate(at(from), at(from) + 1, at(to) + 1);
  } else {
    std::rotate(at(to), at(from), at(from) + 1);
  }
  result.changed.push_back(from == to ? what + " stays where it is" : "moved " + what + " to " + std::to_string(to));
  return result;
}

ArrangeResult swapPatches(EditableLibrary& library, int a, int b) {
  refuseNoPatch(library, a);
  refuseNoPatch(library, b);
  ArrangeResult result;
  // Both labels are taken before the swap, so they show the numbers the patches had.
  const std::string first = label(library, a);
  const std::string second = label(library, b);
  std::swap(library.patches[static_cast<std::size_t>(a - 1)], library.patches[static_cast<std::size_t>(b - 1)]);
  result.changed.push_back(a == b ? first + " stays where it is" : "swapped " + first + " and " + second);
  return result;
}

ArrangeResult removePatches(EditableLibrary& library, int first, int last) {
  refuseNoRange(library, first, last);
  ArrangeResult result;
  // Listed before the erase, under the numbers the patches have until then.
  for (int patch = first; patch <= last; ++patch) result.changed.push_back("removed " + label(library, patch));
  // The end of the range is exclusive, so begin() + last is right for a count from 1: removing 2-4
  // erases the indexes 1 to 3.
  library.patches.erase(library.patches.begin() + (first - 1), library.patches.begin() + last);
  return result;
}

ArrangeResult insertPatches(EditableLibrary& library, std::vector<LibraryPatch> patches, int at) {
  // The patches are taken to be laid out under build's heading, so going into a library with that
  // heading they keep their text. There is no source file to name, hence the empty `fromName`.
  for (LibraryPatch& patch : patches) patch = inLayoutOf(library, kBuildHeadingNames, std::move(patch), "");
  return insertLines(library, std::move(patches), at);
}

ArrangeResult appendLibrary(EditableLibrary& library, const EditableLibrary& other, const std::string& from,
                            const Bytes& fromName) {
  // Taken before the insert, as the number the first new patch will get.
  const std::size_t first = library.patches.size() + 1;
  std::vector<LibraryPatch> patches;
  for (const LibraryPatch& patch : other.patches) {
    patches.push_back(inLayoutOf(library, headingOf(other), unpadded(patch), fromName));
  }
  ArrangeResult result = insertLines(library, std::move(patches), static_cast<int>(first));
  // One summary replaces the line per patch that insertLines made, while its notes about copies
  // stay. Adding 40 patches to 100 reads "as patches 101-140".
  result.changed = {"added " + patchCount(other.patches.size()) + " from " + from +
                    (other.patches.empty()
                         ? ""
                         : " as " + rangeText(static_cast<int>(first), static_cast<int>(library.patches.size())))};
  return result;
}

ArrangeResult sortPatches(EditableLibrary& library, SortKey key) {
  std::vector<LibraryPatch>& patches = library.patches;
  // The old order is kept to count afterwards what moved.
  const std::vector<LibraryPatch> before = patches;
  switch (key) {
    case SortKey::name:
      // The sorts are stable, so patches with equal keys keep their order. Names are compared in
      // upper case, which puts "bass" and "BASS" together; sections are compared byte by byte, so
      // there case matters.
      std::stable_sort(patches.begin(), patches.end(), [](const LibraryPatch& a, const LibraryPatch& b) {
        return upperCase(nameOf(a)) < upperCase(nameOf(b));
      });
      break;
    case SortKey::section:
      std::stable_sort(patches.begin(), patches.end(),
                       [](const LibraryPatch& a, const LibraryPatch& b) { return sectionOf(a) < sectionOf(b); });
      break;
    case SortKey::volume:
      std::stable_sort(patches.begin(), patches.end(),
                       [](const LibraryPatch& a, const LibraryPatch& b) { return volumeOf(a) < volumeOf(b); });
      break;
  }
  std::size_t moved = 0;
  // Compares the line at each place with the one that stood there before: B A C sorted to A B C
  // counts 2.
  for (std::size_t i = 0; i < patches.size(); ++i) moved += patches[i].line != before[i].line ? 1 : 0;
  const char* by = key == SortKey::name ? "name" : key == SortKey::section ? "section" : "volume";
  ArrangeResult result;
  result.changed.push_back("sorted " + patchCount(patches.size()) + " by " + by + "; " +
                           (moved == 0
                                ? "they were in that order already"
                                : std::to_string(moved) + (moved == 1 ? " line" : " lines") + " changed places"));
  return result;
}

ArrangeResult setSection(EditableLibrary& library, int first, int last, const std::string& text) {
  refuseNoRange(library, first, last);
  if (const std::string problem = sectionProblem(text); !problem.empty()) {
    throw ToolError(problem + "; nothing was changed");
  }
  // An empty text becomes a field of blanks, which clears the section; the fixed width keeps the
  // columns after it in place.
  const Bytes section = padded(text, sectionLength);
  for (int patch = first; patch <= last; ++patch) {
    library.patches[static_cast<std::size_t>(patch - 1)].line.replace(sectionColumn, sectionLength, section);
  }
  ArrangeResult result;
  result.changed.push_back("set the section of " + rangeText(first, last) + " to " + quoted(section));
  return result;
}

std::vector<LibraryPatch> patchesOf(const LibraryImage& image) {
  std::vector<LibraryPatch> patches;
  // Padding is taken off because these lines are meant for another library, which pads them to its
  // own width.
  for (LibraryPatch& patch : editableLibrary(image, "").patches) patches.push_back(unpadded(std::move(patch)));
  return patches;
}

}  // namespace vorquill::tool
