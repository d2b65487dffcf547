#include "librarian/content/library_list.h"

#include <gtest/gtest.h>

#include "librarian/content/program_library.h"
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
  rich[11] = 0x05;  // Poly2, four sources
  Bytes solo = fixtureRecord("Solo");
  solo[10] = 5;
  solo[11] = 0x02;
  MemoryFileSystem files;
  files.setFile("k1Index.dat",
                solo + fixtureRecord(oddName) + rich + fixtureRecord("Spare") + fixtureRecord("Part").substr(0, 60));
  files.setFile("k1Index.txt", fixtureIndexFile({{oddName, "\x01Keys\xB0"}, {"Gone"}, {"Solo"}, {"Rich"}, {"Part"}}));
  const tool::Listing listing = tool::listLibrary(loadLibrary(files));
  const std::vector<std::string> expected = {
      "   No Sect.  Name        Vol  Mode   Sources",
      "    1 \u263AKeys\u2591 Caf\u00E9\u2190[2J    (record 2: byte 3 is 0x82)",
      "    2 Sect   Gone        (not in the data file)",
      "    3 Sect   Solo          5  Solo   2",
      "    4 Sect   Rich         77  Poly2  4",
      "    5 Sect   Part        (record 5 incomplete)",
  };
  EXPECT_EQ(listing.lines, expected);
  EXPECT_EQ(listing.unsendable, 3);
}

// Repeated names: each patch is listed from its own record.
TEST(ListLibrary, EachPatchOfANameShowsItsOwnRecord) {
  Bytes data;
  for (const int volume : {10, 20, 30}) {
    Bytes init = fixtureRecord("INIT");
    init[10] = static_cast<char>(volume);
    data += init;
  }
  MemoryFileSystem files;
  files.setFile("k1Index.dat", data);
  files.setFile("k1Index.txt", fixtureIndexFile(fixturePatches({"INIT", "INIT", "INIT"})));
  const Library library = loadLibrary(files);
  const tool::Listing csv = tool::listLibrary(library, tool::ListFormat::csv);
  const std::vector<std::string> expected = {"No,Section,Name,Volume,Mode,Sources,Location", "1,Sect,INIT,10,Poly2,2,",
                                             "2,Sect,INIT,20,Poly2,2,", "3,Sect,INIT,30,Poly2,2,"};
  EXPECT_EQ(csv.lines, expected);
}

}  // namespace
}  // namespace vorquill
