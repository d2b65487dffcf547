#include "sim/k1_model.h"

#include <string>
#include <vector>

#include "k1/sysex.h"
#include "midi/midi_framer.h"
#include "sim/plausible_patches.h"

namespace vorquill {
namespace {

using namespace midi;

constexpr std::size_t kIdentityLength = sysex::kMachineOffset + 1;  // F0 40 0n ff 00 03
constexpr std::size_t kLongestKept = sysex::kSingleBlockLength;
constexpr int kLocationsPerBank = 8;
constexpr int kMultisPerMemory = sysex::kRecordsPerBlock;
// Seeds of the start-up contents, apart from those of a sample library.
constexpr std::uint32_t kSingleSeeds = 1000;
constexpr std::uint32_t kMultiSeeds = 2000;

// "Grand 1" in IA1 ... "Tines 1" in IA7, the twelve families in turn, bank
// by bank, then once more with "2" from eA1 on.
Bytes startingSingleName(int slot) {
  const auto& families = patchFamilies();
  const int bank = slot / kLocationsPerBank;
  const PatchFamily& family = families[static_cast<std::size_t>(bank) % families.size()];
  const int round = bank / static_cast<int>(families.size()) + 1;
  return Bytes(family.names[static_cast<std::size_t>(slot % kLocationsPerBank)]) + " " + std::to_string(round);
}

// "Multi A1" ... "Multi D8", then "Card A1" ... "Card D8".
Bytes startingMultiName(int slot) {
  const int number = slot % kMultisPerMemory;
  return Bytes(slot < kMultisPerMemory ? "Multi " : "Card ") + static_cast<char>('A' + number / kLocationsPerBank) +
         static_cast<char>('1' + number % kLocationsPerBank);
}

}  // namespace

K1Model::K1Model(K1Settings settings) : settings_(settings) {
  for (int slot = 0; slot < kSlots; ++slot) {
    singles_[static_cast<std::size_t>(slot)] =
        plausibleSingle(startingSingleName(slot), kSingleSeeds + static_cast<std::uint32_t>(slot));
  }
  for (int slot = 0; slot < kMultiSlots; ++slot) {
    multis_[static_cast<std::size_t>(slot)] =
        plausibleMulti(startingMultiName(slot), kMultiSeeds + static_cast<std::uint32_t>(slot));
  }
}

Bytes K1Model::receive(const Bytes& bytes) {
  Bytes answer;
  for (const char byte : bytes) answer += receive(static_cast<std::uint8_t>(byte));
  return answer;
}

Bytes K1Model::receive(std::uint8_t byte) {
  // A dump cut off before its F7 is forgotten: only its F7 answers it.
  const FramedByte framed = framer_.take(byte);
  switch (framed.role) {
    case ByteRole::sysexStart:
      sysex_.assign(1, static_cast<char>(byte));
      sysexLength_ = 1;
      return Bytes();
    case ByteRole::sysexData:
      if (sysex_.size() < kLongestKept) sysex_ += static_cast<char>(byte);
      ++sysexLength_;
      return Bytes();
    case ByteRole::sysexEnd: return endOfSysex();
    case ByteRole::data:
      if (framed.ends && framed.status == onChannel(kProgramChange, settings_.channel)) programChange_ = byte;
      return Bytes();
    default: return Bytes();
  }
}

Bytes K1Model::endOfSysex() {
  ++sysexLength_;  // the F7
  const Bytes answer = answerTo(sysex_);
  return settings_.midiOutConnected ? answer : Bytes();
}

Bytes K1Model::answerTo(const Bytes& message) {
  using namespace sysex;
  const auto at = [&](std::size_t i) { return i < message.size() ? static_cast<unsigned char>(message[i]) : -1; };
  if (at(kMakerOffset) != kKawaiId || at(kChannelOffset) != settings_.channel - 1) return Bytes();
  const int function = at(kFunctionOffset);
  if (function == kMachineIdRequest) {
    return sysexLength_ == kMachineIdRequestLength ? machineIdAnswer(settings_.channel) : Bytes();
  }
  if (message.size() < kIdentityLength || at(kGroupOffset) != kK1Group || at(kMachineOffset) != kK1Machine) {
    return Bytes();
  }
  switch (function) {
    case kOneDump:
    case kBlockDump: return writeAnswer(takeDump(message), settings_.channel);
    case kOneDumpRequest:
    case kBlockDumpRequest: return dumpFor(message);
    default: return Bytes();
  }
}

// The answer code to a dump; the records are kept on write complete.
int K1Model::takeDump(const Bytes& message) {
  using namespace sysex;
  if (message.size() < kHeaderLength) return kWriteError;
  const bool block = static_cast<unsigned char>(message[kFunctionOffset]) == kBlockDump;
  const int memory = static_cast<unsigned char>(message[kMemoryOffset]);
  const int number = static_cast<unsigned char>(message[kNumberOffset]);
  if (memory != kInternal && memory != kCard) return kWriteError;
  bool multi = false;
  if (block) {
    if (number == kMultiBank) {
      multi = true;
    } else if (number != kSinglesFirstBank && number != kSinglesSecondBank) {
      return kWriteError;
    }
  } else if (number >= kFirstMulti && number <= kLastMulti) {
    multi = true;
  } else if (number >= kSinglesPerMemory) {
    return kWriteError;
  }
  const std::size_t length = block   ? blockLength(multi ? kMultiBank : number)
                             : multi ? kOneMultiLength
                                     : kOneSingleLength;
  if (sysexLength_ != length) return kWriteError;
  const Bytes full = message + static_cast<char>(kSysexEnd);
  const auto records = dumpRecords(full, identify(full));
  if (records.empty()) return kWriteError;
  for (const auto& record : records) {
    if (!record.checksumOk()) return kWriteError;
  }
  if (memory == kCard && !settings_.cardInserted) return kNoCard;
  if (settings_.memoryProtect) return kWriteProtected;
  for (const auto& record : records) {
    if (multi) {
      multis_[static_cast<std::size_t>(memory * kMultisPerMemory + record.number - kFirstMulti)] = Bytes(record.data);
    } else {
      const auto slot = static_cast<std::size_t>(record.location());
      singles_[slot] = Bytes(record.data);
      written_[slot] = singles_[slot];
    }
  }
  return kWriteComplete;
}

// The dump a request asks for, "no card" (or nothing) for the card without
// one, or nothing for a request the K1 does not know.
Bytes K1Model::dumpFor(const Bytes& request) {
  using namespace sysex;
  if (sysexLength_ != kRequestLength) return Bytes();
  const bool block = static_cast<unsigned char>(request[kFunctionOffset]) == kBlockDumpRequest;
  const int memory = static_cast<unsigned char>(request[kMemoryOffset]);
  const int number = static_cast<unsigned char>(request[kNumberOffset]);
  if (memory != kInternal && memory != kCard) return Bytes();
  const bool known = block ? number == kSinglesFirstBank || number == kSinglesSecondBank || number == kMultiBank
                           : number <= kLastMulti;
  if (!known) return Bytes();
  const int channel = settings_.channel;
  if (memory == kCard && !settings_.cardInserted) return settings_.saysNoCard ? writeAnswer(kNoCard, channel) : Bytes();
  const auto firstMulti = multis_.begin() + memory * kMultisPerMemory;
  if (!block) {
    if (number < kFirstMulti)
      return oneSingleDump(singles_[static_cast<std::size_t>(memory * kSinglesPerMemory + number)],
                           memory * kSinglesPerMemory + number, channel);
    return oneMultiDump(*(firstMulti + (number - kFirstMulti)), memory, number, channel);
  }
  if (number == kMultiBank)
    return blockDump(std::vector<Bytes>(firstMulti, firstMulti + kRecordsPerBlock), memory, number, channel);
  const auto first = singles_.begin() + firstLocationOf(memory, number);
  return blockDump(std::vector<Bytes>(first, first + kRecordsPerBlock), memory, number, channel);
}

}  // namespace vorquill
