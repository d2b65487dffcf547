#include "patch_library/library.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/errors.h"
#include "support/library_fixture.h"
#include "support/memory_files.h"
#include "support/shared_names.h"

namespace vorquill {
namespace {

using namespace vorquill::testing;

class LoadLibraryTest : public ::testing::Test {
 protected:
  Library load() { return loadLibrary(files); }

  MemoryFileSystem files;
};

Bytes indexOfLines(int lines, int lineLength) {
  return fixtureIndexFile(fixturePatches(std::vector<std::string>(static_cast<std::size_t>(lines - 3), "P")),
                          lineLength);
}

struct LoadCase {
  const char* what;
  std::size_t dataLength;
  Bytes index;
  std::optional<int> patchCount;  // nothing: refused with `refusal`
  std::string refusal;
};

TEST_F(LoadLibraryTest, CountsRecordsAndAppliesTheMarginAndConsistencyRules) {
  const std::string margins = "k1Index.txt -- margins too wide for display";
  const std::string mismatch = "Mismatched index and data files";
  const Bytes firstLine78 = Bytes(78, 'x') + "\r\n";
  const Bytes firstLine79 = Bytes(79, 'x') + "\r\n";
  const Bytes exact = indexOfLines(5, 40);  // 3 header lines and 2 patches
  const LoadCase cases[] = {
      {"87n + 43 bytes: the fragment is not counted", 87 * 2 + 43, exact, 2, ""},
      {"87n + 44 bytes: the fragment counts", 87 * 2 + 44, indexOfLines(6, 40), 3, ""},
      {"87n + 44 bytes needs the extra line", 87 * 2 + 44, exact, std::nullopt, mismatch},
      {"empty data file", 0, indexOfLines(3, 40), 0, ""},
      {"index of exactly 3 + n lines", 87 * 2, exact, 2, ""},
      {"one byte short", 87 * 2, exact.substr(0, exact.size() - 1), std::nullopt, mismatch},
      {"more index lines than records", 87 * 2, indexOfLines(9, 40), 2, ""},
      {"first line of 78 characters: lineLength 80", 0, firstLine78 + firstLine78 + firstLine78, 0, ""},
      {"first line of 79 characters: lineLength 81", 0, firstLine79 + firstLine79 + firstLine79, std::nullopt, margins},
      {"first CR after byte 80", 0, Bytes(85, 'x') + "\r\n", std::nullopt, margins},
      {"no CR at all", 0, Bytes(200, 'x'), std::nullopt, margins},
      {"empty index file", 0, "", std::nullopt, margins},
      {"CR as the first byte: lineLength 2", 0, "\r\n\r\n\r\n", 0, ""},
  };
  for (const auto& c : cases) {
    files.setFile("k1Index.dat", Bytes(c.dataLength, 'd'));
    files.setFile("k1Index.txt", c.index);
    if (c.patchCount) {
      const Library library = load();
      EXPECT_EQ(library.patchCount, *c.patchCount) << c.what;
      EXPECT_EQ(library.dataNames.size(), 11u * (*c.patchCount + 1)) << c.what;
    } else {
      try {
        load();
        ADD_FAILURE() << c.what << ": accepted";
      } catch (const LibraryRefused& refused) {
        EXPECT_EQ(refused.what(), c.refusal) << c.what;
      }
    }
  }
}

TEST_F(LoadLibraryTest, LineLengthCountsTheTextTheCrAndTheByteAfter) {
  files.setFile("k1Index.dat", "");
  files.setFile("k1Index.txt", indexOfLines(3, 62));
  EXPECT_EQ(load().lineLength, 62);
}

TEST_F(LoadLibraryTest, OpeningChecksBothFilesBeforeAnyNameIsRead) {
  files.setFile("k1Index.dat", fixtureDataFile({"A", "B"}));
  files.setFile("k1Index.txt", indexOfLines(4, 40));  // one line short
  EXPECT_THROW(openLibrary(files), LibraryRefused);
  EXPECT_EQ(files.readsOf("k1Index.dat"), 0) << "the refusal comes before the names";

  files.setFile("k1Index.txt", indexOfLines(5, 40));
  Library library = openLibrary(files);
  EXPECT_EQ(library.patchCount, 2);
  EXPECT_EQ(library.lineLength, 40);
  EXPECT_TRUE(library.dataNames.empty());
  EXPECT_EQ(files.readsOf("k1Index.dat"), 0);
  buildNameTables(library);
  EXPECT_EQ(Library::slotName(library.dataNames, 2), "B         ");
  EXPECT_EQ(library.indexNamesUpper.size(), 33u);
}

TEST_F(LoadLibraryTest, MissingFilesAreNamedDataFileFirst) {
  try {
    load();
    FAIL() << "loaded without files";
  } catch (const MissingFileError& missing) {
    EXPECT_EQ(missing.fileName(), "k1Index.dat");
  }
  files.setFile("k1Index.dat", fixtureDataFile({"A"}));
  try {
    load();
    FAIL() << "loaded without an index";
  } catch (const MissingFileError& missing) {
    EXPECT_EQ(missing.fileName(), "k1Index.txt");
  }
  EXPECT_EQ(files.openFiles(), 0) << "the data file was closed again";
}

TEST_F(LoadLibraryTest, AFileThatPassesThePresenceCheckButWillNotOpenIsAProgramError) {
  files.setFile("k1Index.dat", fixtureDataFile({"A"}));
  files.setFile("k1Index.txt", indexOfLines(4, 40));
  files.failOpenOf("k1Index.txt");
  EXPECT_THROW(load(), ProgramError);
}

TEST_F(LoadLibraryTest, ReadErrorsAreProgramErrors) {
  files.setFile("k1Index.dat", fixtureDataFile({"A"}));
  files.setFile("k1Index.txt", indexOfLines(4, 40));
  files.failReadsOf("k1Index.dat");
  EXPECT_THROW(load(), ProgramError);
}

TEST_F(LoadLibraryTest, MoreThan32767RecordsIsAProgramError) {
  files.setFile("k1Index.txt", Bytes(2 * (3 + 32767), '\r'));  // lineLength 2
  files.setFile("k1Index.dat", Bytes(2850772, 'd'));
  EXPECT_EQ(load().patchCount, 32767);
  files.setFile("k1Index.dat", Bytes(2850773, 'd'));
  EXPECT_THROW(load(), ProgramError);
}

TEST_F(LoadLibraryTest, NameTablesHoldTheNamesInSlots) {
  files.setFile("k1Index.dat", fixtureDataFile({"Fretless 1", "brass"}));
  files.setFile("k1Index.txt", fixtureIndexFile(fixturePatches({"brass", "Fretless 1"})));
  const Library library = load();
  const Bytes nul(1, '\0');
  EXPECT_EQ(library.dataNames, Bytes(11, '\0') + "Fretless 1" + nul + "brass     " + nul);
  EXPECT_EQ(library.indexNames, Bytes(11, '\0') + "brass     " + nul + "Fretless 1" + nul);
  EXPECT_EQ(library.indexNamesUpper, Bytes(11, '\0') + "BRASS     " + nul + "FRETLESS 1" + nul);
  EXPECT_EQ(Library::slotName(library.indexNames, 2), "Fretless 1");
  EXPECT_EQ(Library::slotName(library.indexNames, 3), "") << "no slot beyond the table";
}

TEST_F(LoadLibraryTest, NamesCutShortByTheEndOfTheFileKeepTheirSlots) {
  // Lines of 20 bytes: the last patch's name runs past the end of the file.
  files.setFile("k1Index.dat", fixtureDataFile({"One", "Two"}));
  files.setFile("k1Index.txt", fixtureIndexFile(fixturePatches({"One", "Two"}), 20));
  const Library library = load();
  ASSERT_EQ(library.indexNames.size(), 33u);
  EXPECT_EQ(library.indexNames.substr(22, 7), "Two  \r\n");
  EXPECT_EQ(library.indexNames.substr(29), Bytes(4, '\0'));
}

TEST_F(LoadLibraryTest, ShortLinesGiveNamesThatRunIntoTheNextLines) {
  // lineLength 4: each name is read across the lines after it, and the
  // last few names run past the end of the file.
  files.setFile("k1Index.dat", fixtureDataFile({"A", "B", "C", "D"}));
  const Bytes index = "ab\r\ncd\r\nef\r\ngh\r\nij\r\nkl\r\nmn\r\nop\r\nqr\r\nst\r\n";  // 10 lines
  files.setFile("k1Index.txt", index);
  const Library library = load();
  ASSERT_EQ(library.lineLength, 4);
  for (int k = 1; k <= 4; ++k) {
    const std::size_t position = static_cast<std::size_t>((2 + k) * 4 + 13);
    Bytes expected = position < index.size() ? index.substr(position, 10) : Bytes();
    expected.resize(10, '\0');
    EXPECT_EQ(Library::slotName(library.indexNames, k), expected) << "patch " << k;
  }
}

TEST_F(LoadLibraryTest, ReadsArePositionedAndShortAtTheEnd) {
  files.setFile("k1Index.dat", fixtureDataFile({"A", "B"}) + "tail");
  files.setFile("k1Index.txt", fixtureIndexFile({{"A", "Keys  ", "first"}, {"B", "Pads  ", "second"}}, 40));
  const Library library = load();
  EXPECT_EQ(library.readIndexLine(2).substr(0, 31), Bytes("    2 Pads   ") + "B         " + "second" + "  ");
  EXPECT_EQ(library.readIndexLine(2).size(), 40u);
  EXPECT_EQ(library.readIndexLine(3), "") << "beyond the end of the file";
  EXPECT_EQ(library.readSectionField(1), "Keys  ");
  EXPECT_EQ(library.readDataRecord(2), fixtureRecord("B"));
  EXPECT_EQ(library.readDataRecord(3), "tail");
}

TEST(FindName, FirstSlotWinsAndCaseCounts) {
  const Bytes nul(1, '\0');
  const Bytes table = Bytes(11, '\0') + "Bass      " + nul + "Pad       " + nul + "Bass      " + nul;
  EXPECT_EQ(findName(table, "Bass      "), 1);
  EXPECT_EQ(findName(table, "Pad       "), 2);
  EXPECT_EQ(findName(table, "BASS      "), 0);
  EXPECT_EQ(findName(table, "Bass"), 1) << "a prefix still lies inside the slot";
  EXPECT_EQ(findName(table, "Organ     "), 0);
  EXPECT_EQ(findName(Bytes(11, '\0'), ""), 0) << "an empty library has no slot 1";
}

TEST_F(LoadLibraryTest, TheNthLineOfANameSendsTheNthRecordOfIt) {
  std::vector<SharedNamesLibrary> cases = sharedNamesLibraries();
  cases.insert(cases.end(), {
                                {"unique names, in another order", {"A", "B", "C"}, {"C", "A", "B"}, {3, 1, 2}, false},
                                {"case counts", {"a", "A", "a"}, {"A", "a", "a"}, {2, 1, 3}, false},
                                {"a name in no record", {"A", "A"}, {"Z", "A"}, {0, 1}, false},
                            });
  for (const auto& c : cases) {
    files.setFile("k1Index.dat", sharedNamesData(c));
    files.setFile("k1Index.txt", sharedNamesIndex(c));
    const Library library = load();
    const int count = library.patchCount;
    ASSERT_EQ(count, static_cast<int>(c.sent.size())) << c.what;
    EXPECT_EQ(recordsOfPatches(library, 1, count), c.sent) << c.what;
    for (int k = 1; k <= count; ++k) {
      EXPECT_EQ(library.recordOfPatch(k), c.sent[static_cast<std::size_t>(k - 1)]) << c.what << ", patch " << k;
      EXPECT_EQ(recordsOfPatches(library, k, count).front(), c.sent[static_cast<std::size_t>(k - 1)])
          << c.what << ", from patch " << k;
    }
    EXPECT_EQ(recordsOfPatches(library, 0, count + 1).front(), 0) << "no patch 0";
    EXPECT_EQ(recordsOfPatches(library, 0, count + 1).back(), 0) << "no patch after the last";
    EXPECT_EQ(library.recordOfPatch(count + 1), 0);
  }
}

TEST(SearchNames, ForwardFromTheNextPatchIgnoringCase) {
  const Bytes nul(1, '\0');
  // Patches 1 to 4: Warm Pad, Strings, warm bass, Brass
  const Bytes upper =
      Bytes(11, '\0') + "WARM PAD  " + nul + "STRINGS   " + nul + "WARM BASS " + nul + "BRASS     " + nul;
  EXPECT_EQ(searchNames(upper, "warm", 0), 1);
  EXPECT_EQ(searchNames(upper, "warm", 1), 3) << "starts after the current patch";
  EXPECT_EQ(searchNames(upper, "warm", 3), 0) << "never wraps round to patch 1";
  EXPECT_EQ(searchNames(upper, "ASS", 2), 3);
  EXPECT_EQ(searchNames(upper, "ass", 3), 4);
  EXPECT_EQ(searchNames(upper, "", 2), 3) << "empty text: the next patch";
  EXPECT_EQ(searchNames(upper, "", 4), 0) << "empty text at the last patch";
  EXPECT_EQ(searchNames(upper, "pad  s", 0), 0) << "matches stay inside one name";
}

// The search looks for a letter of the text before blanks and digits; a
// match must be found, and only from the slot asked, wherever that byte is.
TEST(SearchNames, TextsOfBlanksDigitsAndLettersMatchWhereTheyStand) {
  const Bytes nul(1, '\0');
  // Patches 1 to 4: "PIANO 12", "  7 UP", "PAD 9", "  Z" (the last name ends the table)
  const Bytes upper =
      Bytes(11, '\0') + "PIANO 12  " + nul + "  7 UP    " + nul + "PAD 9     " + nul + "        Z " + nul;
  const struct {
    const char* text;
    int after;
    int found;
  } cases[] = {
      {"O 12", 0, 1}, {"  7", 0, 2},   {"  7", 2, 0},  {"D 9", 0, 3},  {"9", 0, 3},      {"     Z", 0, 4},
      {"Z ", 3, 4},   {"     ", 1, 3}, {"12  ", 0, 1}, {"12  ", 1, 0}, {"UP    ", 0, 2}, {"Z  ", 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(searchNames(upper, c.text, c.after), c.found) << "'" << c.text << "' after patch " << c.after;
  }
  EXPECT_EQ(findName(upper, "        Z "), 4) << "the last slot, found by its letter";
}

}  // namespace
}  // namespace vorquill
