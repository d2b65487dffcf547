/*
 * Checks a library for what would keep a patch from loading or being sent as expected, and puts
 * the findings into a CheckReport. checkLibrary() stops early when a file is missing or the
 * program's own loader refuses the library; otherwise it makes three passes, over the data
 * records, the names that occur more than once, and the index lines. The passes share one Findings
 * object, which remembers the kind being reported, and `sent`, which gives the record each patch
 * sends. Findings must be closed with finishKind() after the last pass. Values outside the K1's
 * ranges go into the report directly, with a count of their own.
 */
#include "librarian/content/library_check.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "common/errors.h"
#include "k1/patch_compare.h"
#include "librarian/base/byte_rules.h"
#include "librarian/base/terminal_text.h"
#include "librarian/content/program_library.h"
#include "patch_library/library.h"

namespace vorquill::tool {
namespace {

using namespace libraryFormat;

// A broken line length or a wrong file would otherwise give a line for
// each of thousands of patches.
constexpr int kLinesPerKind = 10;
const Bytes kLineEnd = "\r\n";
// The free text counts from the byte right after the name, so a blank that sets the two apart
// belongs to it.
constexpr auto kFreeTextColumn = static_cast<std::size_t>(nameColumn + nameLength);

std::string quoted(const Bytes& name) { return "'" + glyphsAsUtf8(name) + "'"; }

// Joins numbers as a sentence does: 4 alone is "4", two give "4 and 7", three give "4, 7 and 9".
std::string numberList(const std::vector<int>& numbers) {
  std::string text;
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    text += (i == 0 ? "" : i + 1 == numbers.size() ? " and " : ", ") + std::to_string(numbers[i]);
  }
  return text;
}

// Lines of one kind come together; past kLinesPerKind of them they are
// counted, and one line says how many more there are. Notes tell what is
// worth knowing but spoils nothing: they are not counted as problems.
class Findings {
 public:
  explicit Findings(CheckReport& report) : report_(report) {}

  // The problem is counted before line() decides whether it still gets a line, so problemCount
  // also covers those past the tenth.
  void add(const std::string& kind, const std::string& file, const std::string& text) {
    ++report_.problemCount;
    line(kind, Notice::Kind::problem, file, text);
  }
  void note(const std::string& kind, const std::string& file, const std::string& text) {
    line(kind, Notice::Kind::note, file, "note: " + text);
  }
  // Works from the kind and file of the last finding, so it has to run before those are replaced,
  // and once more at the very end. After 13 findings of a kind there are 10 lines and then "3 more
  // like the above". With nothing over the limit it only resets the count.
  void finishKind() {
    if (count_ > kLinesPerKind) {
      report_.lines.push_back(
          {noticeKind_, file_ + ": " + std::to_string(count_ - kLinesPerKind) + " more like the above"});
    }
    count_ = 0;
  }

 private:
  void line(const std::string& kind, Notice::Kind noticeKind, const std::string& file, const std::string& text) {
    // A kind that comes back after another one starts again from zero, with ten more lines of its
    // own. That is why the passes try to report a kind in one run.
    if (kind != kind_) finishKind();
    kind_ = kind;
    noticeKind_ = noticeKind;
    file_ = file;
    if (++count_ <= kLinesPerKind) report_.lines.push_back({noticeKind, file + ": " + text});
  }

