#include "librarian/content/patch_export.h"

#include <gtest/gtest.h>

#include "k1/sysex.h"
#include "k1/transfer.h"
#include "librarian/base/tool_error.h"
#include "librarian/content/program_library.h"
#include "midi/mpu401.h"
#include "support/program_fixture.h"

namespace vorquill {
namespace {

using namespace vorquill::testing;
using tool::exportDump;

// Index order differs from data order; "Twin" is in two records, the
// second line of it sending the second, and "High" has bytes the K1 would
// refuse, which the program sends unchanged and export refuses.
class ExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    high = fixtureRecord("High", static_cast<char>(0x9C));
    data = fixtureRecord("Brass") + fixtureRecord("Pad") + fixtureRecord("Twin", 0x21) + fixtureRecord("Twin", 0x42) +
           high + fixtureRecord("Solo");
    index = fixtureIndexFile(fixturePatches({"Twin", "High", "Pad", "Brass", "Twin", "Pad"}));
  }

  // What the program sends for the patch: the data-port bytes after the
  // first program change.
  Bytes sentByTheProgram(int patch, int location, int channel) {
    ProgramFixture fixture;
    fixture.setLibrary(data, index);
    fixture.load();
    fixture.program.selection.patchNo = patch;
    fixture.program.selection.k1Program = location;
    fixture.program.selection.midiChannel = channel;
    sendCurrentPatch(fixture.program);
    const Bytes written = fixture.ports.written(mpuDataPort);
    return written.size() < 2 ? Bytes() : written.substr(2, sysex::kOneSingleLength);
  }

  Bytes exported(int patch, int location, int channel) {
    MemoryFileSystem files;
    files.setFile("k1Index.dat", data);
    files.setFile("k1Index.txt", index);
    return exportDump(loadLibrary(files), patch, location, channel);
  }

  Bytes high;
  Bytes data;
  Bytes index;
};

TEST_F(ExportTest, IsByteForByteWhatTheProgramSends) {
  const struct {
    int patch;
    int location;
    int channel;
  } cases[] = {
      {1, 0, 1},    // IA1; the first record named Twin
      {3, 64, 2},   // EA1
      {4, 127, 9},  // eD8
      {5, 63, 16},  // iD8; the second record named Twin
      {6, 100, 1},  // the second index line named Pad: the only record of it
  };
  for (const auto& c : cases) {
    const Bytes sent = sentByTheProgram(c.patch, c.location, c.channel);
    ASSERT_EQ(sent.size(), 97u) << "patch " << c.patch;
    EXPECT_EQ(exported(c.patch, c.location, c.channel), sent) << "patch " << c.patch << " to " << c.location;
  }
  EXPECT_EQ(exported(1, 0, 1).substr(8, 87), fixtureRecord("Twin", 0x21)) << "the first record of the name";
  EXPECT_EQ(exported(5, 0, 1).substr(8, 87), fixtureRecord("Twin", 0x42)) << "the second record of the name";
}

TEST_F(ExportTest, RefusesWhatTheK1CannotTake) {
  // The program sends a record with bytes of 0x80 or more as it stands;
  // export, like send, refuses it and names the record.
  EXPECT_EQ(sentByTheProgram(2, 0, 1).substr(8, 87), high);
  try {
    exported(2, 0, 1);
    ADD_FAILURE() << "a record with a byte of 0x9C was exported";
  } catch (const tool::ToolError& error) {
    EXPECT_EQ(std::string(error.what()),
              "patch 2 'High      ' is record 5 of k1Index.dat, whose byte 10 is 0x9C: no MIDI data byte, so the K1 "
              "would take it as a MIDI command and break the dump off there; nothing was written");
  }

  index = fixtureIndexFile(fixturePatches({"Twin", "Gone", "Pad", "Brass", "Twin", "Pad"}));
  EXPECT_TRUE(sentByTheProgram(2, 0, 1).empty()) << "the program sends nothing for a name in no record";
  EXPECT_THROW(exported(2, 0, 1), tool::ToolError);

  data.resize(data.size() - 30);  // "Solo" is now 57 bytes: still counted, incomplete
  index = fixtureIndexFile(fixturePatches({"Twin", "High", "Pad", "Brass", "Twin", "Solo"}));
  EXPECT_TRUE(sentByTheProgram(6, 0, 1).empty()) << "nor for an incomplete record";
  try {
    exported(6, 0, 1);
    ADD_FAILURE() << "an incomplete record was exported";
  } catch (const tool::ToolError& error) {
    EXPECT_NE(std::string(error.what()).find("record 6 of k1Index.dat, which has only 57 of its 87 bytes"),
              std::string::npos)
        << error.what();
  }

  for (const int patch : {0, 7}) EXPECT_THROW(exported(patch, 0, 1), tool::ToolError) << patch;
}

}  // namespace
}  // namespace vorquill
