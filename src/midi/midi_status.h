#pragma once

#include <chrono>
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
// The status byte of a channel message on MIDI channel 1-16.
constexpr std::uint8_t onChannel(std::uint8_t kind, int midiChannel) {
  return static_cast<std::uint8_t>(kind | ((midiChannel - 1) & 0x0F));
}

}  // namespace vorquill::midi
