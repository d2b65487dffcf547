/*
 * Feeds K1 dumps to buildLibrary and pins down the data image, the index image, the counts and the
 * notices that come back. Inputs are either real dump files or small dumps made by the fixture
 * helpers. Most tests hand the two images to Loaded, so that what buildLibrary wrote is judged by
 * what loadLibrary reads back; one hands them to checkLibrary instead. Patches and records count
 * from 1 and follow the order of the inputs and of the dumps within each, which is why the
 * expected sections, texts and notices are tied to positions.
 */
#include "librarian/content/library_build.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "librarian/base/tool_error.h"
#include "librarian/content/library_check.h"
#include "librarian/content/patch_export.h"
#include "librarian/import_fixtures.h"
#include "patch_library/library.h"
#include "support/k1_dumps.h"
#include "support/memory_files.h"

namespace vorquill {
namespace {

using namespace vorquill::testing;
namespace fs = std::filesystem;
using tool::buildLibrary;
using tool::BuildOptions;
using tool::InputFile;
using tool::Notice;
using tool::SectionBy;

BuildOptions sectionsBy(SectionBy sectionBy, Bytes librarySection = "") {
  BuildOptions options;
  options.sectionBy = sectionBy;
  options.librarySection = std::move(librarySection);
  return options;
}

// Both files as the program's own loader reads them.
struct Loaded {
  // Puts both images under the names the loader looks for, then loads. The member order matters:
  // files is declared before library, so it is constructed first and destroyed last, and library
  // can go on reading lines and records while a test runs.
  explicit Loaded(const tool::BuildResult& built) {
    files.setFile(libraryFormat::dataFileName, built.image.data);
    files.setFile(libraryFormat::indexFileName, built.image.index);
    library = loadLibrary(files);
  }
  MemoryFileSystem files;
  Library library;
};

// The text of a patch's line without its last two bytes, the CR LF that ends each line, so tests
// can compare the visible columns and their padding.
Bytes indexLine(const Library& library, int patch) {
  const Bytes line = library.readIndexLine(patch);
  return line.substr(0, line.size() - 2);
}

// Joins the notices into one text, used as a failure message and to search all of them at once.
std::string allLines(const std::vector<Notice>& notices) {
  std::string text;
  for (const Notice& notice : notices) text += notice.file + ": " + notice.text + "\n";
  return text;
}

// The order fixes the patch numbers the tests expect: patch 1 is the first single, 2 to 33 the
// kk00 block, 34 the rimsnare, 35 to 66 the kk20 block, then 67 and 68. The two multi files give
// no patch. Moving or adding a file changes these numbers, the 'knob~' numbers and the order of
// the notes.
const char* const kRealFiles[] = {"knobkraft-single-IA1-fretless1.syx",    "knobkraft-block-card-kk00-singles.syx",
                                  "knobkraft-block-card-multis.syx",       "edisyn-single-iD8-rimsnare.syx",
                                  "knobkraft-block-card-kk20-singles.syx", "edisyn-multi-D8-initmulti.syx",
                                  "edisyn-single-IA1-initpatch.syx",       "knobkraft-single-IA2-fretless2.syx"};

TEST(BuildLibrary, RealDumpsRoundTripThroughTheProgramsLoader) {
  // Input order, with the multis among them: patches follow this order.
  std::vector<InputFile> inputs;
  std::vector<Bytes> expectedRecords;
  for (const char* file : kRealFiles) {
    const auto contents = k1TestFile(file);
    VORQUILL_NEEDS_K1_TESTDATA(contents);
    inputs.push_back({(k1TestDataFolder() / file).string(), *contents});
    // The size alone tells the dumps apart here. A single is 8 header bytes, 87 of record, a
    // checksum and the closing F7, 97 in all. A block is 8 + 32 * 88 + 1 = 2825, as each record
    // has a checksum of its own after it. Files of other sizes, the multis, add no expected
    // record.
    if (contents->size() == 97) {
      expectedRecords.push_back(contents->substr(8, 87));
    } else if (contents->size() == 2825) {
      // Steps by 88 but takes 87, which leaves out each checksum: the last record, r = 31, starts
      // at 8 + 2728 = 2736 and ends before its checksum at 2823.
      for (std::size_t r = 0; r < 32; ++r) expectedRecords.push_back(contents->substr(8 + r * 88, 87));
    }
  }
  const tool::BuildResult built = buildLibrary(inputs, sectionsBy(SectionBy::file));
  std::vector<std::string> notes;
  for (const auto& notice : built.notices) {
    EXPECT_EQ(notice.kind, Notice::Kind::note) << notice.text;
    // The inputs were given with their folder, which differs between machines, so only the file
    // name is compared.
    notes.push_back(fs::path(notice.file).filename().string() + ": " + notice.text);
  }
  // A note for each multi file, then one for each file whose section is not
  // its name's cut: the names of five files begin "knobkr", and of the three
  // "edisyn" files only two give patches.
  EXPECT_EQ(notes, (std::vector<std::string>{
                       "knobkraft-block-card-multis.syx: skipped the multi block dump at offset 0: "
                       "Vorquill sends singles only",
                       "edisyn-multi-D8-initmulti.syx: skipped the one-program multi dump at offset 0: "
                       "Vorquill sends singles only",
                       "knobkraft-single-IA1-fretless1.syx: section 'knob~1' (4 files' names begin 'knobkr')",
                       "knobkraft-block-card-kk00-singles.syx: section 'knob~2' (4 files' names begin 'knobkr')",
                       "edisyn-single-iD8-rimsnare.syx: section 'ediiD8' (2 files' names begin 'edisyn')",
                       "knobkraft-block-card-kk20-singles.syx: section 'knob~3' (4 files' names begin 'knobkr')",
                       "edisyn-single-IA1-initpatch.syx: section 'ediIA1' (2 files' names begin 'edisyn')",
                       "knobkraft-single-IA2-fretless2.syx: section 'knob~4' (4 files' names begin 'knobkr')",
                   }));
  EXPECT_EQ(built.problemCount, 0);

  const Loaded loaded(built);
  const Library& library = loaded.library;
  // 4 singles and 2 blocks of 32 make 68. The next assertion guards the indexing of
  // expectedRecords in the loop below.
  ASSERT_EQ(library.patchCount, 68);
  ASSERT_EQ(expectedRecords.size(), 68u);
  EXPECT_LE(library.lineLength, 80);
  for (int k = 1; k <= library.patchCount; ++k) {
    // Goes the way a patch is looked up: the name on index line k is searched among the names in
    // the data. The assertion after it stops the test before a wrong record number is used for
    // reading.
    const int record = findName(library.dataNames, Library::slotName(library.indexNames, k));
    ASSERT_EQ(record, k) << "patch " << k << " finds its own record";
    EXPECT_EQ(library.readDataRecord(record), expectedRecords[static_cast<std::size_t>(k - 1)]) << "patch " << k;
    EXPECT_EQ(library.readIndexLine(k).substr(static_cast<std::size_t>(library.lineLength - 2)), "\r\n");
  }
  // Columns of an index line: number in 5 bytes, section in 6, name in 10 and program in 3, each
  // followed by a space, so the file name starts at byte 28. Only beginnings are compared, because
  // the rest is padding or a name that may be cut.
  const struct {
    int patch;
    Bytes begins;
  } lines[] = {
      {1, "    1 knob~1 Fretless 1 IA1 knobkraft-single-IA1-fretless1.syx "},  // the file's name, not its path
      {2, "    2 knob~2 Peace      EA1 knobkraft-block-card-kk00-singles.syx"},
      {34, "   34 ediiD8 Rim+Snare  iD8 edisyn-single-iD8-rimsnare.syx "},
      {66, "   66 knob~3 Slapback   eD8 "},
      {67, "   67 ediIA1 Init Patch IA1 edisyn-single-IA1-initpatch.syx "},
      {68, "   68 knob~4 Fretless 2 IA2 "},
  };
  for (const auto& line : lines) {
    EXPECT_EQ(indexLine(library, line.patch).substr(0, line.begins.size()), line.begins);
  }
  // Lines all have the same length, so the offset lineLength is where the second line starts; the
  // message counts that line from 0.
  EXPECT_NE(library.indexFile->readAt(library.lineLength, 80).find("Name"), Bytes::npos) << "line 1 is a heading";
}

// Each real dump wrapped into a MIDI file of its own name, its messages
// split over an F0 and an F7 event, beside music: the same library.
TEST(BuildLibrary, RealDumpsInMidiFilesGiveTheSameLibraryAsTheSyxFiles) {
  std::vector<InputFile> syx;
  std::vector<InputFile> midi;
  for (const char* file : kRealFiles) {
    const auto contents = k1TestFile(file);
    VORQUILL_NEEDS_K1_TESTDATA(contents);
    syx.push_back({file, *contents});
    const Bytes events = splitSysexEvents(*contents, contents->size() / 3, 480);
    // Music stands in a track of its own and also before the dump in the second track, so the dump
    // has to be picked out from among other events.
    const Bytes mid = midiFile(1, {midiTrack(musicEvents()), midiTrack(musicEvents() + events)});
    // Swaps the four characters of ".syx" for ".mid". The equal length keeps the index columns and
    // the line length as they are, which the comparison below relies on.
    const std::string name = std::string(file).substr(0, std::string(file).size() - 4) + ".mid";
    midi.push_back({name, mid});
  }
  for (const SectionBy sectionBy : {SectionBy::file, SectionBy::bank}) {
    const tool::BuildResult fromSyx = buildLibrary(syx, sectionsBy(sectionBy));
    const tool::BuildResult fromMidi = buildLibrary(midi, sectionsBy(sectionBy));
    ASSERT_EQ(fromMidi.patchCount, 68);
    EXPECT_EQ(fromMidi.image.data, fromSyx.image.data);
    Bytes index = fromMidi.image.index;
    // Each pass turns one ".mid" back into ".syx". The replacement holds no ".mid", so the search
    // runs out and the loop ends.
    for (std::size_t at; (at = index.find(".mid")) != Bytes::npos;) index.replace(at, 4, ".syx");
    EXPECT_EQ(index, fromSyx.image.index) << "but for the files' names";
    // By file there are 2 notes on skipped multis and 6 on renamed sections; by bank no section
    // depends on a file's name, so only the 2 on multis remain.
    EXPECT_EQ(fromMidi.notices.size(), sectionBy == SectionBy::file ? 8u : 2u) << allLines(fromMidi.notices);
  }
}

TEST(BuildLibrary, SectionsByBankFileOrOneForAll) {
  // Program 5 comes out as IA6 and 127 falls in bank eD. The 32 records of the block start at EA1,
  // so patch 3 is in EA and patch 34, the last, in ED.
  const std::vector<InputFile> inputs = {
      {"dumps/a.syx", oneSingleDump(k1Record("First"), 5) + oneSingleDump(k1Record("Second"), 127)},
      {"b.mid", midiFile(0, {midiTrack(sysexEvent(singleBlockDump(blockRecords("B"), 1, 0x00)))})},
  };
  const tool::BuildResult byBank = buildLibrary(inputs, sectionsBy(SectionBy::bank));
  EXPECT_TRUE(byBank.notices.empty());
  const Loaded loaded(byBank);
  const Library& library = loaded.library;
  ASSERT_EQ(library.patchCount, 34);
  // The text up to "a.syx" takes 33 bytes. Spaces fill the line up to its CR LF, hence lineLength
  // - 2 - 33.
  EXPECT_EQ(indexLine(library, 1),
            "    1 IA     First      IA6 a.syx" + Bytes(static_cast<std::size_t>(library.lineLength - 2 - 33), ' '));
  EXPECT_EQ(library.readSectionField(2), "eD    ");
  EXPECT_EQ(library.readSectionField(3), "EA    ");
  EXPECT_EQ(library.readSectionField(34), "ED    ");

  const tool::BuildResult byFile = buildLibrary(inputs, sectionsBy(SectionBy::file));
  // The section is written to the index alone, so the records must be the same bytes however the
  // patches are grouped.
  EXPECT_EQ(byFile.image.data, byBank.image.data);
  const Loaded byFileLibrary(byFile);
  EXPECT_EQ(byFileLibrary.library.readSectionField(2), "a     ") << "the file name without extension";
  EXPECT_EQ(byFileLibrary.library.readSectionField(3), "b     ");

  // The ten characters of "k1-library" are cut to the six of the section column, "k1-lib", and
  // every patch checked carries it whatever its file or bank.
  const tool::BuildResult none = buildLibrary(inputs, sectionsBy(SectionBy::none, "k1-library"));
  EXPECT_EQ(none.image.data, byBank.image.data);
  const Loaded oneSection(none);
  for (int k : {1, 2, 3, 34}) EXPECT_EQ(oneSection.library.readSectionField(k), "k1-lib") << k;
  EXPECT_EQ(indexLine(oneSection.library, 3).substr(0, 33), "    3 k1-lib B1         EA1 b.mid");
}

// Files whose names begin with the same six characters get sections apart,
// each renamed one with a note; a file whose cut is its own keeps it.
TEST(BuildLibrary, FilesWhoseNamesBeginAlikeGetSectionsApart) {
  // A new section joins the start of the name to the part that tells the files apart, six
  // characters in all. For strings-12 the part is "12", which leaves four for the start: "stri12".
  // For sample-1000 it is the whole number, not just the last digit: "sa1000". abcdefX1 would
  // become "abcdX1", but that is already the cut of abcdX1.syx, so both files of its group get "~"
  // and a number instead.
  const struct {
    const char* what;
    std::vector<std::string> files;
    std::vector<Bytes> sections;  // of each file's patch, in order
    std::vector<std::string> notes;
  } cases[] = {
      {"the part after what the names share, a number kept whole",
       {"strings-1.syx", "strings-2.syx", "strings-12.syx"},
       {"strin1", "strin2", "stri12"},
       {"strings-1.syx: section 'strin1' (3 files' names begin 'string')",
        "strings-2.syx: section 'strin2' (3 files' names begin 'string')",
        "strings-12.syx: section 'stri12' (3 files' names begin 'string')"}},
      {"a name that is its cut keeps it",
       {"knobkr.syx", "knobkraft.syx"},
       {"knobkr", "knoaft"},
       {"knobkraft.syx: section 'knoaft' (2 files' names begin 'knobkr')"}},
      {"only the files of one cut change",
       {"bank-1.syx", "bank-2.syx", "bank-12.syx"},
       {"bank-1", "bank-2", "bank12"},
       {"bank-12.syx: section 'bank12' (2 files' names begin 'bank-1')"}},
      {"one name in two folders: a number",
       {"lib/piano.syx", "old/piano.syx"},
       {"pian~1", "pian~2"},
       {"lib/piano.syx: section 'pian~1' (2 files' names begin 'piano')",
        "old/piano.syx: section 'pian~2' (2 files' names begin 'piano')"}},
      {"a letter after what is shared",
       {"roland-jv-a.syx", "roland-jv-b.syx"},
       {"rolana", "rolanb"},
       {"roland-jv-a.syx: section 'rolana' (2 files' names begin 'roland')",
        "roland-jv-b.syx: section 'rolanb' (2 files' names begin 'roland')"}},
      {"as much of the parts as tells them apart",
       {"sample-1000.syx", "sample-1001.syx"},
       {"sa1000", "sa1001"},
       {"sample-1000.syx: section 'sa1000' (2 files' names begin 'sample')",
        "sample-1001.syx: section 'sa1001' (2 files' names begin 'sample')"}},
      {"never another file's section",
       {"abcdefX1.syx", "abcdefY.syx", "abcdX1.syx"},
       {"abcd~1", "abcd~2", "abcdX1"},
       {"abcdefX1.syx: section 'abcd~1' (2 files' names begin 'abcdef')",
        "abcdefY.syx: section 'abcd~2' (2 files' names begin 'abcdef')"}},
      {"a name given twice is one file", {"a-long-name.syx", "a-long-name.syx"}, {"a-long", "a-long"}, {}},
      {"distinct cuts stay as they were", {"piano.syx", "pianos.syx", "a.mid"}, {"piano ", "pianos", "a     "}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<InputFile> inputs;
    for (std::size_t i = 0; i < c.files.size(); ++i) {
      // Every file gives one patch, so section i belongs to file i. The patch names differ, which
      // keeps the records apart and notes about identical records out of the expected ones.
      inputs.push_back({c.files[i], oneSingleDump(k1Record("Patch " + std::to_string(i + 1)), 0)});
    }
    const tool::BuildResult built = buildLibrary(inputs, sectionsBy(SectionBy::file));
    const Loaded loaded(built);
    std::vector<Bytes> sections;
    for (int k = 1; k <= loaded.library.patchCount; ++k) sections.push_back(loaded.library.readSectionField(k));
    EXPECT_EQ(sections, c.sections);
    std::vector<std::string> notes;
    for (const Notice& notice : built.notices) {
      EXPECT_EQ(notice.kind, Notice::Kind::note);
      notes.push_back(notice.file + ": " + notice.text);
    }
    EXPECT_EQ(notes, c.notes);
  }
  // A file that gives no patch has no section, and takes none from others.
  const tool::BuildResult withMultis = buildLibrary(
      {{"knobkraft-singles.syx", oneSingleDump(k1Record("Single"), 0)}, {"knobkraft-multis.syx", multiBlockDump(0)}},
      sectionsBy(SectionBy::file));
  EXPECT_EQ(Loaded(withMultis).library.readSectionField(1), "knobkr");
  // Looks for the word alone, since a note about the skipped multis may be there as well.
  EXPECT_EQ(allLines(withMultis.notices).find("section"), std::string::npos) << allLines(withMultis.notices);
}

// The twins share a name but not their bytes. By default all five records are kept and a copy only
// earns a note, which names the first patch with the same 87 bytes; with skipDuplicates the copy
// is left out. Patches 4 and 5 repeat records 1 and 3, and only c.syx gets notes: patch 3 has the
// name of patch 1 but other bytes.
TEST(BuildLibrary, IdenticalRecordsAreNotedAndSharedNamesKeptInOrder) {
  const Bytes twinA = k1Record("Twin", 0x11);
  const Bytes twinB = k1Record("Twin", 0x22);
  const std::vector<InputFile> inputs = {
      {"a.syx", oneSingleDump(twinA, 0) + oneSingleDump(k1Record("Other"), 1)},
      {"b.syx", oneSingleDump(twinB, 2)},
      {"c.syx", oneSingleDump(twinA, 3) + oneSingleDump(twinB, 4)},
  };
  const tool::BuildResult built = buildLibrary(inputs, sectionsBy(SectionBy::file));
  ASSERT_EQ(built.notices.size(), 2u) << allLines(built.notices);
  EXPECT_EQ(built.notices[0].kind, Notice::Kind::note);
  EXPECT_EQ(built.notices[0].file, "c.syx");
  EXPECT_EQ(built.notices[0].text,
            "patch 4 'Twin      ' (IA4): same as patch 1 'Twin      ' (a.syx IA1) in all 87 bytes");
  EXPECT_EQ(built.notices[1].text,
            "patch 5 'Twin      ' (IA5): same as patch 3 'Twin      ' (b.syx IA3) in all 87 bytes");
  EXPECT_EQ(built.problemCount, 0);
  const Loaded loaded(built);
  ASSERT_EQ(loaded.library.patchCount, 5);
  EXPECT_EQ(loaded.library.readDataRecord(3), twinB) << "nothing is lost";
  // Four lines are named 'Twin', so the name alone does not settle the record: each line has to
  // get the record at the same place among those of that name. Were all matched to the first,
  // patches 3 and 5 would send twinA.
  for (int k = 1; k <= 5; ++k) EXPECT_EQ(loaded.library.recordOfPatch(k), k) << "each patch sends its own record";

  BuildOptions skipping;
  skipping.skipDuplicates = true;
  const tool::BuildResult skipped = buildLibrary(inputs, skipping);
  EXPECT_EQ(skipped.patchCount, 3);
  // The first of each set of equal records stays, in input order. twinB stays although its name is
  // taken, as whole records are compared.
  EXPECT_EQ(skipped.image.data, twinA + k1Record("Other") + twinB);
  ASSERT_EQ(skipped.notices.size(), 2u) << allLines(skipped.notices);
  EXPECT_EQ(skipped.notices[0].file, "c.syx");
  EXPECT_EQ(skipped.notices[0].text,
            "one-program single dump at offset 0 (IA4) 'Twin      ': same as patch 1 'Twin      ' (a.syx IA1); left "
            "out (--skip-duplicates)");
  // The second dump of c.syx starts right after the first, which is 97 bytes long. The 36
  // characters end with that offset.
  EXPECT_EQ(skipped.notices[1].text.substr(0, 36), "one-program single dump at offset 97");
  const Loaded fewer(skipped);
  // No sectionBy was set in these options, and the section is the file's name: that is the
  // default.
  EXPECT_EQ(indexLine(fewer.library, 3).substr(0, 33), "    3 b      Twin       IA3 b.syx");
}

TEST(BuildLibrary, CheckFindsNoProblemInWhatItWrites) {
  const Bytes twin = k1Record("Twin", 0x11);
  // Each real dump twice: every record of the second round is a copy.
  std::vector<InputFile> realDumpsTwice;
  for (int round = 0; round < 2; ++round) {
    for (const char* file : kRealFiles) {
      if (const auto contents = k1TestFile(file)) realDumpsTwice.push_back({file, *contents});
    }
  }
  // Inputs likely to trip the checker. It counts a control byte in an index line as a problem, so
  // the tab in a file's name must not reach the index as it is. The copies share names, and each
  // line must still have a record of its own.
  const struct {
    const char* what;
    std::vector<InputFile> inputs;
    BuildOptions options;
  } cases[] = {
      {"a record twice in one file", {{"twice.syx", oneSingleDump(twin, 0) + oneSingleDump(twin, 1)}}, {}},
      {"a block of one record 32 times", {{"same.syx", singleBlockDump(std::vector<Bytes>(32, twin), 0, 0)}}, {}},
      {"the same file twice", {{"a.syx", oneSingleDump(twin, 0)}, {"a.syx", oneSingleDump(twin, 0)}}, {}},
      {"a control character in a file's name", {{"tab\tname.syx", oneSingleDump(twin, 0)}}, {}},
      {"copies and one section for all",
       {{"x.syx", oneSingleDump(twin, 0) + oneSingleDump(twin, 1)}},
       sectionsBy(SectionBy::none, "lib")},
      {"the real dumps, each twice", realDumpsTwice, sectionsBy(SectionBy::bank)},
  };
  for (const auto& c : cases) {
    if (c.inputs.empty()) continue;  // no real dumps beside the repository
    const tool::BuildResult built = buildLibrary(c.inputs, c.options);
    ASSERT_GT(built.patchCount, 0) << c.what;
    MemoryFileSystem files;
    files.setFile(libraryFormat::dataFileName, built.image.data);
    files.setFile(libraryFormat::indexFileName, built.image.index);
    const tool::CheckReport report = tool::checkLibrary(files);
    // Only problems have to be absent. Copies make the checker add notes to its lines, so the
    // lines themselves may not be empty.
    EXPECT_EQ(report.problemCount, 0) << c.what << ": " << (report.lines.empty() ? "" : report.lines[0].text);
    EXPECT_EQ(report.patchCount, built.patchCount) << c.what;
  }
}

TEST(BuildLibrary, AcceptedBadChecksumsAreSentWithTheRightOne) {
  const Bytes wrong = importFixtures()[5].contents;  // checksum.syx
  // The fixture is taken by position, so this stops the test if the list is ever reordered.
  ASSERT_EQ(std::string(importFixtures()[5].name), "checksum.syx");
  BuildOptions accepting;
  accepting.acceptBadChecksums = true;
  const tool::BuildResult built = buildLibrary({{"checksum.syx", wrong}}, accepting);
  ASSERT_EQ(built.patchCount, 1);
  EXPECT_EQ(built.problemCount, 0);
  ASSERT_EQ(built.notices.size(), 1u);
  EXPECT_EQ(built.notices[0].kind, Notice::Kind::warning);
  // Bytes 8 to 94 are the record; the checksum at 95 is not stored in the library.
  EXPECT_EQ(built.image.data, wrong.substr(8, 87));
  const Loaded loaded(built);
  const Bytes sent = tool::exportDump(loaded.library, 1, 0, 1);
  EXPECT_EQ(sent, oneSingleDump(wrong.substr(8, 87), 0));
  // The export works the checksum out anew from the stored record, so the byte at 95 differs from
  // the wrong one that came in.
  EXPECT_NE(sent[95], wrong[95]);

  // With default options the same dump is a problem and gives no patch.
  const tool::BuildResult strict = buildLibrary({{"checksum.syx", wrong}});
  EXPECT_EQ(strict.patchCount, 0);
  EXPECT_EQ(strict.problemCount, 1);
}

// At most ten notices are shown for a file, then one that sums up the rest. copies.syx has 499
// copies of its first record: 10 shown, 489 summed up. bad.syx has 30 bad dumps and then 500
// copies of patch 1: 10 problems shown, 20 problems and 500 notes summed up. That makes 11 + 11 =
// 22 notices, while patchCount and problemCount count everything.
TEST(BuildLibrary, LinesPerFileStayFewAndAllProblemsAreCounted) {
  Bytes copies;
  for (int i = 0; i < 500; ++i) copies += oneSingleDump(k1Record("Copy"), i % 128);
  Bytes bad = oneSingleDump(k1Record("Bad"), 0);
  // Flips one bit of the checksum, leaving the record itself as it was.
  bad[95] = static_cast<char>(bad[95] ^ 1);
  Bytes bads;
  for (int i = 0; i < 30; ++i) bads += bad;
  const tool::BuildResult built = buildLibrary({{"copies.syx", copies}, {"bad.syx", bads + copies}});
  EXPECT_EQ(built.patchCount, 1000);
  EXPECT_EQ(built.problemCount, 30);
  EXPECT_EQ(built.notices.size(), 22u) << allLines(built.notices);
  EXPECT_EQ(built.notices[10].text, "489 more notes like the above not shown");
  EXPECT_EQ(built.notices[21].text, "520 more like the above not shown: 20 problems, 500 notes");
  // A summary that covers both problems and notes takes the graver kind.
  EXPECT_EQ(built.notices[21].kind, Notice::Kind::problem);
}

TEST(BuildLibrary, NoSinglesGiveNoImageAndMoreThanTheProgramLoadsAreRefused) {
  const tool::BuildResult none = buildLibrary({{"m.syx", byteString({0xF0, 0x40, 0x00, 0x61, 0x00, 0x03, 0xF7})}});
  EXPECT_EQ(none.patchCount, 0);
  EXPECT_TRUE(none.image.index.empty()) << "nothing to write";
  EXPECT_EQ(none.notices.size(), 1u);
  Bytes blocks;
  // 1023 blocks of 32 give 32736 patches, and the 31 singles below bring them to 32767, the most
  // that is accepted. One more dump of 97 bytes must throw.
  for (int b = 0; b < 1023; ++b) blocks += singleBlockDump(blockRecords("P"), 0, 0x00);
  Bytes lastSingles;
  for (int s = 0; s < 31; ++s) lastSingles += oneSingleDump(k1Record("S"), 0);
  const tool::BuildResult full = buildLibrary({{"big.syx", blocks + lastSingles}});
  EXPECT_EQ(full.patchCount, 32767);
  EXPECT_THROW(buildLibrary({{"big.syx", blocks + lastSingles + lastSingles.substr(0, 97)}}), tool::ToolError)
      << "patch 32768";
  BuildOptions skipping;
  skipping.skipDuplicates = true;
  // 65503 records are read here, far over the limit, but only the 32 different ones of a block and
  // a single "S" are kept: 33.
  EXPECT_EQ(buildLibrary({{"big.syx", blocks + blocks + lastSingles}}, skipping).patchCount, 33)
      << "copies left out do not count";
}

}  // namespace
}  // namespace vorquill
