/*
 * Collects the singles of K1 dump files into one library image in memory. add() decodes a file and
 * appends each record it takes to data_ and that record's index line to lines_, which keeps the
 * two in step. A section taken from a file's name can clash with that of a file added later, so
 * add() only remembers which file each line came from. planSections() settles the clashes from the
 * files known when it is called, and image() then writes the settled sections over those in the
 * lines. sectionNotes() reports the same plan, so both belong after the last add(), the order
 * buildLibrary() keeps.
 */
#include "librarian/content/library_build.h"

#include <algorithm>
#include <filesystem>
#include <unordered_set>
#include <utility>

#include "k1/location.h"
#include "librarian/base/terminal_text.h"
#include "librarian/base/tool_error.h"
#include "librarian/content/library_image.h"
#include "librarian/import/sysex_input.h"
#include "patch_library/library.h"

namespace vorquill::tool {

const char* const kBuildHeadingNames = "   No Sect.  Name       Loc From";

namespace {

using namespace libraryFormat;

constexpr std::size_t kBankLetters = 2;  // "IA" of "IA1"

// The dashes mark the column widths under kBuildHeadingNames: 5 for the number, 6 for the section,
// 10 for the name, 3 for the location, then the file's name. A change to one heading line needs
// the same change in the other.
const char* const kHeadingRules = "----- ------ ---------- --- ----------------";

struct Source {
  Bytes shownName;  // the file's name without its folder, for the index
  Bytes stem;       // that without the extension
};

// Standard input has no path to take apart, so its shown text serves as both name and stem. Only
// the last extension goes: "a/strings.1.syx" has the stem "strings.1".
Source describe(const std::string& name) {
  if (name == kStandardInputName) return {kStandardInputShown, kStandardInputShown};
  const std::filesystem::path path = std::filesystem::u8path(name);
  return {fileNameAsCp437(path.filename().u8string()), fileNameAsCp437(path.stem().u8string())};
}

std::string quotedName(const Bytes& record) { return "'" + glyphsAsUtf8(record.substr(0, nameLength)) + "'"; }

// Of the part of a name after what the names of its group share, this much
// makes its section, behind the start of what they share; more when that
// is not enough, up to all but one character of the section.
constexpr std::size_t kOwnPart = 3;

// Cuts or pads to the exact field width: "strings-1" becomes "string", and "pad" gets three
// blanks. Sections are compared in this form, and image() relies on the fixed width.
Bytes asSection(Bytes text) {
  text.resize(sectionLength, ' ');
  return text;
}

// For text that is all blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so everything
// is erased.
Bytes withoutPadding(Bytes text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// Needs at least one text, because it starts from the first and shortens it against each of the
// others. The mismatch call takes both ends, so a text shorter than what is shared so far is not
// read past its end.
Bytes sharedStart(const std::vector<Bytes>& texts) {
  Bytes shared = texts.front();
  for (const Bytes& text : texts) {
    const auto differ = std::mismatch(shared.begin(), shared.end(), text.begin(), text.end());
    shared.erase(differ.first, shared.end());
  }
  return shared;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// What the names share, less a number cut in two: "strings-1" of
// "strings-1" and "strings-12" shares "strings-".
Bytes sharedPart(const std::vector<Bytes>& stems) {
  Bytes shared = sharedStart(stems);
  // A digit right after the shared part means that a number was cut there, and its leading digits
  // go back to each file's own part. "take1a" and "take1b" go on with letters, so they keep
  // "take1" as shared.
  const bool numberGoesOn = std::any_of(stems.begin(), stems.end(), [&](const Bytes& stem) {
    return stem.size() > shared.size() && isDigit(stem[shared.size()]);
  });
  if (numberGoesOn) {
    while (!shared.empty() && isDigit(shared.back())) shared.pop_back();
  }
  return shared;
}

// Sections of their own for the files of one cut, none of them `taken`:
// the start of what their names share and the part after it ("stri12"),
// else the cut and a number after a tilde ("pian~2"), as DOS shortens a
// long name.
std::vector<Bytes> sectionsApart(const std::vector<Bytes>& stems, const Bytes& cut,
                                 const std::unordered_set<Bytes>& taken) {
  const Bytes shared = sharedPart(stems);
  std::vector<Bytes> sections;
  // Tries own parts of up to 3, 4 and then 5 characters, starting the whole group afresh each
  // time. For "strings-1" and "strings-12" the shared part is "strings-", and the first round
  // already gives "strin1" and "stri12".
  for (std::size_t ownLength = kOwnPart; ownLength < sectionLength; ++ownLength) {
    sections.clear();
    std::unordered_set<Bytes> made;
    for (const Bytes& stem : stems) {
      const Bytes own = stem.substr(shared.size(), ownLength);
      const Bytes section = asSection(shared.substr(0, sectionLength - own.size()) + own);
      // Leaving early keeps `sections` shorter than `stems`, which is how the test after the loop
      // tells a failed round from one where every file got a section.
      if (taken.count(section) != 0 || !made.insert(section).second) break;
      sections.push_back(section);
    }
    if (sections.size() == stems.size()) return sections;
  }
  sections.clear();
  int number = 0;
  for (std::size_t i = 0; i < stems.size(); ++i) {
    Bytes section;
    // The number goes on rising from file to file, so two files of the group cannot get the same
    // mark; the loop only has to pass over sections in `taken`. Two files named "piano" share
    // everything, fail all three rounds above and end here as "pian~1" and "pian~2".
    do {
      const Bytes mark = "~" + std::to_string(++number);
      section = asSection(cut.substr(0, sectionLength - mark.size()) + mark);
    } while (taken.count(section) != 0);
    sections.push_back(section);
  }
  return sections;
}

}  // namespace

LibraryBuilder::LibraryBuilder(BuildOptions options) : options_(std::move(options)) {}

std::vector<Notice> LibraryBuilder::add(const InputFile& input) {
  std::vector<Notice> lines;
  const std::string shownName = shownInputName(input.name);
  // An unreadable file counts as a problem but not in filesRead_, so the title line's number of
  // files leaves it out.
  if (!input.unreadable.empty()) {
    ++problemCount_;
    lines.push_back({Notice::Kind::problem, input.unreadable, shownName});
    return lines;
  }
  ++filesRead_;
  const Source source = describe(input.name);
  SysexContents found = readSysex(input.contents, ImportRules{options_.acceptBadChecksums});
  NoticeList& notices = found.notices;
  for (const FoundSingle& single : found.singles) {
    const Bytes code = formatLocation(single.location);
    const Bytes here = source.shownName + " " + code;
    // emplace keeps the entry of the first patch with this record. patchCount_ + 1 is the right
    // number for a new entry, because only a record seen before can be left out below.
    const auto withRecord = firstWithRecord_.emplace(single.record, Earlier{patchCount_ + 1, here});
    const Earlier& same = withRecord.first->second;
    const bool isNew = withRecord.second;
    if (!isNew && options_.skipDuplicates) {
      notices.addWith(Notice::Kind::note, [&] {
        return recordOrigin(single) + " (" + code + ") " + quotedName(single.record) + ": same as patch " +
               std::to_string(same.patch) + " " + quotedName(single.record) + " (" + glyphsAsUtf8(same.source) +
               "); left out (--skip-duplicates)";
      });
      // Leaves before the count is raised, so patch numbers stay without gaps and equal to the
      // record's place in data_.
      continue;
    }
    const int patch = ++patchCount_;
    if (patch > maxPatchCount) {
      throw ToolError("the inputs hold more than " + std::to_string(maxPatchCount) +
                      " singles, more than Vorquill can load; nothing was written");
    }
    IndexEntry entry;
    entry.number = patch;
    // For a location "IA1" the bank is "IA". By file, the whole stem goes in here, and image()
    // replaces the field later only where planSections() chose another section.
    entry.section = options_.sectionBy == SectionBy::bank   ? code.substr(0, kBankLetters)
                    : options_.sectionBy == SectionBy::none ? options_.librarySection
                                                            : source.stem;
    entry.name = single.record.substr(0, nameLength);
    entry.freeText = code + " " + source.shownName;
    lines_.push_back(formatPatchLine(entry));
    data_ += single.record;
    // Filled only when sections go by file. Otherwise fileOfLine_ and files_ stay empty, and
    // planSections() yields neither sections nor notes. A file that gave no patch is not entered,
    // so it cannot force another file off its plain cut.
    if (options_.sectionBy == SectionBy::file) fileOfLine_.push_back(fileIndex(input.name, source.stem));

    if (!isNew && options_.noteSameRecords) {
      notices.addWith(Notice::Kind::note, [&] {
        return "patch " + std::to_string(patch) + " " + quotedName(single.record) + " (" + code + "): same as patch " +
               std::to_string(same.patch) + " " + quotedName(single.record) + " (" + glyphsAsUtf8(same.source) +
               ") in all 87 bytes";
      });
    }
  }
  problemCount_ += notices.count(Notice::Kind::problem);
  for (Notice& notice : notices.lines()) lines.push_back({notice.kind, std::move(notice.text), shownName});
  return lines;
}

// The singles of one file arrive in a run, so the last entry is tried first and the search through
// all files happens only when the name changes.
std::size_t LibraryBuilder::fileIndex(const std::string& name, const Bytes& stem) {
  // A name given twice is one file.
  if (files_.empty() || files_.back().name != name) {
    const auto same =
        std::find_if(files_.begin(), files_.end(), [&](const FileTaken& file) { return file.name == name; });
    if (same != files_.end()) return static_cast<std::size_t>(same - files_.begin());
    files_.push_back({name, stem});
  }
  return files_.size() - 1;
}

LibraryBuilder::SectionPlan LibraryBuilder::planSections() const {
  SectionPlan plan;
  plan.sections.resize(files_.size());
  // The files of each cut, in the order of their first file.
  std::vector<std::pair<Bytes, std::vector<std::size_t>>> byCut;
  for (std::size_t i = 0; i < files_.size(); ++i) {
    const Bytes cut = asSection(files_[i].stem);
    const auto group = std::find_if(byCut.begin(), byCut.end(), [&](const auto& each) { return each.first == cut; });
    if (group == byCut.end()) {
      byCut.push_back({cut, {i}});
    } else {
      group->second.push_back(i);
    }
  }
  // Cuts that belong to a single file are reserved before any group is settled, wherever that file
  // stands in the order. With "strings-1", "strings-2" and "strin1", the third keeps "strin1", so
  // the first two cannot use it and become "stri~1" and "stri~2".
  std::unordered_set<Bytes> taken;
  for (const auto& [cut, members] : byCut) {
    if (members.size() == 1) taken.insert(cut);
  }
  std::vector<std::string> notes(files_.size());
  for (const auto& [cut, members] : byCut) {
    if (members.size() == 1) continue;
    std::vector<Bytes> stems;
    for (const std::size_t i : members) stems.push_back(files_[i].stem);
    const std::vector<Bytes> sections = sectionsApart(stems, withoutPadding(cut), taken);
    for (std::size_t m = 0; m < members.size(); ++m) {
      taken.insert(sections[m]);
      // One file of a group may end up with the cut itself: of "string" and "strings-1" the first
      // keeps "string" and the second gets "strs-1". The empty plan entry then leaves its line as
      // it is, without a note.
      if (sections[m] == cut) continue;
      plan.sections[members[m]] = sections[m];
      notes[members[m]] = "section '" + glyphsAsUtf8(withoutPadding(sections[m])) + "' (" +
                          std::to_string(members.size()) + " files' names begin '" + glyphsAsUtf8(withoutPadding(cut)) +
                          "')";
    }
  }
  // Groups are settled cut by cut, but the notes come out in the order the files were added.
  for (std::size_t i = 0; i < files_.size(); ++i) {
    if (!notes[i].empty()) plan.notes.push_back({Notice::Kind::note, notes[i], shownInputName(files_[i].name)});
  }
  return plan;
}

std::vector<Notice> LibraryBuilder::sectionNotes() const { return planSections().notes; }

LibraryImage LibraryBuilder::image() const {
  LibraryImage image;
  if (patchCount_ == 0) return image;
  const std::string files = filesRead_ == 1 ? "1 file" : std::to_string(filesRead_) + " files";
  std::vector<Bytes> lines;
  lines.reserve(lines_.size() + headerLineCount);
  lines.push_back("Vorquill library: " + k1SinglesCount(static_cast<std::size_t>(patchCount_)) + " from " + files);
  lines.push_back(kBuildHeadingNames);
  lines.push_back(kHeadingRules);
  lines.insert(lines.end(), lines_.begin(), lines_.end());
  const SectionPlan plan = planSections();
  for (std::size_t i = 0; i < fileOfLine_.size(); ++i) {
    const Bytes& section = plan.sections[fileOfLine_[i]];
    // Both lengths are sectionLength, so the line keeps its length and the columns after the
    // section stay in place. The offset headerLineCount skips the title and the two heading lines
    // put in above.
    if (!section.empty()) lines[headerLineCount + i].replace(sectionColumn, sectionLength, section);
  }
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
  for (Notice& notice : builder.sectionNotes()) result.notices.push_back(std::move(notice));
  result.image = builder.image();
  result.patchCount = builder.patchCount();
  result.problemCount = builder.problemCount();
  return result;
}

}  // namespace vorquill::tool