  CheckReport& report_;
  std::string kind_;
  Notice::Kind noticeKind_ = Notice::Kind::problem;
  std::string file_;
  int count_ = 0;
};

// The patches and the records of a name that more than one of either
// bears.
struct SharedName {
  Bytes name;
  std::vector<int> patches;
  std::vector<int> records;
};

// Names borne by more than one patch line or data record, in the order of
// their first patch (then of their first record, for names no line bears).
std::vector<SharedName> sharedNames(const Library& library) {
  std::unordered_map<Bytes, std::size_t> index;  // into `names`
  std::vector<SharedName> names;
  // Finds the entry of a name or adds an empty one; names.size() is the place a new entry is about
  // to take. The reference it returns holds only until the next call, which may move the vector's
  // contents, so each call is used at once.
  const auto of = [&](const Bytes& name) -> SharedName& {
    const auto [at, isNew] = index.emplace(name, names.size());
    if (isNew) names.push_back({name, {}, {}});
    return names[at->second];
  };
  for (int k = 1; k <= library.patchCount; ++k) of(Library::slotName(library.indexNames, k)).patches.push_back(k);
  for (int r = 1; r <= library.patchCount; ++r) of(Library::slotName(library.dataNames, r)).records.push_back(r);
  // Entries move here and the places in `index` no longer fit, so `index` must not be used after
  // this. A name is kept when either side has two or more, so a kept name can have no patch or no
  // record at all.
  names.erase(std::remove_if(names.begin(), names.end(),
                             [](const SharedName& n) { return n.patches.size() < 2 && n.records.size() < 2; }),
              names.end());
  return names;
}

// What the lines and records of a shared name do: a problem when there are
// more lines than records (the lines past them send the first record), a
// note when its records differ, saying which patch sends which.
void checkSharedNames(const Library& library, const std::vector<int>& sent, Findings& findings) {
  for (const SharedName& shared : sharedNames(library)) {
    const std::string name = quoted(shared.name);
    const std::size_t lines = shared.patches.size();
    const std::size_t records = shared.records.size();
    // Names with no record at all are left to checkIndex(), which reports each of their patches as
    // not in the data. With patches 2, 5 and 9 and records 3 and 7 of one name, `extra` is patch
    // 9, and the text says that it sends record 3, as patch 2 does.
    if (records > 0 && lines > records) {
      // The lines past the records send the first record, as the first line does.
      const std::vector<int> extra(shared.patches.begin() + static_cast<long>(records), shared.patches.end());
      const std::string has = records == 1 ? "only record " : "only " + std::to_string(records) + " records (";
      findings.add("more lines than records", indexFileName,
                   "patches " + numberList(shared.patches) + " are named " + name + ", but " + dataFileName + " has " +
                       has + numberList(shared.records) + (records == 1 ? "" : ")") +
                       " of that name: " + (extra.size() == 1 ? "patch " : "patches ") + numberList(extra) +
                       (extra.size() == 1 ? " sends record " : " send record ") +
                       std::to_string(sent[static_cast<std::size_t>(extra.front() - 1)]) + ", as patch " +
                       std::to_string(shared.patches.front()) + " does");
      continue;
    }
    if (records < 2) continue;
    // Comparing each record with the first is enough: if none differs from it, they are all alike.
    // Reading stops at the first difference.
    const Bytes first = library.readDataRecord(shared.records.front());
    bool differ = false;
    for (std::size_t i = 1; i < records && !differ; ++i) differ = library.readDataRecord(shared.records[i]) != first;
    if (!differ) continue;
    std::string who;
    // There are at least as many records as lines here, so the n-th line pairs with the n-th
    // record and the records left over have no patch. Patch 4 with records 4 and 8 gives "patch 4
    // sends record 4 and no patch record 8".
    for (std::size_t i = 0; i < records; ++i) {
      const std::string record = "record " + std::to_string(shared.records[i]);
      const std::string part = i < lines ? (i == 0 ? "patch " + std::to_string(shared.patches[i]) + " sends " + record
                                                   : "patch " + std::to_string(shared.patches[i]) + " " + record)
                                         : "no patch " + record;
      who += (i == 0 ? "" : i + 1 == records ? " and " : ", ") + part;
    }
    findings.note("records of one name", dataFileName,
                  "records " + numberList(shared.records) + " are named " + name + " and differ: " + who);
  }
}

// A record's fields beyond this many are counted, not named.
constexpr std::size_t kFieldsNamed = 3;

// "S2 envelope attack: 101, outside 0-100; byte 22: bits 0x70 set, which no
// parameter uses; and 4 more".
std::string outOfRangeText(const std::vector<RangeProblem>& problems) {
  std::string text;
  for (std::size_t i = 0; i < problems.size() && i < kFieldsNamed; ++i) {
    text += (i == 0 ? "" : "; ") + describe(problems[i]);
  }
  // With 7 problems the first 3 are described and the text ends in "; and 4 more".
  if (problems.size() > kFieldsNamed) text += "; and " + std::to_string(problems.size() - kFieldsNamed) + " more";
  return text;
}

// Counts every such record but writes only the first ten; checkLibrary() adds the line for the
// rest. Going through Findings instead would break up the run of "high byte" lines found in the
// same loop and restart their count.
void noteOutOfRange(CheckReport& report, int record, const Bytes& name, const std::vector<RangeProblem>& problems) {
  if (++report.outOfRange <= kLinesPerKind) {
    report.rangeNotes.push_back(dataFileName + ": note: record " + std::to_string(record) + " " + quoted(name) +
                                " has values outside the K1's ranges: " + outOfRangeText(problems));
  }
}

void checkData(const Library& library, Findings& findings, CheckReport& report) {
  const std::int64_t length = library.dataFile->length();
  const auto rest = static_cast<int>(length % recordSize);
  // More than half a record left at the end is treated as a last, incomplete record, and less as
  // stray bytes. With 87-byte records a rest of 44 is the first kind and a rest of 43 the second.
  if (rest * 2 > recordSize) {
    findings.add("incomplete", dataFileName,
                 "record " + std::to_string(library.patchCount) + " is incomplete, " + std::to_string(rest) + " of " +
                     std::to_string(recordSize) + " bytes (Vorquill shows \"Patch record incomplete\" for it)");
  } else if (rest != 0) {
    findings.add(
        "incomplete", dataFileName,
        "ends in " + std::to_string(rest) + " bytes that are no whole record (Vorquill " + "does not count them)");
  }
  std::unordered_map<Bytes, int> firstWithRecord;
  std::map<int, std::vector<int>> identical;  // by first record
  for (int r = 1; r <= library.patchCount; ++r) {
    const Bytes record = library.readDataRecord(r);
    // An incomplete last record is neither checked for ranges nor compared with others, but the
    // search for high bytes below still covers the bytes it has.
    if (record.size() == static_cast<std::size_t>(recordSize)) {
      const std::vector<RangeProblem> outside = rangeProblems(PatchKind::single, record);
      if (!outside.empty()) noteOutOfRange(report, r, Library::slotName(library.dataNames, r), outside);
      const auto [first, isNew] = firstWithRecord.emplace(record, r);
      if (!isNew) {
        // The first record joins its list only when its first copy turns up, so records without a
        // copy get no entry. Records 2, 5 and 9 alike end up as identical[2] = {2, 5, 9}.
        std::vector<int>& same = identical[first->second];
        if (same.empty()) same.push_back(first->second);
        same.push_back(r);
      }
    }
    const std::vector<int> statusBytes = statusByteOffsets(record);
    // One line per record, for the first such byte only, however many it holds.
    if (!statusBytes.empty()) {
      findings.add("high byte", dataFileName,
                   "record " + std::to_string(r) + " " + quoted(Library::slotName(library.dataNames, r)) + ": " +
                       describeStatusByte(record, statusBytes.front()));
    }
  }
  // Copies spoil nothing (each patch still sends its own record), and a
  // backup of a K1 with two INIT patches holds them: worth a note only.
  for (const auto& [first, records] : identical) {
    findings.note("identical records", dataFileName,
                  "records " + numberList(records) + " are identical in all " + std::to_string(recordSize) +
                      " bytes ('vorquill-library build --skip-duplicates' leaves such copies out)");
  }
}

// Which field of a patch line an offset falls in.
std::string fieldAt(int line, std::size_t offset) {
  if (line < headerLineCount) return "";
  if (offset >= kFreeTextColumn) return ", in its free text";
  if (offset >= static_cast<std::size_t>(nameColumn)) return ", in its name";
  if (offset >= static_cast<std::size_t>(sectionColumn) &&
      offset < static_cast<std::size_t>(sectionColumn + sectionLength)) {
    return ", in its section";
  }
  return "";
}

std::string lineLabel(int line) {
  const int patch = line - headerLineCount + 1;
  return "line " + std::to_string(line + 1) +
         (patch >= 1  ? " (patch " + std::to_string(patch) + ")"
          : line == 0 ? " (the title)"
                      : " (a heading)");
}

void checkIndex(const Library& library, const std::vector<int>& sent, Findings& findings) {
  for (int k = 1; k <= library.patchCount; ++k) {
    // `sent` is indexed from 0 while patches count from 1, and a 0 in it means that the patch has
    // no record.
    if (sent[static_cast<std::size_t>(k - 1)] == 0) {
      findings.add("not in data", indexFileName,
                   "patch " + std::to_string(k) + " " + quoted(Library::slotName(library.indexNames, k)) +
                       " is in no data record (Vorquill shows \"Patch not in data file\")");
    }
  }
  // lineLength includes the CR LF, so the text to search for control bytes is two bytes shorter.
  const auto textLength = static_cast<std::size_t>(library.lineLength - 2);
  for (int line = 0; line < headerLineCount + library.patchCount; ++line) {
    // The place of a line is computed from the first line's length, not found by looking for line
    // ends. One line that is a byte too long therefore shifts all those after it, and they are
    // reported as well, up to the limit per kind.
    const Bytes bytes = library.indexFile->readAt(static_cast<std::int64_t>(line) * library.lineLength,
                                                  static_cast<std::size_t>(library.lineLength));
    std::string fault;
    // Stops at the first control byte, and the line end is then not looked at, so a line yields
    // one finding at most.
    for (std::size_t i = 0; i < textLength && fault.empty(); ++i) {
      const auto byte = static_cast<unsigned char>(bytes[i]);
      if (isControlByte(byte)) {
        fault = "holds the control byte " + hexByte(byte) + " at offset " + std::to_string(i) + fieldAt(line, i);
      }
    }
    if (fault.empty() && bytes.compare(textLength, kLineEnd.size(), kLineEnd) != 0) {
      fault = "does not end in CR LF at byte " + std::to_string(library.lineLength) +
              ", as the first line does: every line must be as long as the first";
    }
    if (!fault.empty()) findings.add("line text", indexFileName, lineLabel(line) + " " + fault);
  }
}

}  // namespace

