#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "common/bytes.h"
#include "k1/single_record.h"
#include "midi/midi_status.h"

namespace vorquill::sysex {

// The K1's System Exclusive messages (n = MIDI channel - 1):
//   one dump            F0 40 0n 20 00 03 ss pp  data checksum  F7
//   block dump          F0 40 0n 21 00 03 ss kk  32 x (data checksum)  F7
//   one dump request    F0 40 0n 00 00 03 ss pp  F7
//   block dump request  F0 40 0n 01 00 03 ss kk  F7
//   machine ID request  F0 40 0n 60 F7, answered F0 40 0n 61 00 03 F7
//   write answer        F0 40 0n cc 00 03 F7, cc 40-43
// ss: 00 internal memory, 01 card. pp: 0-63 singles (I/E A1..D8 then
// i/e A1..D8), 64-95 multis. kk: 00 singles I/E, 20 singles i/e, 40 multis.

constexpr std::uint8_t kKawaiId = 0x40;
constexpr std::uint8_t kK1Group = 0x00;
constexpr std::uint8_t kK1Machine = 0x03;  // K1, K1m and K1r alike
constexpr std::uint8_t kK4Machine = 0x04;  // its messages differ from the K1's

// Function codes, byte 3.
constexpr std::uint8_t kOneDumpRequest = 0x00;
constexpr std::uint8_t kBlockDumpRequest = 0x01;
constexpr std::uint8_t kOneDump = 0x20;
constexpr std::uint8_t kBlockDump = 0x21;
constexpr std::uint8_t kWriteComplete = 0x40;
constexpr std::uint8_t kWriteError = 0x41;  // illegal data, a bad checksum
constexpr std::uint8_t kWriteProtected = 0x42;
constexpr std::uint8_t kNoCard = 0x43;
constexpr std::uint8_t kMachineIdRequest = 0x60;
constexpr std::uint8_t kMachineIdAnswer = 0x61;

// Header offsets.
constexpr std::size_t kMakerOffset = 1;
constexpr std::size_t kChannelOffset = 2;
constexpr std::size_t kFunctionOffset = 3;
constexpr std::size_t kGroupOffset = 4;
constexpr std::size_t kMachineOffset = 5;
constexpr std::size_t kMemoryOffset = 6;
constexpr std::size_t kNumberOffset = 7;  // pp, or kk of a block
constexpr std::size_t kHeaderLength = 8;  // where the data begins

// Memories (ss) and blocks (kk).
constexpr int kInternal = 0;
constexpr int kCard = 1;
// Some editors stamp the card's dumps with 02, a habit from the K4; a K1
// sends and takes 01 only.
constexpr int kCardStampedTwo = 2;
constexpr int kSinglesFirstBank = 0x00;   // I or E: A1..D8
constexpr int kSinglesSecondBank = 0x20;  // i or e: A1..D8
constexpr int kMultiBank = 0x40;
constexpr int kSinglesPerMemory = 64;  // pp 0-63
constexpr int kFirstMulti = 64;        // pp 64-95
constexpr int kLastMulti = 95;
constexpr int kRecordsPerBlock = 32;
constexpr int kLocations = 128;  // k1Program 0-127: memory * 64 + pp

constexpr std::size_t kSingleDataLength = static_cast<std::size_t>(k1Single::recordSize);  // 87
constexpr std::size_t kMultiDataLength = static_cast<std::size_t>(kMultiRecordSize);       // 75

// Message lengths, framing included.
constexpr std::size_t kRequestLength = kHeaderLength + 1;                                                   // 9
constexpr std::size_t kOneSingleLength = kHeaderLength + kSingleDataLength + 2;                             // 97
constexpr std::size_t kOneMultiLength = kHeaderLength + kMultiDataLength + 2;                               // 85
constexpr std::size_t kSingleBlockLength = kHeaderLength + kRecordsPerBlock * (kSingleDataLength + 1) + 1;  // 2825
constexpr std::size_t kMultiBlockLength = kHeaderLength + kRecordsPerBlock * (kMultiDataLength + 1) + 1;    // 2441
constexpr std::size_t kMachineIdRequestLength = 5;
constexpr std::size_t kAnswerLength = 7;  // write answers and the machine ID answer

// (0xA5 + the data bytes as values 0 to 255) AND 0x7F.
int checksum(std::string_view data);

// Location 0-127 as the memory and the one-dump number: I/i internal, E/e
// card.
constexpr int memoryOf(int k1Program) { return k1Program / kSinglesPerMemory; }
constexpr int numberOf(int k1Program) { return k1Program & (kSinglesPerMemory - 1); }
// The first location of block kk (0x00 or 0x20) of a memory.
constexpr int firstLocationOf(int memory, int singleBank) { return memory * kSinglesPerMemory + singleBank; }

// The length of the block dump of bank kk (0x00, 0x20 or 0x40).
constexpr std::size_t blockLength(int bank) { return bank == kMultiBank ? kMultiBlockLength : kSingleBlockLength; }

// Builders; midiChannel is 1-16. Records go out as they stand, and each
// checksum is computed over them.
Bytes oneSingleDump(std::string_view record, int k1Program, int midiChannel);
Bytes oneMultiDump(std::string_view record, int memory, int multi, int midiChannel);
// 32 records of one bank: kk 00 or 20 for singles (87 bytes each), 40 for
// multis (75 bytes each).
Bytes blockDump(const std::vector<Bytes>& records, int memory, int bank, int midiChannel);
Bytes oneDumpRequest(int memory, int number, int midiChannel);
Bytes blockDumpRequest(int memory, int bank, int midiChannel);
Bytes machineIdRequest(int midiChannel);
Bytes machineIdAnswer(int midiChannel);
Bytes writeAnswer(int code, int midiChannel);

enum class Kind {
  oneSingleDump,
  oneMultiDump,
  singleBlockDump,
  multiBlockDump,
  oneDumpRequest,
  blockDumpRequest,
  machineIdRequest,
  machineIdAnswer,
  writeAnswer,
  otherK1,     // the K1's group and machine, but no message it has
  otherKawai,  // Kawai's id, another machine or group (a K4 is machine 04)
  otherMaker,  // another maker's id
  notSysex,    // no F0 first
  unknown,     // too few bytes to tell
};

// What a message announces from its first bytes.
struct Header {
  Kind kind = Kind::unknown;
  int midiChannel = 0;      // 1-16, where the message has a channel byte
  int memory = 0;           // ss
  int number = 0;           // pp, kk, or the answer code of a write answer
  int maker = -1;           // byte 1
  int machine = -1;         // byte 5 of a Kawai message, -1 when absent
  std::size_t length = 0;   // the whole message's length; 0 when not fixed
  bool stampedTwo = false;  // a dump stamped memory 02, taken as the card's (identifyInFile)
};

// Reads the header of the System Exclusive message at the start of
// `bytes` (which may go on beyond it). Write answers are told by their
// function byte, whatever their length.
Header identify(std::string_view bytes);
// The same for a message read from a file: a dump stamped memory 02 is the
// card's (`memory` 01, `stampedTwo` set). What the K1 itself sends is read
// by identify alone.
Header identifyInFile(std::string_view bytes);
// Whether `message` is exactly the K1 message its header announces: a
// known kind, its length (5 bytes or more for a write answer) and F7 last.
bool isWhole(std::string_view message, const Header& header);

// "one-program single dump", "a Kawai message for machine 04", ...
const char* kindName(Kind kind);
// "K1" or "K4" for byte 5 of a Kawai message; nullptr for another machine.
const char* kawaiMachineName(int machine);
// "Roland", "Yamaha", ... for byte 1 of a System Exclusive message, or
// nullptr for a maker not named here. 7D-7F are no makers but the
// non-commercial and universal ids.
const char* makerName(int maker);

// One record of a dump, with its own checksum byte and where the K1 keeps
// it.
struct DumpRecord {
  std::string_view data;  // 87 bytes for a single, 75 for a multi
  std::uint8_t checksum = 0;
  int memory = 0;
  int number = 0;  // pp: 0-63 a single, 64-95 a multi

  bool checksumOk() const { return checksum == sysex::checksum(data); }
  // 0-127 for a single.
  int location() const { return memory * kSinglesPerMemory + number; }
};
// The records of a whole dump message (one, or 32 of a block), in order;
// none for any other message. The views point into `message`.
std::vector<DumpRecord> dumpRecords(std::string_view message, const Header& header);
// The records wholly present, each with its checksum byte, in the first
// bytes of a dump that was cut off before its end.
std::vector<DumpRecord> wholeRecords(std::string_view partial, const Header& header);

}  // namespace vorquill::sysex

namespace vorquill {

// The program's names for the one-program single dump.
inline int dumpChecksum(std::string_view record) { return sysex::checksum(record); }
inline Bytes dumpMessage(std::string_view record, int k1Program, int midiChannel) {
  return sysex::oneSingleDump(record, k1Program, midiChannel);
}

}  // namespace vorquill
