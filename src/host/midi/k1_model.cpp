#include "host/midi/k1_model.h"

#include "k1/transfer.h"

namespace vorquill {
namespace {

constexpr std::size_t kHeaderLength = 6;  // F0 40 0n ff 00 03
constexpr std::size_t kRecordLength = 87;
constexpr std::size_t kRecordOffset = 8;
constexpr int kSinglesPerBank = 64;  // pp 0-63; 64-95 are multis

bool isStatus(std::uint8_t byte) { return byte & 0x80; }
bool isRealTime(std::uint8_t byte) { return byte >= 0xF8; }

// Data bytes a channel message of this status takes.
std::size_t dataLength(std::uint8_t status) {
  const std::uint8_t kind = status & 0xF0;
  return kind == 0xC0 || kind == 0xD0 ? 1 : 2;
}

}  // namespace

Bytes K1Model::receive(const Bytes& bytes) {
  Bytes answer;
  for (const char byte : bytes) answer += receive(static_cast<std::uint8_t>(byte));
  return answer;
}

Bytes K1Model::receive(std::uint8_t byte) {
  if (inSysex_) {
    if (byte == kSysexEnd) return endOfSysex();
    if (sysex_.size() < static_cast<std::size_t>(kDumpLength)) sysex_ += static_cast<char>(byte);
    if (sysexLength_ >= kHeaderLength && isStatus(byte)) sysexHighByte_ = true;
    ++sysexLength_;
    return Bytes();
  }
  if (byte == kSysexStart) {
    inSysex_ = true;
    sysex_.assign(1, static_cast<char>(byte));
    sysexLength_ = 1;
    sysexHighByte_ = false;
    runningStatus_ = 0;
    return Bytes();
  }
  channelByte(byte);
  return Bytes();
}

void K1Model::channelByte(std::uint8_t byte) {
  if (isRealTime(byte)) return;  // interleaves with anything, changes nothing
  if (isStatus(byte)) {
    // System common messages (F1-F7) end running status.
    runningStatus_ = byte < 0xF0 ? byte : 0;
    channelData_.clear();
    return;
  }
  if (runningStatus_ == 0) return;
  channelData_ += static_cast<char>(byte);
  if (channelData_.size() < dataLength(runningStatus_)) return;
  if (runningStatus_ == 0xC0 + settings_.channel - 1) programChange_ = static_cast<unsigned char>(channelData_[0]);
  channelData_.clear();  // running status: the next data bytes form another message
}

Bytes K1Model::endOfSysex() {
  inSysex_ = false;
  ++sysexLength_;  // the F7
  const int code = answerTo(sysex_, sysexLength_, sysexHighByte_);
  if (code == 0 || !settings_.midiOutConnected) return Bytes();
  return Bytes{static_cast<char>(kSysexStart), static_cast<char>(kKawaiId), static_cast<char>(settings_.channel - 1),
               static_cast<char>(code),        static_cast<char>(kK1Group), static_cast<char>(kK1Machine),
               static_cast<char>(kSysexEnd)};
}

// The answer code, or 0 for a message the K1 does not answer.
int K1Model::answerTo(const Bytes& message, std::size_t length, bool highByte) {
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(message[i]); };
  if (message.size() < kHeaderLength) return 0;
  if (at(1) != kKawaiId || at(2) != settings_.channel - 1 || at(3) != kOneProgramDump || at(4) != kK1Group ||
      at(5) != kK1Machine) {
    return 0;
  }
  if (length != static_cast<std::size_t>(kDumpLength) || highByte) return kReplyWriteError;
  const int bank = at(6);
  const int program = at(7);
  if (bank > 1 || program >= kSinglesPerBank) return kReplyWriteError;  // only singles are kept
  const Bytes record = message.substr(kRecordOffset, kRecordLength);
  if (dumpChecksum(record) != at(kRecordOffset + kRecordLength)) return kReplyWriteError;
  if (bank == 1 && !settings_.cardInserted) return kReplyNoCard;
  if (settings_.memoryProtect) return kReplyProtected;
  singles_[static_cast<std::size_t>(bank * kSinglesPerBank + program)] = record;
  return kReplyWriteComplete;
}

}  // namespace vorquill
