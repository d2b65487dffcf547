#include "sim/k1_model.h"

#include "k1/midi_status.h"
#include "k1/sysex.h"

namespace vorquill {
namespace {

using namespace midi;

constexpr std::size_t kIdentityLength = sysex::kMachineOffset + 1;  // F0 40 0n ff 00 03

}  // namespace

Bytes K1Model::receive(const Bytes& bytes) {
  Bytes answer;
  for (const char byte : bytes) answer += receive(static_cast<std::uint8_t>(byte));
  return answer;
}

Bytes K1Model::receive(std::uint8_t byte) {
  if (inSysex_) {
    if (byte == kSysexEnd) return endOfSysex();
    if (sysex_.size() < sysex::kOneSingleLength) sysex_ += static_cast<char>(byte);
    if (sysexLength_ >= kIdentityLength && isStatus(byte)) sysexHighByte_ = true;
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
    runningStatus_ = byte < kSysexStart ? byte : 0;
    channelData_.clear();
    return;
  }
  if (runningStatus_ == 0) return;
  channelData_ += static_cast<char>(byte);
  if (channelData_.size() < channelDataLength(runningStatus_)) return;
  if (runningStatus_ == onChannel(kProgramChange, settings_.channel))
    programChange_ = static_cast<unsigned char>(channelData_[0]);
  channelData_.clear();  // running status: the next data bytes form another message
}

Bytes K1Model::endOfSysex() {
  inSysex_ = false;
  ++sysexLength_;  // the F7
  const int code = answerTo(sysex_, sysexLength_, sysexHighByte_);
  if (code == 0 || !settings_.midiOutConnected) return Bytes();
  return sysex::writeAnswer(code, settings_.channel);
}

// The answer code, or 0 for a message the K1 does not answer.
int K1Model::answerTo(const Bytes& message, std::size_t length, bool highByte) {
  using namespace sysex;
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(message[i]); };
  if (message.size() < kIdentityLength) return 0;
  if (at(kMakerOffset) != kKawaiId || at(kChannelOffset) != settings_.channel - 1 || at(kFunctionOffset) != kOneDump ||
      at(kGroupOffset) != kK1Group || at(kMachineOffset) != kK1Machine) {
    return 0;
  }
  if (length != kOneSingleLength || highByte) return kWriteError;
  const int memory = at(kMemoryOffset);
  const int number = at(kNumberOffset);
  if (memory > kCard || number >= kSinglesPerMemory) return kWriteError;  // only singles are kept
  const Bytes record = message.substr(kHeaderLength, kSingleDataLength);
  if (checksum(record) != at(kHeaderLength + kSingleDataLength)) return kWriteError;
  if (memory == kCard && !settings_.cardInserted) return kNoCard;
  if (settings_.memoryProtect) return kWriteProtected;
  singles_[static_cast<std::size_t>(memory * kSinglesPerMemory + number)] = record;
  return kWriteComplete;
}

}  // namespace vorquill
