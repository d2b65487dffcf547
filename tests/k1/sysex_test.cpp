/*
 * Tests the builders and the readers of K1 system exclusive messages against each other, against
 * literal bytes and against dumps read from test files. A message goes first through identify, or
 * identifyInFile for bytes from a file. The header this gives is then passed along with the same
 * bytes to isWhole, dumpRecords or wholeRecords, so a header has to be made before records can be
 * read. Most tests walk a table of cases, and SCOPED_TRACE names the row that failed.
 */
#include "k1/sysex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/k1_dumps.h"
#include "support/library_fixture.h"

namespace vorquill {
namespace {

using sysex::Kind;
using testing::byteString;
using testing::fixtureRecord;

// Fills record i with the byte i + 1, so a record read back shows its place in the block: index 3
// holds only 0x04. A reader that is off by one record or one byte then gives visibly wrong data.
std::vector<Bytes> records(std::size_t length, int count = sysex::kRecordsPerBlock) {
  std::vector<Bytes> result;
  for (int i = 0; i < count; ++i) result.push_back(Bytes(length, static_cast<char>(i + 1)));
  return result;
}

TEST(Sysex, EveryBuiltMessageIsToldApartAgain) {
  const Bytes single = fixtureRecord("Brass");
  const Bytes multi(75, '\x22');
  // The lengths follow from the layout: 8 header bytes, the data, a checksum per record and a
  // closing F7. A single is 8 + 87 + 1 + 1 = 97 and a multi 8 + 75 + 1 + 1 = 85. A block of 32
  // singles is 8 + 32 * 88 + 1 = 2825, one of 32 multis 8 + 32 * 76 + 1 = 2441.
  const struct {
    const char* what;
    Bytes message;
    Kind kind;
    int channel;
    // For single dumps the location splits into memory and number by 64: 127 gives memory 1,
    // number 63. Answers have no location, so memory stays 0 and number carries their function
    // byte, such as 0x43.
    int memory;
    int number;
    std::size_t length;
  } cases[] = {
      {"single to IA1", sysex::oneSingleDump(single, 0, 1), Kind::oneSingleDump, 1, 0, 0, 97},
      {"single to eD8 on 16", sysex::oneSingleDump(single, 127, 16), Kind::oneSingleDump, 16, 1, 63, 97},
      {"multi D8", sysex::oneMultiDump(multi, 0, 95, 3), Kind::oneMultiDump, 3, 0, 95, 85},
      {"singles i/e of the card", sysex::blockDump(records(87), 1, 0x20, 1), Kind::singleBlockDump, 1, 1, 0x20, 2825},
      {"multis", sysex::blockDump(records(75), 0, 0x40, 2), Kind::multiBlockDump, 2, 0, 0x40, 2441},
      {"one dump request", sysex::oneDumpRequest(1, 5, 4), Kind::oneDumpRequest, 4, 1, 5, 9},
      {"block request", sysex::blockDumpRequest(0, 0x40, 1), Kind::blockDumpRequest, 1, 0, 0x40, 9},
      {"machine ID request", sysex::machineIdRequest(5), Kind::machineIdRequest, 5, 0, 0, 5},
      {"machine ID answer", sysex::machineIdAnswer(5), Kind::machineIdAnswer, 5, 0, 0x61, 7},
      {"write complete", sysex::writeAnswer(0x40, 1), Kind::writeAnswer, 1, 0, 0x40, 7},
      {"no card", sysex::writeAnswer(0x43, 9), Kind::writeAnswer, 9, 0, 0x43, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.message.size(), c.length);
    const sysex::Header header = sysex::identify(c.message);
    EXPECT_EQ(header.kind, c.kind);
    EXPECT_EQ(header.midiChannel, c.channel);
    EXPECT_EQ(header.memory, c.memory);
    EXPECT_EQ(header.number, c.number);
    EXPECT_TRUE(sysex::isWhole(c.message, header));
    // The header comes from the full message, so only the missing F7 can make the difference here.
    EXPECT_FALSE(sysex::isWhole(c.message.substr(0, c.message.size() - 1), header)) << "cut short";
  }
}

TEST(Sysex, TheOneProgramDumpByteForByte) {
  const Bytes record = fixtureRecord("Brass");
  // Location 64 is the first of memory 1, hence 01 00 in bytes 6 and 7, and channel 16 goes out as
  // 0F because channels count from 0 in the message.
  const Bytes dump = dumpMessage(record, 64, 16);
  EXPECT_EQ(dump.substr(0, 8), byteString({0xF0, 0x40, 0x0F, 0x20, 0x00, 0x03, 0x01, 0x00}));
  EXPECT_EQ(dump.substr(8, 87), record);
  // Byte 95 is 8 + 87, the first after the record. The checksum is taken over the record alone,
  // not over the header.
  EXPECT_EQ(static_cast<unsigned char>(dump[95]), dumpChecksum(record));
  EXPECT_EQ(static_cast<unsigned char>(dump[96]), 0xF7);
  EXPECT_EQ(sysex::blockDumpRequest(1, 0x20, 2), byteString({0xF0, 0x40, 0x01, 0x01, 0x00, 0x03, 0x01, 0x20, 0xF7}));
  EXPECT_EQ(sysex::machineIdRequest(1), byteString({0xF0, 0x40, 0x00, 0x60, 0xF7}));
}

TEST(Sysex, OtherMessagesAreNamedForWhatTheyAre) {
  // Maker and machine are -1 where the message doesn't get as far as naming them or belongs to
  // another maker. The group byte counts too: 01 in place of 00 makes a message otherKawai
  // although its machine byte is 3. Empty input is unknown, not notSysex.
  const struct {
    const char* what;
    Bytes bytes;
    Kind kind;
    int maker;
    int machine;
  } cases[] = {
      {"a K4 single dump", byteString({0xF0, 0x40, 0x00, 0x20, 0x00, 0x04, 0x00, 0x00, 0x11, 0xF7}), Kind::otherKawai,
       0x40, 0x04},
      {"a K1 group 1", byteString({0xF0, 0x40, 0x00, 0x20, 0x01, 0x03, 0x00, 0x00, 0xF7}), Kind::otherKawai, 0x40, 3},
      {"Roland", byteString({0xF0, 0x41, 0x10, 0x42, 0x12, 0xF7}), Kind::otherMaker, 0x41, -1},
      {"the card as ss 02, a K4 habit", byteString({0xF0, 0x40, 0x00, 0x21, 0x00, 0x03, 0x02, 0x00, 0xF7}),
       Kind::otherK1, 0x40, 3},
      {"a block of kk 10", byteString({0xF0, 0x40, 0x00, 0x21, 0x00, 0x03, 0x00, 0x10, 0xF7}), Kind::otherK1, 0x40, 3},
      {"a function the K1 lacks", byteString({0xF0, 0x40, 0x00, 0x30, 0x00, 0x03, 0x00, 0x00, 0xF7}), Kind::otherK1,
       0x40, 3},
      {"no F0", byteString({0x90, 0x40, 0x7F}), Kind::notSysex, -1, -1},
      {"a header cut off", byteString({0xF0, 0x40, 0x00, 0x20, 0x00}), Kind::unknown, 0x40, -1},
      {"nothing", Bytes(), Kind::unknown, -1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const sysex::Header header = sysex::identify(c.bytes);
    EXPECT_EQ(header.kind, c.kind);
    EXPECT_EQ(header.maker, c.maker);
    EXPECT_EQ(header.machine, c.machine);
    // Several of these rows do end in F7, so a proper ending is not enough: a kind that isn't
    // recognised as a K1 message is never whole and yields no records.
    EXPECT_FALSE(sysex::isWhole(c.bytes, header));
    EXPECT_TRUE(sysex::dumpRecords(c.bytes, header).empty());
  }
}

// The answers are 5, 7 and 9 bytes long. Nine is also the length of a request, so length can't be
// what tells an answer.
TEST(Sysex, AnswersAreToldByTheirFunctionByteAtAnyLength) {
  for (const Bytes& answer :
       {byteString({0xF0, 0x40, 0x00, 0x42, 0xF7}), byteString({0xF0, 0x40, 0x00, 0x42, 0x00, 0x03, 0xF7}),
        byteString({0xF0, 0x40, 0x00, 0x42, 0x00, 0x03, 0x00, 0x00, 0xF7})}) {
    const sysex::Header header = sysex::identify(answer);
    EXPECT_EQ(header.kind, Kind::writeAnswer) << answer.size();
    EXPECT_EQ(header.number, 0x42) << answer.size();
    EXPECT_TRUE(sysex::isWhole(answer, header)) << answer.size();
  }
}

TEST(Sysex, RecordsOfABlockKnowTheirLocations) {
  const Bytes block = sysex::blockDump(records(87), 1, 0x20, 1);
  const auto found = sysex::dumpRecords(block, sysex::identify(block));
  ASSERT_EQ(found.size(), 32u);
  // Memory 1 starts at 64 and the block at 0x20, so the first record is at 64 + 32 = 96 and the
  // last at 96 + 31 = 127.
  EXPECT_EQ(found.front().location(), 96) << "eA1";
  EXPECT_EQ(found.back().location(), 127) << "eD8";
  EXPECT_EQ(found[3].data, Bytes(87, '\x04'));
  for (const auto& record : found) EXPECT_TRUE(record.checksumOk()) << record.location();

  const Bytes multis = sysex::blockDump(records(75), 0, 0x40, 1);
  const auto multi = sysex::dumpRecords(multis, sysex::identify(multis));
  ASSERT_EQ(multi.size(), 32u);
  // Multis are numbered from 0x40 on, so 32 of them run from 64 to 95.
  EXPECT_EQ(multi.front().number, 64);
  EXPECT_EQ(multi.back().number, 95);
  EXPECT_EQ(multi.back().data.size(), 75u);

  Bytes damaged = block;
  // Skips the header and two records of 87 data bytes plus checksum, then the third record's data.
  damaged[8 + 88 * 2 + 87] ^= 1;  // the third record's checksum
  const auto checked = sysex::dumpRecords(damaged, sysex::identify(damaged));
  EXPECT_TRUE(checked[1].checksumOk());
  EXPECT_FALSE(checked[2].checksumOk());

  // A block cut off: the records before the cut, each with its checksum.
  const sysex::Header header = sysex::identify(block);
  // dumpRecords refuses a message that isn't whole, while wholeRecords keeps what arrived
  // complete.
  EXPECT_TRUE(sysex::dumpRecords(block.substr(0, 8 + 3 * 88), header).empty());
  EXPECT_EQ(sysex::wholeRecords(block.substr(0, 8 + 3 * 88), header).size(), 3u);
  EXPECT_EQ(sysex::wholeRecords(block.substr(0, 8 + 3 * 88 - 1), header).size(), 2u) << "a checksum byte short";
  // Only the closing F7 is gone, so all 32 records still count. The next case is shorter than the
  // 8-byte header and has to give none.
  EXPECT_EQ(sysex::wholeRecords(block.substr(0, 2824), header).size(), 32u);
  EXPECT_EQ(sysex::wholeRecords(block.substr(0, 5), header).size(), 0u);
}

// identifyInFile reads memory 02 in a dump as memory 1 and keeps the fact in stampedTwo. The
// rewrite is limited to dumps and to 02: a request stamped 02 and a dump stamped 03 both stay
// otherK1 with their memory unchanged.
TEST(Sysex, AFilesDumpStampedMemory02IsTheCardsWhatTheK1SendsIsNot) {
  const struct {
    const char* what;
    Bytes bytes;
    Kind kind;
    int memory;
    bool stampedTwo;
    // Worked out with the corrected memory: the one-program dump is built for 128 + 5, which
    // stamps memory 2, number 5, and reads back as 64 + 5 = 69. The multi block gives 64 + 0x40 =
    // 128.
    int firstLocation;  // of its first record; -1 for none
  } cases[] = {
      {"a single block stamped 02", sysex::blockDump(records(87), 2, 0x20, 1), Kind::singleBlockDump, 1, true, 96},
      {"a one-program single stamped 02", sysex::oneSingleDump(Bytes(87, 1), 128 + 5, 3), Kind::oneSingleDump, 1, true,
       69},
      {"a multi block stamped 02", sysex::blockDump(records(75), 2, 0x40, 1), Kind::multiBlockDump, 1, true, 128},
      {"the card's block as the K1 sends it", sysex::blockDump(records(87), 1, 0x00, 1), Kind::singleBlockDump, 1,
       false, 64},
      {"a block request stamped 02", sysex::blockDumpRequest(2, 0x00, 1), Kind::otherK1, 2, false, -1},
      {"a single block stamped 03", sysex::blockDump(records(87), 3, 0x00, 1), Kind::otherK1, 3, false, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const sysex::Header header = sysex::identifyInFile(c.bytes);
    EXPECT_EQ(header.kind, c.kind);
    EXPECT_EQ(header.memory, c.memory);
    EXPECT_EQ(header.stampedTwo, c.stampedTwo);
    const auto found = sysex::dumpRecords(c.bytes, header);
    EXPECT_EQ(found.empty() ? -1 : found.front().location(), c.firstLocation);
    // The stamp lies in the header, outside the checksummed data, so correcting it leaves the
    // checksums valid.
    for (const auto& record : found) EXPECT_TRUE(record.checksumOk()) << record.location();
  }
  EXPECT_EQ(sysex::identify(sysex::blockDump(records(87), 2, 0x20, 1)).kind, Kind::otherK1)
      << "an answer from a K1 is read as it stands";
}

TEST(Sysex, RealDumpsAreReadAndBuiltAgainByteForByte) {
  const struct {
    const char* file;
    Kind kind;
  } cases[] = {
      {"knobkraft-single-IA1-fretless1.syx", Kind::oneSingleDump},
      {"knobkraft-single-IA2-fretless2.syx", Kind::oneSingleDump},
      {"edisyn-single-iD8-rimsnare.syx", Kind::oneSingleDump},
      {"edisyn-single-IA1-initpatch.syx", Kind::oneSingleDump},
      {"edisyn-multi-D8-initmulti.syx", Kind::oneMultiDump},
      {"knobkraft-block-card-kk00-singles.syx", Kind::singleBlockDump},
      {"knobkraft-block-card-kk20-singles.syx", Kind::singleBlockDump},
      {"knobkraft-block-card-multis.syx", Kind::multiBlockDump},
  };
  for (const auto& c : cases) {
    const auto dump = testing::k1TestFile(c.file);
    // The result is dereferenced from here on, so this check has to stay ahead of the first use.
    VORQUILL_NEEDS_K1_TESTDATA(dump);
    SCOPED_TRACE(c.file);
    const sysex::Header header = sysex::identify(*dump);
    // ASSERT rather than EXPECT, because the rebuilding below picks its builder by kind and
    // indexes data[0] and found[0].
    ASSERT_EQ(header.kind, c.kind);
    ASSERT_TRUE(sysex::isWhole(*dump, header));
    const auto found = sysex::dumpRecords(*dump, header);
    std::vector<Bytes> data;
    for (const auto& record : found) {
      EXPECT_TRUE(record.checksumOk()) << record.number;
      data.emplace_back(record.data);
    }
    Bytes rebuilt;
    // The single builder takes one location over both memories, the other two take memory and
    // number apart. All are given channel 1, so a dump file recorded on another channel would not
    // compare equal.
    if (c.kind == Kind::oneSingleDump) rebuilt = sysex::oneSingleDump(data[0], found[0].location(), 1);
    if (c.kind == Kind::oneMultiDump) rebuilt = sysex::oneMultiDump(data[0], header.memory, header.number, 1);
    if (c.kind == Kind::singleBlockDump || c.kind == Kind::multiBlockDump) {
      rebuilt = sysex::blockDump(data, header.memory, header.number, 1);
    }
    EXPECT_EQ(rebuilt, *dump);
  }
}

}  // namespace
}  // namespace vorquill
