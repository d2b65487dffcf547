/*
 * Runs checkLibrary on pairs of k1Index.dat and k1Index.txt held in memory and compares its report
 * with the expected lines and counts. Most pairs start from sound fixture files with one thing
 * spoiled, so that a report can be traced to a single cause. A report keeps three things apart:
 * problems, which are counted; notes among the lines, which are not; and notes on values outside
 * the K1's ranges, which have a list and a count of their own.
 */
#include "librarian/content/library_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "k1/patch_fields.h"
#include "sim/plausible_patches.h"
#include "support/library_fixture.h"
#include "support/memory_files.h"

namespace vorquill {
namespace {

using namespace vorquill::testing;
using tool::checkLibrary;

// An index file with one patch line for each name, in order. It knows nothing of the data file, so
// tests can pass names that match no record.
Bytes indexOf(const std::vector<std::string>& names) { return fixtureIndexFile(fixturePatches(names)); }

// One case of the table below. A line in says that contains ": note: " is expected to be shown but
// not counted as a problem.
struct BrokenLibrary {
  const char* what;
  std::optional<Bytes> data;  // nothing: the file is missing
  std::optional<Bytes> index;
  std::vector<std::string> says;  // each line begins so, in this order
};

// The index lists the names in another order than the data file, which is sound because a patch
// finds its record by name, not by place.
TEST(CheckLibrary, ASoundLibraryHasNoProblems) {
  MemoryFileSystem files;
  files.setFile("k1Index.dat", fixtureDataFile({"Brass", "Pad", "Bass"}));
  files.setFile("k1Index.txt", fixtureIndexFile({{"Pad"}, {"Brass", "Sect  ", "from IA1"}, {"Bass"}}));
  const tool::CheckReport report = checkLibrary(files);
  // The message is only evaluated when the expectation fails, and then there is a first line to
  // read. The checks on problemCount elsewhere test for empty lines first, as they lack that
  // assurance.
  EXPECT_TRUE(report.lines.empty()) << report.lines[0].text;
  EXPECT_EQ(report.problemCount, 0);
  EXPECT_EQ(report.patchCount, 3);
}

TEST(CheckLibrary, NotesRecordsOutsideTheK1sRangesWithoutCountingThemAsProblems) {
  MemoryFileSystem files;
  Bytes odd = plausibleSingle("Odd", 2);
  // Sources count from 0 here and from 1 in the report, so source 1 shows up as S2. The velocity
  // curve is stored one lower than it is shown: raw 7 is allowed and must not be reported.
  setRawValue(field(SingleParam::bendRange), odd, 0, 13);
  setRawValue(field(SingleParam::attack), odd, 1, 101);
  setRawValue(field(SingleParam::velocityCurve), odd, 3, 7);  // curve 8: in range
  // 0x7F is still a valid data byte, being below 0x80, so this record is no problem, though many
  // of its fields are out of range. Its name is made readable for the report.
  Bytes foreign(87, '\x7F');
  foreign.replace(0, 10, "Foreign   ");
  files.setFile("k1Index.dat", plausibleSingle("Sound", 1) + odd + foreign);
  files.setFile("k1Index.txt", indexOf({"Sound", "Odd", "Foreign"}));
  const tool::CheckReport report = checkLibrary(files);
  EXPECT_EQ(report.problemCount, 0) << (report.lines.empty() ? "" : report.lines[0].text);
  // Counts records, not values: 'Odd' has two bad values and counts once.
  EXPECT_EQ(report.outOfRange, 2);
  ASSERT_EQ(report.rangeNotes.size(), 2u);
  EXPECT_EQ(report.rangeNotes[0],
            "k1Index.dat: note: record 2 'Odd       ' has values outside the K1's ranges: pitch bend range: 13, "
            "outside 0-12; S2 envelope attack: 101, outside 0-100");
  // Searching backwards from position 0 can only match at the start, so this asks whether the note
  // begins with the text.
  EXPECT_EQ(report.rangeNotes[1].rfind("k1Index.dat: note: record 3 'Foreign   ' has values outside the K1's ranges: "
                                       "volume: 127, outside 0-99; poly mode: 3, outside 0-2; ",
                                       0),
            0u)
      << report.rangeNotes[1];
  EXPECT_NE(report.rangeNotes[1].find(" more"), std::string::npos) << "a few fields named, the rest counted";
}

TEST(CheckLibrary, OneFaultEach) {
  const Bytes ab = fixtureDataFile({"A", "B"});
  Bytes highByte = ab;
  // Byte 50 of the second record, counted from 0, as the report does.
  highByte[87 + 50] = static_cast<char>(0x80);
  Bytes tabInText = indexOf({"A", "B"});
  tabInText[3 * 40 + 30] = '\t';
  Bytes tabInSection = indexOf({"A", "B"});
  // Patch 2 is on the fifth line, and its section takes bytes 6 to 11.
  tabInSection[4 * 40 + 8] = '\x7F';
  Bytes tabInHeading = indexOf({"A", "B"});
  tabInHeading[40 + 5] = '\x1B';
  // The last line one byte longer: its CR LF comes a byte late.
  Bytes longLastLine = indexOf({"A", "B"});
  longLastLine.insert(longLastLine.size() - 2, "x");
  // With CR LF each line is 81 bytes long.
  const Bytes firstLine79 = Bytes(79, 'x') + "\r\n";

  // Lines of one name are matched to the records of that name in order; when the records run out,
  // a further line goes back to the first. So with records 1 and 2 named A, the third line A sends
  // record 1. Problems and notes on the data file come before those on the index. On fragments: 2
  // * 87 + 44 = 218 bytes count as three records, 217 as two.
  const BrokenLibrary cases[] = {
      {"no data file", std::nullopt, indexOf({"A"}), {"k1Index.dat -- missing file."}},
      {"no index file", ab, std::nullopt, {"k1Index.txt -- missing file."}},
      {"margins",
       ab,
       firstLine79 + firstLine79 + firstLine79 + firstLine79 + firstLine79,
       {"k1Index.txt -- margins too wide for display"}},
      {"fewer index lines than records", ab, indexOf({"A"}), {"Mismatched index and data files"}},
      {"too long for 32767 patches", Bytes(32768 * 87, ' '), indexOf({}), {"k1Index.dat holds more than 32767"}},
      // A fragment of 44 bytes counts as a record, one of 43 does not.
      {"incomplete last record",
       ab + fixtureRecord("Part").substr(0, 44),
       indexOf({"A", "B", "Part"}),
       {"k1Index.dat: record 3 is incomplete, 44 of 87 bytes"}},
      {"a fragment too short to count",
       ab + Bytes(43, 'z'),
       indexOf({"A", "B"}),
       {"k1Index.dat: ends in 43 bytes that are no whole record"}},
      {"index name in no record",
       ab,
       indexOf({"A", "C"}),
       {"k1Index.txt: patch 2 'C         ' is in no data record (Vorquill shows \"Patch not in data file\")"}},
      {"a name twice in the index, once in the data",
       ab,
       indexOf({"B", "B"}),
       {"k1Index.txt: patches 1 and 2 are named 'B         ', but k1Index.dat has only record 2 of that name: "
        "patch 2 sends record 2, as patch 1 does"}},
      {"three lines of a name, two records",
       fixtureDataFile({"A", "A", "B"}),
       indexOf({"A", "A", "A"}),
       {"k1Index.dat: note: records 1 and 2 are identical",
        "k1Index.txt: patches 1, 2 and 3 are named 'A         ', but k1Index.dat has only 2 records (1 and 2) of "
        "that name: patch 3 sends record 1, as patch 1 does"}},
      // Two lines, two records: each patch sends its own, which is worth a note.
      {"a name twice in the index and the data",
       fixtureRecord("A", 0x11) + fixtureRecord("A", 0x12),
       indexOf({"A", "A"}),
       {"k1Index.dat: note: records 1 and 2 are named 'A         ' and differ: patch 1 sends record 1 and patch 2 "
        "record 2"}},
      {"more records of a name than lines",
       fixtureRecord("A", 0x11) + fixtureRecord("B") + fixtureRecord("A", 0x12) + fixtureRecord("A", 0x13),
       indexOf({"A", "B", "A", "Z"}),
       {"k1Index.dat: note: records 1, 3 and 4 are named 'A         ' and differ: patch 1 sends record 1, patch 3 "
        "record 3 and no patch record 4",
        "k1Index.txt: patch 4 'Z         ' is in no data record"}},
      // Copies are only noted: each patch still sends a record of its own.
      {"identical records",
       fixtureDataFile({"A", "B", "A", "A"}),
       indexOf({"A", "B", "A", "A"}),
       {"k1Index.dat: note: records 1, 3 and 4 are identical in all 87 bytes ('vorquill-library build "
        "--skip-duplicates' "
        "leaves such copies out)"}},
      {"control byte in a patch line",
       ab,
       tabInText,
       {"k1Index.txt: line 4 (patch 1) holds the control byte 0x09 at offset 30, in its free text"}},
      {"control byte in a section",
       ab,
       tabInSection,
       {"k1Index.txt: line 5 (patch 2) holds the control byte 0x7F at offset 8, in its section"}},
      {"control byte in a heading",
       ab,
       tabInHeading,
       {"k1Index.txt: line 2 (a heading) holds the control byte 0x1B at offset 5"}},
      {"a line longer than the first",
       ab,
       longLastLine,
       {"k1Index.txt: line 5 (patch 2) does not end in CR LF at byte 40"}},
      {"record byte of 0x80",
       highByte,
       indexOf({"A", "B"}),
       {"k1Index.dat: record 2 'B         ': byte 50 is 0x80, which a K1 does not take as data"}},
  };
  for (const BrokenLibrary& c : cases) {
    MemoryFileSystem files;
    // A file without contents is not created at all, which is different from an empty one.
    if (c.data) files.setFile("k1Index.dat", *c.data);
    if (c.index) files.setFile("k1Index.txt", *c.index);
    const tool::CheckReport report = checkLibrary(files);
    // Must stop the test here, since the loop below reads report.lines at every index of says.
    ASSERT_EQ(report.lines.size(), c.says.size())
        << c.what << ": " << (report.lines.empty() ? "" : report.lines[0].text);
    const auto notes = std::count_if(c.says.begin(), c.says.end(), [](const std::string& line) {
      return line.find(": note: ") != std::string::npos;
    });
    EXPECT_EQ(report.problemCount, static_cast<int>(c.says.size()) - static_cast<int>(notes)) << c.what;
    for (std::size_t i = 0; i < c.says.size(); ++i) {
      // Only the beginning is compared, so a case may give just the part of the line that matters.
      EXPECT_EQ(report.lines[i].text.substr(0, c.says[i].size()), c.says[i]) << c.what;
    }
  }
}

// All 15 patches lack a record, while the number of lines equals the number of records, so no
// mismatch is reported instead. The first ten get a line each and an eleventh gives the other 5,
// but problemCount still covers all 15.
TEST(CheckLibrary, ManyFaultsOfOneKindAreCounted) {
  std::vector<std::string> names;
  std::vector<std::string> missing;
  for (int i = 1; i <= 15; ++i) {
    names.push_back("In " + std::to_string(i));
    missing.push_back("Out " + std::to_string(i));
  }
  MemoryFileSystem files;
  files.setFile("k1Index.dat", fixtureDataFile(names));
  files.setFile("k1Index.txt", indexOf(missing));
  const tool::CheckReport report = checkLibrary(files);
  EXPECT_EQ(report.problemCount, 15);
  ASSERT_EQ(report.lines.size(), 11u);
  EXPECT_EQ(report.lines[9].text.substr(0, 21), "k1Index.txt: patch 10");
  EXPECT_EQ(report.lines[10].text, "k1Index.txt: 5 more like the above");
}

}  // namespace
}  // namespace vorquill
