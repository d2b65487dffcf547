#include "sysex_input.h"

#include <gtest/gtest.h>

#include "k1/location.h"
#include "support/k1_dumps.h"

namespace vorquill {
namespace {

using namespace vorquill::testing;
using tool::Notice;
using tool::readSysex;

Bytes nameOf(const tool::FoundSingle& single) { return single.record.substr(0, 10); }

TEST(ReadSysex, RealDumpsFromK1s) {
  const struct {
    const char* file;
    std::size_t singles;
    const char* firstCode;
    const char* firstName;
    const char* lastCode;
    const char* lastName;
  } cases[] = {
      {"knobkraft-single-IA1-fretless1.syx", 1, "IA1", "Fretless 1", "IA1", "Fretless 1"},
      {"knobkraft-single-IA2-fretless2.syx", 1, "IA2", "Fretless 2", "IA2", "Fretless 2"},
      {"edisyn-single-iD8-rimsnare.syx", 1, "iD8", "Rim+Snare ", "iD8", "Rim+Snare "},
      {"edisyn-single-IA1-initpatch.syx", 1, "IA1", "Init Patch", "IA1", "Init Patch"},
      // Card blocks: ss 01 gives E and e.
      {"knobkraft-block-card-kk00-singles.syx", 32, "EA1", "Peace     ", "ED8", "Gated K&Sn"},
      {"knobkraft-block-card-kk20-singles.syx", 32, "eA1", "Airy      ", "eD8", "Slapback  "},
  };
  for (const auto& c : cases) {
    const auto contents = k1TestFile(c.file);
    if (!contents) GTEST_SKIP() << "no K1 test data in " << k1TestDataFolder();
    const tool::SysexContents found = readSysex(*contents);
    ASSERT_EQ(found.singles.size(), c.singles) << c.file;
    EXPECT_TRUE(found.notices.empty()) << c.file << ": " << found.notices[0].text;
    EXPECT_EQ(formatLocation(found.singles.front().location), c.firstCode) << c.file;
    EXPECT_EQ(nameOf(found.singles.front()), c.firstName) << c.file;
    EXPECT_EQ(formatLocation(found.singles.back().location), c.lastCode) << c.file;
    EXPECT_EQ(nameOf(found.singles.back()), c.lastName) << c.file;
    EXPECT_EQ(found.singles.front().record, contents->substr(8, 87)) << c.file << ": the data bytes unchanged";
  }
}

TEST(ReadSysex, RealMultiDumpsAreSkippedWithANote) {
  for (const char* file : {"knobkraft-block-card-multis.syx", "edisyn-multi-D8-initmulti.syx"}) {
    const auto contents = k1TestFile(file);
    if (!contents) GTEST_SKIP() << "no K1 test data in " << k1TestDataFolder();
    const tool::SysexContents found = readSysex(*contents);
    EXPECT_TRUE(found.singles.empty()) << file;
    ASSERT_EQ(found.notices.size(), 1u) << file;
    EXPECT_EQ(found.notices[0].kind, Notice::Kind::note) << file;
    EXPECT_NE(found.notices[0].text.find("multi"), std::string::npos) << found.notices[0].text;
  }
}

TEST(ReadSysex, AnyMixOfMessagesInFileOrder) {
  const Bytes identityAnswer = byteString({0xF0, 0x40, 0x00, 0x61, 0x00, 0x03, 0xF7});
  const Bytes contents = oneSingleDump(k1Record("First"), 5) + identityAnswer +
                         singleBlockDump(blockRecords("B"), 1, 0x20, 16) + oneSingleDump(k1Record("Last"), 127, 2);
  const tool::SysexContents found = readSysex(contents);
  ASSERT_EQ(found.singles.size(), 34u);
  EXPECT_EQ(nameOf(found.singles[0]), "First     ");
  EXPECT_EQ(formatLocation(found.singles[0].location), "IA6");
  EXPECT_EQ(nameOf(found.singles[1]), "B1        ");
  EXPECT_EQ(formatLocation(found.singles[1].location), "eA1") << "ss 1, kk 0x20: record 1 is e A1";
  EXPECT_EQ(nameOf(found.singles[32]), "B32       ");
  EXPECT_EQ(formatLocation(found.singles[32].location), "eD8");
  EXPECT_EQ(found.singles[1].record, k1Record("B1", 1));
  EXPECT_EQ(formatLocation(found.singles[33].location), "eD8");
  ASSERT_EQ(found.notices.size(), 1u);
  EXPECT_EQ(found.notices[0].kind, Notice::Kind::note);
  EXPECT_NE(found.notices[0].text.find("offset 97 (F0 40 00 61 ...)"), std::string::npos) << found.notices[0].text;
}

Bytes withByte(Bytes bytes, std::size_t offset, int value) {
  bytes[offset] = static_cast<char>(value);
  return bytes;
}

TEST(ReadSysex, BadInputsAreReported) {
  const Bytes single = oneSingleDump(k1Record("Single"), 0);
  const Bytes block = singleBlockDump(blockRecords("R"), 0, 0x00);
  const std::size_t record7 = 8 + 6 * 88;  // first data byte of block record 7
  Bytes shortBlock = block;
  shortBlock.erase(100, 88);
  Bytes highRecord = k1Record("High");
  highRecord[30] = static_cast<char>(0x80);
  Bytes controlName = k1Record("Tab");
  controlName[3] = '\t';
  Bytes multiBlock = byteString({0xF0, 0x40, 0x00, 0x21, 0x00, 0x03, 0x00, 0x40}) + Bytes(32 * 76, 0x10) + "\xF7";
  Bytes oneMulti = byteString({0xF0, 0x40, 0x00, 0x20, 0x00, 0x03, 0x00, 0x5F}) + Bytes(76, 0x10) + "\xF7";

  const struct {
    const char* what;
    Bytes contents;
    std::size_t kept;
    Notice::Kind kind;
    const char* says;
  } cases[] = {
      {"truncated block", block.substr(0, 2000), 0, Notice::Kind::problem,
       "single block dump at offset 0 is cut off after 2000 bytes of the 2825 it needs by the end of the file"},
      {"truncated block before a whole single", block.substr(0, 2000) + single, 1, Notice::Kind::problem,
       "cut off after 2000 bytes of the 2825 it needs by the next message"},
      // Cut off where the next message's F7 stands just where its own would.
      {"block cut off before a single that ends at 2825", block.substr(0, 2728) + single, 1, Notice::Kind::problem,
       "cut off after 2728 bytes of the 2825 it needs by the next message"},
      {"block short by a record but ended", shortBlock, 0, Notice::Kind::problem,
       "has 2737 bytes instead of 2825 (truncated)"},
      {"single with a wrong checksum", withByte(single, 95, single[95] ^ 1), 0, Notice::Kind::problem,
       "the checksum byte is"},
      {"block record 7 with a wrong checksum", withByte(block, record7 + 87, block[record7 + 87] ^ 0x10), 31,
       Notice::Kind::problem, "record 7 (IA7) 'R7        ': the checksum byte is"},
      {"a byte of 0x80 (the checksum agrees)", oneSingleDump(highRecord, 0), 0, Notice::Kind::problem,
       "byte 30 of the record is 0x80"},
      // Known lengths frame a dump, so F7 in a record cuts nothing short.
      {"0xF7 inside a block record", withByte(block, record7 + 20, 0xF7), 31, Notice::Kind::problem,
       "record 7 (IA7) 'R7        ': byte 20 of the record is 0xF7"},
      {"control byte in a name", oneSingleDump(controlName, 0), 0, Notice::Kind::problem, "control byte 0x09"},
      {"multi block", multiBlock, 0, Notice::Kind::note, "skipped the multi block dump at offset 0"},
      {"one-program multi", oneMulti, 0, Notice::Kind::note, "skipped the one-program multi dump at offset 0"},
      {"another maker's message", byteString({0xF0, 0x43, 0x10, 0x4C, 0x00, 0xF7}) + single, 1, Notice::Kind::note,
       "it is no K1 single dump"},
      {"bytes between messages", single + "\xFE\xFE" + single, 2, Notice::Kind::note,
       "skipped 2 bytes outside any message at offset 97"},
      {"non-SysEx file", Bytes("MThd\0\0\0\x06", 8), 0, Notice::Kind::problem, "not a SysEx file: it begins with 0x4D"},
      {"empty file", "", 0, Notice::Kind::problem, "the file is empty"},
  };
  for (const auto& c : cases) {
    const tool::SysexContents found = readSysex(c.contents);
    EXPECT_EQ(found.singles.size(), c.kept) << c.what;
    ASSERT_EQ(found.notices.size(), 1u) << c.what;
    EXPECT_EQ(found.notices[0].kind, c.kind) << c.what;
    EXPECT_NE(found.notices[0].text.find(c.says), std::string::npos) << c.what << ": " << found.notices[0].text;
  }
}

}  // namespace
}  // namespace vorquill
