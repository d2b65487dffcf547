#pragma once

#include <cstddef>
#include <cstdint>

#include "midi/midi_status.h"

namespace vorquill::midi {

// Channel messages C0-DF take one data byte, the others (80-BF, E0-EF) two.
constexpr std::size_t channelDataLength(std::uint8_t status) {
  const auto kind = static_cast<std::uint8_t>(status & 0xF0);
  return kind == kProgramChange || kind == kChannelPressure ? 1 : 2;
}
// System common messages F1-F6: F1 (time code quarter frame) and F3 (song
// select) take one data byte, F2 (song position) two, the others none (F4
// and F5 are undefined and taken as messages of their status byte alone).
constexpr std::size_t systemCommonDataLength(std::uint8_t status) {
  return status == 0xF1 || status == 0xF3 ? 1 : status == 0xF2 ? 2 : 0;
}
// The data bytes after a status byte below the real-time ones; F0 and F7
// take none here, as System Exclusive is no short message.
constexpr std::size_t dataLength(std::uint8_t status) {
  return status < kSysexStart ? channelDataLength(status) : systemCommonDataLength(status);
}

// What a byte is to the messages of a MIDI stream.
enum class ByteRole : std::uint8_t {
  realTime,    // F8-FF: a message of its own, wherever it comes; it interrupts nothing
  sysexStart,  // F0
  sysexData,   // a data byte between F0 and its end
  sysexEnd,    // the F7 that ends System Exclusive
  status,      // the status byte of a short message
  data,        // a data byte of a short message, its status byte given or running
  stray,       // of no message: a data byte with no status in force, an F7 outside System Exclusive
};

// What a status byte broke off as it came.
enum class CutOff : std::uint8_t {
  none,
  sysex,    // System Exclusive with no F7 yet
  message,  // a short message whose data bytes had not all come
};

struct FramedByte {
  ByteRole role = ByteRole::stray;
  bool ends = false;  // a message is whole with this byte
  CutOff cut = CutOff::none;
  std::uint8_t status = 0;  // of the short message a status or data byte belongs to
  std::uint8_t index = 0;   // of a data byte in its short message, from 0
};

// The one reading of a MIDI byte stream, a byte at a time:
// - running status: data bytes after a channel message's form another of
//   its kind; System Exclusive and system common messages end it;
// - system common messages take their own lengths (systemCommonDataLength);
// - real-time bytes may come between any two bytes, inside System Exclusive
//   too, and leave what they interrupt as it was;
// - any status byte but a real-time one ends System Exclusive, F7 as its
//   end, any other cutting it off, and cuts off a short message begun;
// - a data byte with no status in force belongs to no message.
// It keeps no bytes: the caller keeps what it needs of them.
class MidiFramer {
 public:
  FramedByte take(std::uint8_t byte);

  // Nothing begun: the bytes so far were whole messages (or stray bytes).
  bool betweenMessages() const { return !inSysex_ && dataLeft_ == 0; }
  bool inSysex() const { return inSysex_; }
  // The status byte that data bytes now take; 0: none.
  std::uint8_t runningStatus() const { return runningStatus_; }
  // As at the start of a stream.
  void reset() { *this = MidiFramer(); }

 private:
  CutOff cutOff() const;

  bool inSysex_ = false;
  std::uint8_t runningStatus_ = 0;  // 0: none
  std::uint8_t status_ = 0;         // of the short message begun
  std::uint8_t dataDone_ = 0;       // its data bytes so far
  std::size_t dataLeft_ = 0;        // data bytes still due to it
};

}  // namespace vorquill::midi
