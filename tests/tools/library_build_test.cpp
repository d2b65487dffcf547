#include "library_build.h"

#include <gtest/gtest.h>

#include "console/console.h"
#include "host/posix/posix_files.h"
#include "library/library.h"
#include "library_writer.h"
#include "support/k1_dumps.h"
#include "support/manual_clock.h"
#include "support/scripted_backend.h"
#include "support/temp_dir.h"
#include "tool_error.h"

namespace vorquill {
namespace {

using namespace vorquill::testing;
using tool::buildLibrary;
using tool::InputFile;
using tool::SectionBy;

// Written to a folder and read back by the program's own loader.
Library writtenAndLoaded(const tool::BuildResult& built, const TempDir& dir) {
  tool::writeLibrary(dir.path().string(), built.image.data, built.image.index, false);
  ScriptedBackend backend;
  ManualClock clock;
  Console console(backend, clock);
  PosixFileSystem files(dir.path().string());
  return loadLibrary(files);
}

Bytes indexLine(const Library& library, int patch) {
  const Bytes line = library.readIndexLine(patch);
  return line.substr(0, line.size() - 2);
}

TEST(BuildLibrary, RealDumpsRoundTripThroughTheProgramsLoader) {
  // Input order, with the multis among them: patches follow this order.
  const char* const files[] = {"knobkraft-single-IA1-fretless1.syx",    "knobkraft-block-card-kk00-singles.syx",
                               "knobkraft-block-card-multis.syx",       "edisyn-single-iD8-rimsnare.syx",
                               "knobkraft-block-card-kk20-singles.syx", "edisyn-multi-D8-initmulti.syx",
                               "edisyn-single-IA1-initpatch.syx",       "knobkraft-single-IA2-fretless2.syx"};
  std::vector<InputFile> inputs;
  std::vector<Bytes> expectedRecords;
  std::vector<Bytes> expectedCodes;
  for (const char* file : files) {
    const auto contents = k1TestFile(file);
    if (!contents) GTEST_SKIP() << "no K1 test data in " << k1TestDataFolder();
    inputs.push_back({(k1TestDataFolder() / file).string(), *contents});
    if (contents->size() == 97) {
      expectedRecords.push_back(contents->substr(8, 87));
    } else if (contents->size() == 2825) {
      for (std::size_t r = 0; r < 32; ++r) expectedRecords.push_back(contents->substr(8 + r * 88, 87));
    }
  }
  const tool::BuildResult built = buildLibrary(inputs, SectionBy::file);
  ASSERT_EQ(built.notices.size(), 2u) << "a note for each multi file";
  for (const auto& notice : built.notices) EXPECT_EQ(notice.kind, tool::Notice::Kind::note) << notice.text;

  TempDir dir;
  const Library library = writtenAndLoaded(built, dir);
  ASSERT_EQ(library.patchCount, 68);
  ASSERT_EQ(expectedRecords.size(), 68u);
  EXPECT_LE(library.lineLength, 80);
  for (int k = 1; k <= library.patchCount; ++k) {
    const int record = findName(library.dataNames, Library::slotName(library.indexNames, k));
    ASSERT_EQ(record, k) << "patch " << k << " finds its own record";
    EXPECT_EQ(library.readDataRecord(record), expectedRecords[static_cast<std::size_t>(k - 1)]) << "patch " << k;
    EXPECT_EQ(library.readIndexLine(k).substr(static_cast<std::size_t>(library.lineLength - 2)), "\r\n");
  }
  const struct {
    int patch;
    Bytes begins;
  } lines[] = {
      {1, "    1 knobkr Fretless 1 IA1 knobkraft-single-IA1-fretless1.syx "},  // the file's name, not its path
      {2, "    2 knobkr Peace      EA1 knobkraft-block-card-kk00-singles.syx"},
      {34, "   34 edisyn Rim+Snare  iD8 edisyn-single-iD8-rimsnare.syx "},
      {66, "   66 knobkr Slapback   eD8 "},
      {68, "   68 knobkr Fretless 2 IA2 "},
  };
  for (const auto& line : lines) {
    EXPECT_EQ(indexLine(library, line.patch).substr(0, line.begins.size()), line.begins);
  }
  EXPECT_NE(library.indexFile->readAt(library.lineLength, 80).find("Name"), Bytes::npos) << "line 1 is a heading";
}

TEST(BuildLibrary, SectionsByBankAndTheLineLayout) {
  const std::vector<InputFile> inputs = {
      {"dumps/a.syx", oneSingleDump(k1Record("First"), 5) + oneSingleDump(k1Record("Second"), 127)},
      {"b.syx", singleBlockDump(blockRecords("B"), 1, 0x00)},
  };
  const tool::BuildResult byBank = buildLibrary(inputs, SectionBy::bank);
  EXPECT_TRUE(byBank.notices.empty());
  TempDir dir;
  const Library library = writtenAndLoaded(byBank, dir);
  ASSERT_EQ(library.patchCount, 34);
  EXPECT_EQ(indexLine(library, 1),
            "    1 IA     First      IA6 a.syx" + Bytes(static_cast<std::size_t>(library.lineLength - 2 - 33), ' '));
  EXPECT_EQ(library.readSectionField(2), "eD    ");
  EXPECT_EQ(library.readSectionField(3), "EA    ");
  EXPECT_EQ(library.readSectionField(34), "ED    ");

  const tool::BuildResult byFile = buildLibrary(inputs, SectionBy::file);
  EXPECT_EQ(byFile.image.data, byBank.image.data);
  TempDir other;
  const Library byFileLibrary = writtenAndLoaded(byFile, other);
  EXPECT_EQ(byFileLibrary.readSectionField(2), "a     ") << "the file name without extension";
  EXPECT_EQ(byFileLibrary.readSectionField(3), "b     ");
}

TEST(BuildLibrary, PatchesThatShareANameAreKeptWithAWarning) {
  const Bytes twinA = k1Record("Twin", 0x11);
  const Bytes twinB = k1Record("Twin", 0x22);
  const std::vector<InputFile> inputs = {
      {"a.syx", oneSingleDump(twinA, 0) + oneSingleDump(k1Record("Other"), 1)},
      {"b.syx", oneSingleDump(twinB, 2)},
      {"c.syx", oneSingleDump(twinA, 3)},
  };
  const tool::BuildResult built = buildLibrary(inputs, SectionBy::file);
  ASSERT_EQ(built.notices.size(), 2u);
  EXPECT_EQ(built.notices[0].kind, tool::Notice::Kind::warning);
  EXPECT_EQ(built.notices[0].file, "b.syx");
  EXPECT_EQ(built.notices[0].text,
            "patch 3 'Twin      ' (IA3) has the same name as patch 1 (a.syx IA1): both are kept, and Vorquill sends "
            "patch 1's record for both");
  EXPECT_NE(built.notices[1].text.find("(the two records are the same)"), std::string::npos) << built.notices[1].text;

  TempDir dir;
  const Library library = writtenAndLoaded(built, dir);
  ASSERT_EQ(library.patchCount, 4);
  EXPECT_EQ(library.readDataRecord(3), twinB) << "nothing is lost";
  EXPECT_EQ(findName(library.dataNames, Library::slotName(library.indexNames, 3)), 1) << "as the warning says";
}

TEST(BuildLibrary, NoSinglesGiveNoImageAndMoreThanTheProgramLoadsAreRefused) {
  const tool::BuildResult none =
      buildLibrary({{"m.syx", byteString({0xF0, 0x40, 0x00, 0x61, 0x00, 0x03, 0xF7})}}, SectionBy::file);
  EXPECT_EQ(none.patchCount, 0);
  EXPECT_TRUE(none.image.index.empty()) << "nothing to write";
  EXPECT_EQ(none.notices.size(), 1u);
  Bytes blocks;
  for (int b = 0; b < 1023; ++b) blocks += singleBlockDump(blockRecords("P"), 0, 0x00);
  Bytes lastSingles;
  for (int s = 0; s < 31; ++s) lastSingles += oneSingleDump(k1Record("S"), 0);
  const tool::BuildResult full = buildLibrary({{"big.syx", blocks + lastSingles}}, SectionBy::file);
  EXPECT_EQ(full.patchCount, 32767);
  EXPECT_THROW(buildLibrary({{"big.syx", blocks + lastSingles + lastSingles.substr(0, 97)}}, SectionBy::file),
               tool::ToolError)
      << "patch 32768";
}

}  // namespace
}  // namespace vorquill
