#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace vorquill::midi {

// MIDI status bytes. Bytes below 0x80 are data bytes.
constexpr std::uint8_t kFirstStatus = 0x80;
constexpr std::uint8_t kProgramChange = 0xC0;    // + channel nibble; one data byte
constexpr std::uint8_t kChannelPressure = 0xD0;  // + channel nibble; one data byte
constexpr std::uint8_t kSysexStart = 0xF0;
constexpr std::uint8_t kSysexEnd = 0xF7;
constexpr std::uint8_t kFirstRealTime = 0xF8;  // F8-FF may come between any two bytes
constexpr std::uint8_t kActiveSensing = 0xFE;

// A byte on the wire is 10 bits at 31250 baud.
constexpr std::chrono::microseconds kByteTime{320};

constexpr bool isData(std::uint8_t byte) { return byte < kFirstStatus; }
constexpr bool isStatus(std::uint8_t byte) { return byte >= kFirstStatus; }
constexpr bool isRealTime(std::uint8_t byte) { return byte >= kFirstRealTime; }
// A clock or a merger in the chain puts real-time bytes between any two
// bytes, inside System Exclusive too; they belong to no message. Whatever
// collects an answer leaves them out before it is read.
constexpr bool leftOutOfAnswers(std::uint8_t byte) { return isRealTime(byte); }
// Channel messages C0-DF take one data byte, the others (80-BF, E0-EF) two.
constexpr std::size_t channelDataLength(std::uint8_t status) {
  const auto kind = static_cast<std::uint8_t>(status & 0xF0);
  return kind == kProgramChange || kind == kChannelPressure ? 1 : 2;
}
// System common messages F1-F6: F1 (time code quarter frame) and F3 (song
// select) take one data byte, F2 (song position) two, the others none.
constexpr std::size_t systemCommonDataLength(std::uint8_t status) {
  return status == 0xF1 || status == 0xF3 ? 1 : status == 0xF2 ? 2 : 0;
}
// The data bytes after a status byte below the real-time ones; F0 and F7
// take none here, as System Exclusive is no short message.
constexpr std::size_t dataLength(std::uint8_t status) {
  return status < kSysexStart ? channelDataLength(status) : systemCommonDataLength(status);
}
// The status byte of a channel message on MIDI channel 1-16.
constexpr std::uint8_t onChannel(std::uint8_t kind, int midiChannel) {
  return static_cast<std::uint8_t>(kind | ((midiChannel - 1) & 0x0F));
}

}  // namespace vorquill::midi
