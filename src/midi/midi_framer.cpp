#include "midi/midi_framer.h"

namespace vorquill::midi {

CutOff MidiFramer::cutOff() const {
  if (inSysex_) return CutOff::sysex;
  return dataLeft_ > 0 ? CutOff::message : CutOff::none;
}

FramedByte MidiFramer::take(std::uint8_t byte) {
  if (isRealTime(byte)) return {ByteRole::realTime, true, CutOff::none, byte, 0};
  if (isStatus(byte)) {
    if (byte == kSysexEnd && inSysex_) {
      inSysex_ = false;
      return {ByteRole::sysexEnd, true, CutOff::none, 0, 0};
    }
    const CutOff cut = cutOff();
    inSysex_ = byte == kSysexStart;
    dataLeft_ = 0;
    // Only a channel message's status byte runs on.
    runningStatus_ = byte < kSysexStart ? byte : 0;
    if (byte == kSysexStart) return {ByteRole::sysexStart, false, cut, 0, 0};
    if (byte == kSysexEnd) return {ByteRole::stray, false, cut, 0, 0};
    status_ = byte;
    dataDone_ = 0;
    dataLeft_ = dataLength(byte);
    return {ByteRole::status, dataLeft_ == 0, cut, byte, 0};
  }
  if (inSysex_) return {ByteRole::sysexData, false, CutOff::none, 0, 0};
  if (dataLeft_ == 0) {
    if (runningStatus_ == 0) return {ByteRole::stray, false, CutOff::none, 0, 0};
    status_ = runningStatus_;
    dataDone_ = 0;
    dataLeft_ = channelDataLength(runningStatus_);
  }
  --dataLeft_;
  return {ByteRole::data, dataLeft_ == 0, CutOff::none, status_, dataDone_++};
}

}  // namespace vorquill::midi
