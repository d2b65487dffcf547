#include "k1/sysex.h"

namespace vorquill::sysex {
namespace {

constexpr int kChecksumSeed = 0xA5;
constexpr int kChecksumMask = 0x7F;
constexpr int kMaxChannelNibble = 0x0F;
constexpr std::size_t kShortestAnswer = 5;  // F0 40 0n cc F7

char byte(int value) { return static_cast<char>(value & 0xFF); }

Bytes header(int function, int memory, int number, int midiChannel) {
  return Bytes{byte(midi::kSysexStart), byte(kKawaiId),   byte(midiChannel - 1), byte(function),
               byte(kK1Group),          byte(kK1Machine), byte(memory),          byte(number)};
}

// Bytes past the end read as -1.
int at(std::string_view bytes, std::size_t i) { return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : -1; }

bool isSingleBank(int bank) { return bank == kSinglesFirstBank || bank == kSinglesSecondBank; }

std::size_t dataLengthOf(Kind kind) {
  return kind == Kind::oneSingleDump || kind == Kind::singleBlockDump ? kSingleDataLength : kMultiDataLength;
}

// A message with the K1's group and machine bytes, by its function.
void identifyK1(std::string_view bytes, Header& header) {
  const int function = at(bytes, kFunctionOffset);
  header.memory = at(bytes, kMemoryOffset);
  header.number = at(bytes, kNumberOffset);
  if (header.number < 0) return;  // unknown: the header is not all there
  header.kind = Kind::otherK1;
  if (header.memory != kInternal && header.memory != kCard) return;
  switch (function) {
    case kOneDump:
      if (header.number < kSinglesPerMemory) {
        header.kind = Kind::oneSingleDump;
        header.length = kOneSingleLength;
      } else if (header.number <= kLastMulti) {
        header.kind = Kind::oneMultiDump;
        header.length = kOneMultiLength;
      }
      break;
    case kBlockDump:
      if (isSingleBank(header.number)) {
        header.kind = Kind::singleBlockDump;
        header.length = kSingleBlockLength;
      } else if (header.number == kMultiBank) {
        header.kind = Kind::multiBlockDump;
        header.length = kMultiBlockLength;
      }
      break;
    case kOneDumpRequest:
      if (header.number <= kLastMulti) {
        header.kind = Kind::oneDumpRequest;
        header.length = kRequestLength;
      }
      break;
    case kBlockDumpRequest:
      if (isSingleBank(header.number) || header.number == kMultiBank) {
        header.kind = Kind::blockDumpRequest;
        header.length = kRequestLength;
      }
      break;
    default: break;
  }
}

}  // namespace

int checksum(std::string_view data) {
  int sum = kChecksumSeed;
  for (const char c : data) sum += static_cast<unsigned char>(c);
  return sum & kChecksumMask;
}

Bytes oneSingleDump(std::string_view record, int k1Program, int midiChannel) {
  Bytes message = header(kOneDump, memoryOf(k1Program), numberOf(k1Program), midiChannel);
  message.reserve(kOneSingleLength);
  message.append(record);
  message += byte(checksum(record));
  message += byte(midi::kSysexEnd);
  return message;
}

Bytes oneMultiDump(std::string_view record, int memory, int multi, int midiChannel) {
  Bytes message = header(kOneDump, memory, multi, midiChannel);
  message.append(record);
  message += byte(checksum(record));
  message += byte(midi::kSysexEnd);
  return message;
}

Bytes blockDump(const std::vector<Bytes>& records, int memory, int bank, int midiChannel) {
  Bytes message = header(kBlockDump, memory, bank, midiChannel);
  message.reserve(bank == kMultiBank ? kMultiBlockLength : kSingleBlockLength);
  for (const Bytes& record : records) {
    message += record;
    message += byte(checksum(record));
  }
  message += byte(midi::kSysexEnd);
  return message;
}

Bytes oneDumpRequest(int memory, int number, int midiChannel) {
  return header(kOneDumpRequest, memory, number, midiChannel) + byte(midi::kSysexEnd);
}

Bytes blockDumpRequest(int memory, int bank, int midiChannel) {
  return header(kBlockDumpRequest, memory, bank, midiChannel) + byte(midi::kSysexEnd);
}

Bytes machineIdRequest(int midiChannel) {
  return Bytes{byte(midi::kSysexStart), byte(kKawaiId), byte(midiChannel - 1), byte(kMachineIdRequest),
               byte(midi::kSysexEnd)};
}

Bytes machineIdAnswer(int midiChannel) { return writeAnswer(kMachineIdAnswer, midiChannel); }

Bytes writeAnswer(int code, int midiChannel) {
  return Bytes{byte(midi::kSysexStart), byte(kKawaiId),   byte(midiChannel - 1), byte(code),
               byte(kK1Group),          byte(kK1Machine), byte(midi::kSysexEnd)};
}

Header identify(std::string_view bytes) {
  Header header;
  if (bytes.empty()) return header;
  if (at(bytes, 0) != midi::kSysexStart) {
    header.kind = Kind::notSysex;
    return header;
  }
  header.maker = at(bytes, kMakerOffset);
  if (header.maker < 0) return header;
  if (header.maker != kKawaiId) {
    header.kind = Kind::otherMaker;
    return header;
  }
  const int channel = at(bytes, kChannelOffset);
  const int function = at(bytes, kFunctionOffset);
  if (function < 0) return header;
  header.machine = at(bytes, kMachineOffset);
  if (channel > kMaxChannelNibble) {
    header.kind = Kind::otherKawai;
    return header;
  }
  header.midiChannel = channel + 1;
  // The machine ID request is the one message without group and machine.
  if (function == kMachineIdRequest) {
    header.kind = Kind::machineIdRequest;
    header.length = kMachineIdRequestLength;
    return header;
  }
  const int group = at(bytes, kGroupOffset);
  // Answers are told by their function byte; one may end before its group
  // and machine bytes.
  const bool answer = (function >= kWriteComplete && function <= kNoCard) || function == kMachineIdAnswer;
  const bool cutShort = group < 0 || group == midi::kSysexEnd || header.machine == midi::kSysexEnd;
  if (!(answer && cutShort)) {
    if (header.machine < 0) return header;
    if (group != kK1Group || header.machine != kK1Machine) {
      header.kind = Kind::otherKawai;
      return header;
    }
  }
  if (answer) {
    header.kind = function == kMachineIdAnswer ? Kind::machineIdAnswer : Kind::writeAnswer;
    header.number = function;
    if (function == kMachineIdAnswer && !cutShort) header.length = kAnswerLength;
    return header;
  }
  identifyK1(bytes, header);
  return header;
}

Header identifyInFile(std::string_view bytes) {
  const Header header = identify(bytes);
  if (header.kind != Kind::otherK1 || header.memory != kCardStampedTwo) return header;
  Bytes asCard(bytes.substr(0, kHeaderLength));
  asCard[kMemoryOffset] = byte(kCard);
  Header card = identify(asCard);
  const bool dump = card.kind == Kind::oneSingleDump || card.kind == Kind::oneMultiDump ||
                    card.kind == Kind::singleBlockDump || card.kind == Kind::multiBlockDump;
  if (!dump) return header;  // a request stamped 02 is none the K1 has
  card.stampedTwo = true;
  return card;
}

bool isWhole(std::string_view message, const Header& header) {
  switch (header.kind) {
    case Kind::otherK1:
    case Kind::otherKawai:
    case Kind::otherMaker:
    case Kind::notSysex:
    case Kind::unknown: return false;
    default: break;
  }
  if (message.empty() || at(message, message.size() - 1) != midi::kSysexEnd) return false;
  if (header.length == 0) return message.size() >= kShortestAnswer;
  return message.size() == header.length;
}

const char* kindName(Kind kind) {
  switch (kind) {
    case Kind::oneSingleDump: return "one-program single dump";
    case Kind::oneMultiDump: return "one-program multi dump";
    case Kind::singleBlockDump: return "single block dump";
    case Kind::multiBlockDump: return "multi block dump";
    case Kind::oneDumpRequest: return "one-program dump request";
    case Kind::blockDumpRequest: return "block dump request";
    case Kind::machineIdRequest: return "machine ID request";
    case Kind::machineIdAnswer: return "machine ID answer";
    case Kind::writeAnswer: return "write answer";
    case Kind::otherK1: return "K1 message of a kind the K1 does not send";
    case Kind::otherKawai: return "Kawai message for another instrument";
    case Kind::otherMaker: return "message of another maker";
    case Kind::notSysex: return "no System Exclusive message";
    case Kind::unknown: break;
  }
  return "message cut off in its header";
}

const char* kawaiMachineName(int machine) {
  switch (machine) {
    case kK1Machine: return "K1";
    case kK4Machine: return "K4";
    default: return nullptr;
  }
}

const char* makerName(int maker) {
  switch (maker) {
    case 0x01: return "Sequential";
    case 0x04: return "Moog";
    case 0x07: return "Kurzweil";
    case 0x0F: return "Ensoniq";
    case 0x10: return "Oberheim";
    case 0x18: return "E-mu";
    case 0x3E: return "Waldorf";
    case kKawaiId: return "Kawai";
    case 0x41: return "Roland";
    case 0x42: return "Korg";
    case 0x43: return "Yamaha";
    case 0x44: return "Casio";
    case 0x47: return "Akai";
    case 0x7D: return "non-commercial";
    case 0x7E: return "universal non-realtime";
    case 0x7F: return "universal realtime";
    default: return nullptr;
  }
}

std::vector<DumpRecord> dumpRecords(std::string_view message, const Header& header) {
  if (!isWhole(message, header)) return {};
  return wholeRecords(message, header);
}

std::vector<DumpRecord> wholeRecords(std::string_view partial, const Header& header) {
  std::vector<DumpRecord> records;
  const bool block = header.kind == Kind::singleBlockDump || header.kind == Kind::multiBlockDump;
  if (!block && header.kind != Kind::oneSingleDump && header.kind != Kind::oneMultiDump) return records;
  const std::size_t dataLength = dataLengthOf(header.kind);
  const int count = block ? kRecordsPerBlock : 1;
  // A block of multis holds multis 64-95; a block of singles starts at kk.
  const int firstNumber = !block ? header.number : header.kind == Kind::multiBlockDump ? kFirstMulti : header.number;
  for (int i = 0; i < count; ++i) {
    const std::size_t start = kHeaderLength + static_cast<std::size_t>(i) * (dataLength + 1);
    if (start + dataLength >= partial.size()) break;
    records.push_back({partial.substr(start, dataLength), static_cast<std::uint8_t>(partial[start + dataLength]),
                       header.memory, firstNumber + i});
  }
  return records;
}

}  // namespace vorquill::sysex