CheckReport checkLibrary(FileSystem& files) {
  CheckReport report;
  bool missing = false;
  for (const std::string& name : {dataFileName, indexFileName}) {
    if (!files.isPresent(name)) {
      // noLibrary is set only when nothing of that name exists. A file that exists but does not
      // count as present is still a problem, with the reason added where there is one.
      if (!files.exists(name)) report.noLibrary = true;
      const std::string reason = files.missingReason(name);
      report.lines.push_back(
          {Notice::Kind::problem, MissingFileError(name).what() + (reason.empty() ? "" : " (" + reason + ")")});
      ++report.problemCount;
      missing = true;
    }
  }
  // Returns only after both names were tried, so one run reports both files when both are missing.
  if (missing) return report;
  Library library;
  // A refusal by the loader becomes a single problem with its own text. patchCount stays 0, and
  // the passes below, which need a loaded library, are not run.
  try {
    library = loadLibrary(files);
  } catch (const std::runtime_error& refused) {  // the program's own texts
    report.lines.push_back({Notice::Kind::problem, refused.what()});
    ++report.problemCount;
    return report;
  }
  report.patchCount = library.patchCount;
  Findings findings(report);
  const std::vector<int> sent = recordsOfPatches(library, 1, library.patchCount);
  checkData(library, findings, report);
  checkSharedNames(library, sent, findings);
  checkIndex(library, sent, findings);
  // Only a change of kind writes the "more like the above" line, so without this call the last
  // kind's surplus would be left out.
  findings.finishKind();
  if (report.outOfRange > kLinesPerKind) {
    report.rangeNotes.push_back(dataFileName + ": note: " + std::to_string(report.outOfRange - kLinesPerKind) +
                                " more records like the above");
  }
  return report;
}

}  // namespace vorquill::tool
