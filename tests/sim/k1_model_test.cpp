#include "sim/k1_model.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <vector>

#include "k1/single_record.h"
#include "k1/sysex.h"
#include "k1/transfer.h"
#include "support/k1_dumps.h"
#include "support/library_fixture.h"

namespace vorquill {
namespace {

using testing::fixtureRecord;

Bytes answer(int code, int channel = 1) {
  return Bytes{'\xF0', '\x40', static_cast<char>(channel - 1), static_cast<char>(code), '\x00', '\x03', '\xF7'};
}

K1Settings settings(bool protect, bool card, bool connected = true, int channel = 1) {
  K1Settings s;
  s.channel = channel;
  s.memoryProtect = protect;
  s.cardInserted = card;
  s.midiOutConnected = connected;
  return s;
}

Bytes with(Bytes message, std::size_t offset, char value) {
  message[offset] = value;
  return message;
}

const Bytes kRecord = fixtureRecord("Brass 1");
const Bytes kDumpIA1 = dumpMessage(kRecord, 0, 1);
constexpr int kNone = -1;

TEST(K1Model, AnswersDumps) {
  // A record byte of 0x80 or more: the checksum is taken over it as dumpMessage sends it.
  Bytes highRecord = kRecord;
  highRecord[40] = '\x80';
  Bytes endInRecord = kRecord;
  endInRecord[20] = '\xF7';  // ends the message early; the rest is not a message

  struct Case {
    const char* what;
    K1Settings k1;
    Bytes message;
    Bytes expected;
    int storedSlot;
  };
  const Case cases[] = {
      {"internal IA1", {}, kDumpIA1, answer(0x40), 0},
      {"internal iD8", {}, dumpMessage(kRecord, 63, 1), answer(0x40), 63},
      {"card EA1", {}, dumpMessage(kRecord, 64, 1), answer(0x40), 64},
      {"card eD8", {}, dumpMessage(kRecord, 127, 1), answer(0x40), 127},
      {"channel 16", settings(false, true, true, 16), dumpMessage(kRecord, 5, 16), answer(0x40, 16), 5},
      {"bad checksum", {}, with(kDumpIA1, 95, static_cast<char>(kDumpIA1[95] ^ 1)), answer(0x41), kNone},
      {"one byte short", {}, kDumpIA1.substr(0, 40) + kDumpIA1.substr(41), answer(0x41), kNone},
      {"one byte long", {}, kDumpIA1.substr(0, 40) + '\x11' + kDumpIA1.substr(40), answer(0x41), kNone},
      // A status byte ends the message before its F7: it is not answered.
      {"record byte 0x80", {}, dumpMessage(highRecord, 0, 1), "", kNone},
      {"0xF7 inside the record", {}, dumpMessage(endInRecord, 0, 1), answer(0x41), kNone},
      {"checksum byte 0x80", {}, with(kDumpIA1, 95, '\x80'), "", kNone},
      // Real-time bytes belong to no message.
      {"a clock inside", {}, kDumpIA1.substr(0, 40) + '\xF8' + kDumpIA1.substr(40), answer(0x40), 0},
      {"active sensing before the F7", {}, kDumpIA1.substr(0, 96) + '\xFE' + '\xF7', answer(0x40), 0},
      {"pp 64, a multi", {}, with(kDumpIA1, 7, 64), answer(0x41), kNone},
      {"ss 2", {}, with(kDumpIA1, 6, 2), answer(0x41), kNone},
      {"protect, internal", settings(true, true), kDumpIA1, answer(0x42), kNone},
      {"protect, card", settings(true, true), dumpMessage(kRecord, 64, 1), answer(0x42), kNone},
      {"no card, card", settings(false, false), dumpMessage(kRecord, 70, 1), answer(0x43), kNone},
      {"no card, internal", settings(false, false), kDumpIA1, answer(0x40), 0},
      // The first problem decides: malformed, then no card, then protect.
      {"no card, bad checksum", settings(false, false), with(dumpMessage(kRecord, 70, 1), 95, 0), answer(0x41), kNone},
      {"protect and no card", settings(true, false), dumpMessage(kRecord, 70, 1), answer(0x43), kNone},
      {"silent: stored, no answer", settings(false, true, false), kDumpIA1, "", 0},
      // Not for this K1: no answer, nothing stored.
      {"channel 2 dump, K1 on 1", {}, dumpMessage(kRecord, 0, 2), "", kNone},
      {"another maker", {}, with(kDumpIA1, 1, 0x41), "", kNone},
      {"group 1", {}, with(kDumpIA1, 4, 1), "", kNone},
      {"another machine", {}, with(kDumpIA1, 5, 4), "", kNone},
      {"block dump of a one-dump's length", {}, with(kDumpIA1, 3, 0x21), answer(0x41), kNone},
      {"header cut short", {}, Bytes{'\xF0', '\x40', '\x00', '\x20', '\xF7'}, "", kNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    K1Model k1(c.k1);
    EXPECT_EQ(k1.receive(c.message), c.expected);
    for (int slot = 0; slot < K1Model::kSlots; ++slot) {
      if (slot == c.storedSlot) {
        EXPECT_EQ(k1.single(slot), kRecord) << "slot " << slot;
      } else {
        EXPECT_FALSE(k1.single(slot).has_value()) << "slot " << slot;
      }
    }
  }
}

// An interface that went away in the middle of a dump leaves it unfinished
// at the K1; the next send begins with a status byte, which ends it.
TEST(K1Model, AStatusByteEndsAMessageLeftUnfinished) {
  const Bytes cut = kDumpIA1.substr(0, 48);
  const Bytes next = fixtureRecord("Next");
  const Bytes nextDump = dumpMessage(next, 9, 1);
  const struct {
    const char* what;
    Bytes bytes;
    Bytes expected;
    int storedSlot;  // holds `next`
    std::optional<int> program;
  } cases[] = {
      {"the next send's program change", cut + "\xC0\x0A" + nextDump, answer(0x40), 9, 10},
      {"the next dump at once", cut + nextDump, answer(0x40), 9, std::nullopt},
      {"a note on", cut + "\x90\x40\x7F" + nextDump, answer(0x40), 9, std::nullopt},
      {"song select", cut + "\xF3\x01" + nextDump, answer(0x40), 9, std::nullopt},
      {"tune request", cut + "\xF6" + nextDump, answer(0x40), 9, std::nullopt},
      // Answered with the record it holds there, in the dump a send makes of it.
      {"a request after it", cut + Bytes("\xF0\x40\x00\x00\x00\x03\x00\x09\xF7", 9), nextDump, kNone, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    K1Model k1;
    k1.setSingle(9, next);
    EXPECT_EQ(k1.receive(c.bytes), c.expected);
    EXPECT_FALSE(k1.single(0).has_value()) << "the cut dump is not kept";
    EXPECT_EQ(k1.single(9), c.storedSlot == 9 ? std::optional<Bytes>(next) : std::nullopt);
    EXPECT_EQ(k1.programChange(), c.program);
  }

  // A real-time byte does not end it: the rest of the dump completes it.
  K1Model k1;
  EXPECT_EQ(k1.receive(cut + "\xF8" + kDumpIA1.substr(48)), answer(0x40));
  EXPECT_EQ(k1.single(0), kRecord);
}

TEST(K1Model, AnswersOnlyAtTheEndOfTheMessage) {
  K1Model k1;
  for (std::size_t i = 0; i + 1 < kDumpIA1.size(); ++i) {
    ASSERT_EQ(k1.receive(static_cast<std::uint8_t>(kDumpIA1[i])), "") << "byte " << i;
  }
  EXPECT_EQ(k1.receive(0xF7), answer(0x40));
}

TEST(K1Model, KeepsTheLastRecordWrittenToEachSlot) {
  K1Model k1;
  const Bytes a = fixtureRecord("A", 0x01);
  const Bytes b = fixtureRecord("B", 0x02);
  const Bytes c = fixtureRecord("C", 0x03);
  EXPECT_EQ(k1.receive(dumpMessage(a, 0, 1) + dumpMessage(b, 127, 1) + dumpMessage(c, 0, 1)),
            answer(0x40) + answer(0x40) + answer(0x40));
  EXPECT_EQ(k1.single(0), c);
  EXPECT_EQ(k1.single(127), b);
  EXPECT_FALSE(k1.single(1).has_value());
  EXPECT_FALSE(k1.single(64).has_value());
}

TEST(K1Model, RecordsTheLastProgramChangeOnItsChannel) {
  struct Case {
    const char* what;
    Bytes bytes;
    std::optional<int> program;
  };
  const Case cases[] = {
      {"none", "", std::nullopt},
      {"one", "\xC0\x05", 5},
      {"the last one", "\xC0\x05\xC0\x7F", 127},
      {"running status", "\xC0\x05\x06", 6},
      {"another channel", "\xC1\x05", std::nullopt},
      {"real time inside", "\xC0\xF8\x09", 9},
      {"after a note on", Bytes("\x90\x40\x7F\xC0\x00", 5), 0},
      {"note data is no program", "\xC0\x03\x90\x40\x7F\x05", 3},
      {"SysEx ends running status", "\xC0\x03\xF0\x7D\xF7\x05", 3},
      {"status without data", "\xC0", std::nullopt},
      {"the dump around it", "\xC0\x01" + kDumpIA1 + Bytes("\xC0\x00", 2), 0},
  };
  for (const auto& c : cases) {
    K1Model k1;
    k1.receive(c.bytes);
    EXPECT_EQ(k1.programChange(), c.program) << c.what;
  }
}

Bytes readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Dumps made by real K1s, kept beside the repository.
class RealDumps : public ::testing::Test {
 protected:
  void SetUp() override { VORQUILL_NEEDS_K1_TESTDATA(std::filesystem::is_directory(kFolder)); }
  Bytes dump(const std::string& name) const {
    const Bytes bytes = readFile(kFolder / name);
    EXPECT_FALSE(bytes.empty()) << name;
    return bytes;
  }
  const std::filesystem::path kFolder = testing::k1TestDataFolder();
};

TEST_F(RealDumps, SinglesAreWrittenWhereTheySay) {
  const std::pair<const char*, int> files[] = {{"knobkraft-single-IA1-fretless1.syx", 0},
                                               {"knobkraft-single-IA2-fretless2.syx", 1},
                                               {"edisyn-single-iD8-rimsnare.syx", 63},
                                               {"edisyn-single-IA1-initpatch.syx", 0}};
  for (const auto& [name, slot] : files) {
    K1Model k1;
    const Bytes bytes = dump(name);
    EXPECT_EQ(k1.receive(bytes), answer(0x40)) << name;
    EXPECT_EQ(k1.single(slot), bytes.substr(8, 87)) << name;
  }
}

TEST_F(RealDumps, BlocksAndMultisAreTakenWhole) {
  K1Model k1;
  const Bytes singles = dump("knobkraft-block-card-kk20-singles.syx");
  const Bytes multis = dump("knobkraft-block-card-multis.syx");
  const Bytes multi = dump("edisyn-multi-D8-initmulti.syx");
  EXPECT_EQ(k1.receive(singles + multis + multi), answer(0x40) + answer(0x40) + answer(0x40));
  const auto singleRecords = sysex::dumpRecords(singles, sysex::identify(singles));
  ASSERT_EQ(singleRecords.size(), 32u);
  for (int i = 0; i < 32; ++i) {
    EXPECT_EQ(k1.singleRecord(96 + i), singleRecords[static_cast<std::size_t>(i)].data) << "eA1 + " << i;
    EXPECT_EQ(k1.single(96 + i), Bytes(singleRecords[static_cast<std::size_t>(i)].data)) << "eA1 + " << i;
  }
  const auto multiRecords = sysex::dumpRecords(multis, sysex::identify(multis));
  for (int i = 0; i < 32; ++i) {
    EXPECT_EQ(k1.multiRecord(32 + i), multiRecords[static_cast<std::size_t>(i)].data) << "card multi " << i;
  }
  EXPECT_EQ(k1.multiRecord(31), multi.substr(8, 75)) << "internal multi D8";
  EXPECT_FALSE(k1.single(0).has_value()) << "the internal singles are untouched";
}

TEST(K1Model, StartsWithPlausibleSinglesAndMultisEverywhere) {
  const K1Model k1;
  std::set<Bytes> names;
  for (int slot = 0; slot < K1Model::kSlots; ++slot) {
    const Bytes& record = k1.singleRecord(slot);
    ASSERT_EQ(record.size(), 87u) << slot;
    for (const char byte : record) ASSERT_LT(static_cast<unsigned char>(byte), 0x80) << "slot " << slot;
    EXPECT_GE(summarizeSingle(record).volume, 60) << slot;
    names.insert(record.substr(0, 10));
    EXPECT_FALSE(k1.single(slot).has_value()) << "nothing written yet, slot " << slot;
  }
  EXPECT_EQ(names.size(), 128u) << "every single has a name of its own";
  EXPECT_EQ(k1.singleRecord(0).substr(0, 10), "Grand 1   ");
  for (int slot = 0; slot < K1Model::kMultiSlots; ++slot) {
    const Bytes& record = k1.multiRecord(slot);
    ASSERT_EQ(record.size(), 75u) << slot;
    for (const char byte : record) ASSERT_LT(static_cast<unsigned char>(byte), 0x80) << "multi " << slot;
    for (int section = 0; section < 8; ++section) {
      EXPECT_LT(record[static_cast<std::size_t>(11 + section)], 64) << "a section plays a single of its memory";
      EXPECT_LE(record[static_cast<std::size_t>(19 + section)], record[static_cast<std::size_t>(27 + section)])
          << "the key range runs upwards";
    }
  }
}

Bytes request(int function, int memory, int number, int channel = 1) {
  return Bytes{'\xF0', '\x40', static_cast<char>(channel - 1), static_cast<char>(function),
               '\x00', '\x03', static_cast<char>(memory),      static_cast<char>(number),
               '\xF7'};
}

std::vector<Bytes> singlesOf(const K1Model& k1, int first) {
  std::vector<Bytes> records;
  for (int i = 0; i < 32; ++i) records.push_back(k1.singleRecord(first + i));
  return records;
}

std::vector<Bytes> multisOf(const K1Model& k1, int first) {
  std::vector<Bytes> records;
  for (int i = 0; i < 32; ++i) records.push_back(k1.multiRecord(first + i));
  return records;
}

TEST(K1Model, AnswersRequests) {
  const K1Model fresh;
  struct Case {
    const char* what;
    K1Settings k1;
    Bytes message;
    Bytes expected;
  };
  const Case cases[] = {
      {"machine ID", {}, Bytes("\xF0\x40\x00\x60\xF7", 5), Bytes("\xF0\x40\x00\x61\x00\x03\xF7", 7)},
      {"machine ID, channel 9", settings(false, true, true, 9), Bytes("\xF0\x40\x08\x60\xF7", 5),
       Bytes("\xF0\x40\x08\x61\x00\x03\xF7", 7)},
      {"machine ID for another channel", {}, Bytes("\xF0\x40\x01\x60\xF7", 5), ""},
      {"block I/E", {}, request(0x01, 0, 0x00), sysex::blockDump(singlesOf(fresh, 0), 0, 0x00, 1)},
      {"block i/e", {}, request(0x01, 0, 0x20), sysex::blockDump(singlesOf(fresh, 32), 0, 0x20, 1)},
      {"block of multis", {}, request(0x01, 0, 0x40), sysex::blockDump(multisOf(fresh, 0), 0, 0x40, 1)},
      {"card block e", {}, request(0x01, 1, 0x20), sysex::blockDump(singlesOf(fresh, 96), 1, 0x20, 1)},
      {"card multis", {}, request(0x01, 1, 0x40), sysex::blockDump(multisOf(fresh, 32), 1, 0x40, 1)},
      {"one single iD8", {}, request(0x00, 0, 63), sysex::oneSingleDump(fresh.singleRecord(63), 63, 1)},
      {"one card single", {}, request(0x00, 1, 5), sysex::oneSingleDump(fresh.singleRecord(69), 69, 1)},
      {"one multi", {}, request(0x00, 1, 70), sysex::oneMultiDump(fresh.multiRecord(38), 1, 70, 1)},
      // Reading is no writing: memory protect does not matter.
      {"protect", settings(true, true), request(0x01, 0, 0x00), sysex::blockDump(singlesOf(fresh, 0), 0, 0x00, 1)},
      {"card without a card", settings(false, false), request(0x01, 1, 0x00), answer(0x43)},
      {"internal without a card", settings(false, false), request(0x00, 0, 3),
       sysex::oneSingleDump(fresh.singleRecord(3), 3, 1)},
      {"silent", settings(false, true, false), request(0x01, 0, 0x00), ""},
      {"another channel", {}, request(0x01, 0, 0x00, 2), ""},
      {"bank 0x10", {}, request(0x01, 0, 0x10), ""},
      {"pp 96", {}, request(0x00, 0, 96), ""},
      {"ss 2", {}, request(0x01, 2, 0x00), ""},
      {"a byte too many", {}, request(0x01, 0, 0x00).insert(8, 1, '\x00'), ""},
  };
  for (const auto& c : cases) {
    K1Model k1(c.k1);
    EXPECT_EQ(k1.receive(c.message), c.expected) << c.what;
  }
}

TEST(K1Model, TakesBlockDumpsWholeOrNotAtAll) {
  const std::vector<Bytes> records = testing::blockRecords("Blk");
  const Bytes iBlock = sysex::blockDump(records, 0, 0x20, 1);
  Bytes badRecord = iBlock;
  badRecord[8 + 16 * 88 + 20] ^= 0x01;  // record 17's data, not its checksum
  std::vector<Bytes> multis;
  for (int i = 0; i < 32; ++i) multis.push_back(Bytes(75, static_cast<char>(i + 1)));
  const Bytes multiBlock = sysex::blockDump(multis, 1, 0x40, 1);
  struct Case {
    const char* what;
    K1Settings k1;
    Bytes message;
    Bytes expected;
    bool kept;
  };
  const Case cases[] = {
      {"singles to iA1-iD8", {}, iBlock, answer(0x40), true},
      {"a bad checksum in record 17", {}, badRecord, answer(0x41), false},
      {"one byte short", {}, iBlock.substr(0, 100) + iBlock.substr(101), answer(0x41), false},
      {"protect", settings(true, true), iBlock, answer(0x42), false},
      {"multis to the card", {}, multiBlock, answer(0x40), true},
      {"multis to the card, no card", settings(false, false), multiBlock, answer(0x43), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    K1Model k1(c.k1);
    const K1Model before(c.k1);
    EXPECT_EQ(k1.receive(c.message), c.expected);
    const bool multi = c.message[7] == 0x40;
    for (int i = 0; i < 32; ++i) {
      const auto index = static_cast<std::size_t>(i);
      if (multi) {
        EXPECT_EQ(k1.multiRecord(32 + i), c.kept ? multis[index] : before.multiRecord(32 + i)) << i;
      } else {
        EXPECT_EQ(k1.singleRecord(32 + i), c.kept ? records[index] : before.singleRecord(32 + i)) << i;
      }
    }
  }
}

TEST(K1Model, WhatOneSendsAnotherTakes) {
  K1Model from;
  K1Settings onChannel3;
  onChannel3.channel = 3;
  K1Model to(onChannel3);
  for (const int bank : {0x00, 0x20}) {
    Bytes block = from.receive(request(0x01, 1, bank));
    block[2] = 0x02;
    EXPECT_EQ(to.receive(block), answer(0x40, 3));
  }
  for (int slot = 64; slot < 128; ++slot) EXPECT_EQ(to.singleRecord(slot), from.singleRecord(slot)) << slot;
}

}  // namespace
}  // namespace vorquill
