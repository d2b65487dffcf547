/*
 * Lists small libraries held in memory and compares the resulting lines whole, in text, CSV and
 * JSON. Fixture records and index lines go into a MemoryFileSystem, loadLibrary reads them, and
 * listLibrary turns the library into a Listing: its lines in the index's order and a count of the
 * patches that cannot be sent. The expected rows cover odd bytes in names, missing and incomplete
 * records, repeated names and stored values outside a parameter's range.
 */
#include "librarian/content/library_list.h"

#include <gtest/gtest.h>

#include "k1/patch_fields.h"
#include "librarian/content/program_library.h"
#include "sim/plausible_patches.h"
#include "support/library_fixture.h"
#include "support/memory_files.h"

namespace vorquill {
namespace {

using namespace vorquill::testing;

TEST(ListLibrary, SummariesOfTheRecordsSentWhyTheOthersCannotBeAndLibraryBytesAsGlyphs) {
  // A name with a code page 437 letter and an escape sequence in it: its
  // record has a byte of 0x80 or more, which a K1 cannot take.
  const Bytes oddName = "Caf\x82\x1B[2J";
  Bytes rich = fixtureRecord("Rich");
  rich[10] = 77;    // volume
  // Byte 11 packs several settings: the low two bits are the poly mode, 1 for Poly2 here, and bit
  // 2 set means four sources. Solo's 0x02 below is mode 2 with that bit clear, hence two sources.
  rich[11] = 0x05;  // Poly2, four sources
  Bytes solo = fixtureRecord("Solo");
  solo[10] = 5;
  solo[11] = 0x02;
  MemoryFileSystem files;
  // The records lie in another order than the index lines, so a row must find its record by name.
  // Spare has no line and is not listed, Gone has a line and no record, and Part stops after 60 of
  // its 87 bytes.
  files.setFile("k1Index.dat",
                solo + fixtureRecord(oddName) + rich + fixtureRecord("Spare") + fixtureRecord("Part").substr(0, 60));
  files.setFile("k1Index.txt", fixtureIndexFile({{oddName, "\x01Keys\xB0"}, {"Gone"}, {"Solo"}, {"Rich"}, {"Part"}}));
  const tool::Listing listing = tool::listLibrary(loadLibrary(files));
  // The byte 0x1B shows as an arrow and so starts no escape sequence on a terminal. Volumes are
  // one above the stored byte: 5 shows as 6 and 77 as 78.
  const std::vector<std::string> expected = {
      "   No Sect.  Name        Vol  Mode   Sources",
      "    1 \u263AKeys\u2591 Caf\u00E9\u2190[2J    (record 2: byte 3 is 0x82)",
      "    2 Sect   Gone        (not in the data file)",
      "    3 Sect   Solo          6  Solo   2",
      "    4 Sect   Rich         78  Poly2  4",
      "    5 Sect   Part        (record 5 incomplete)",
  };
  EXPECT_EQ(listing.lines, expected);
  // The odd name, Gone and Part: the rows with a reason in brackets.
  EXPECT_EQ(listing.unsendable, 3);
}

// Repeated names: each patch is listed from its own record.
TEST(ListLibrary, EachPatchOfANameShowsItsOwnRecord) {
  Bytes data;
  for (const int volume : {10, 20, 30}) {
    Bytes init = fixtureRecord("INIT");
    // The volumes are what tell the three records apart. Taking the first record of that name for
    // each row would show 11 three times, where 11, 21 and 31 are due.
    init[10] = static_cast<char>(volume);
    data += init;
  }
  MemoryFileSystem files;
  files.setFile("k1Index.dat", data);
  files.setFile("k1Index.txt", fixtureIndexFile(fixturePatches({"INIT", "INIT", "INIT"})));
  const Library library = loadLibrary(files);
  const tool::Listing csv = tool::listLibrary(library, tool::ListFormat::csv);
  const std::vector<std::string> expected = {"No,Section,Name,Volume,Mode,Sources,Location", "1,Sect,INIT,11,Poly2,2,",
                                             "2,Sect,INIT,21,Poly2,2,", "3,Sect,INIT,31,Poly2,2,"};
  EXPECT_EQ(csv.lines, expected);
}

// The volume as the K1 shows it, 1-100; a stored value past 99 is no
// volume the K1 shows, and must not read as one: "?" in text and CSV, null
// in JSON with the field named in out_of_range. A poly mode past SOLO alike.
TEST(ListLibrary, VolumesOnTheK1sScaleAndStoredValuesOutsideItsRangeMarked) {
  const struct {
    const char* name;
    int volume;  // stored
    int polyMode;
  } patches[] = {
      {"Low", 0, 0},     // shown 1
      {"Top", 99, 0},    // shown 100
      {"Over", 100, 0},  // one past the K1's range: not 100 again
      {"Max", 127, 2},   // the most seven bits hold
      {"Mode3", 49, 3},
  };
  Bytes data;
  std::vector<std::string> names;
  for (const auto& patch : patches) {
    Bytes record = plausibleSingle(patch.name, 5);
    // Raw stored values let the record hold what lies outside the range: 127 in volume's seven
    // bits, 3 in the poly mode's two.
    setRawValue(field(SingleParam::volume), record, 0, patch.volume);
    setRawValue(field(SingleParam::polyMode), record, 0, patch.polyMode);
    setRawValue(field(SingleParam::sourceMode), record, 0, 1);
    data += record;
    names.push_back(patch.name);
  }
  MemoryFileSystem files;
  files.setFile("k1Index.dat", data);
  files.setFile("k1Index.txt", fixtureIndexFile(fixturePatches(names)));
  const Library library = loadLibrary(files);

  // In range the row shows stored plus one, so 99 gives 100. Past it the stored number stands
  // unchanged with its mark, which takes the blank after the column so that Mode stays in line.
  EXPECT_EQ(tool::listLibrary(library).lines, (std::vector<std::string>{
                                                  "   No Sect.  Name        Vol  Mode   Sources",
                                                  "    1 Sect   Low           1  Poly1  4",
                                                  "    2 Sect   Top         100  Poly1  4",
                                                  "    3 Sect   Over        100? Poly1  4",
                                                  "    4 Sect   Max         127? Solo   4",
                                                  "    5 Sect   Mode3        50  Mode?  4",
                                              }));
  EXPECT_EQ(tool::listLibrary(library, tool::ListFormat::csv).lines, (std::vector<std::string>{
                                                                         "No,Section,Name,Volume,Mode,Sources,Location",
                                                                         "1,Sect,Low,1,Poly1,4,",
                                                                         "2,Sect,Top,100,Poly1,4,",
                                                                         "3,Sect,Over,100?,Poly1,4,",
                                                                         "4,Sect,Max,127?,Solo,4,",
                                                                         "5,Sect,Mode3,50,Mode?,4,",
                                                                     }));
  // Null replaces just the value that is out of range: Mode3 keeps its volume of 50 and loses its
  // mode. Two neighbouring raw literals join into one line, and the last object has no comma after
  // it.
  EXPECT_EQ(tool::listLibrary(library, tool::ListFormat::json).lines,
            (std::vector<std::string>{
                "[",
                R"(  {"number": 1, "section": "Sect", "name": "Low", "volume": 1, "mode": "Poly1", "sources": 4, )"
                R"("out_of_range": []},)",
                R"(  {"number": 2, "section": "Sect", "name": "Top", "volume": 100, "mode": "Poly1", "sources": 4, )"
                R"("out_of_range": []},)",
                R"(  {"number": 3, "section": "Sect", "name": "Over", "volume": null, "mode": "Poly1", "sources": 4, )"
                R"("out_of_range": ["volume: 100, outside 0-99"]},)",
                R"(  {"number": 4, "section": "Sect", "name": "Max", "volume": null, "mode": "Solo", "sources": 4, )"
                R"("out_of_range": ["volume: 127, outside 0-99"]},)",
                R"(  {"number": 5, "section": "Sect", "name": "Mode3", "volume": 50, "mode": null, "sources": 4, )"
                R"("out_of_range": ["poly mode: 3, outside 0-2"]})",
                "]",
            }));
}

}  // namespace
}  // namespace vorquill
