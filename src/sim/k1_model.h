#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "common/bytes.h"

namespace vorquill {

// How the simulated K1 is set up.
struct K1Settings {
  int channel = 1;               // its MIDI receive channel, 1 to 16
  bool memoryProtect = false;    // INT PROTECT and CARD PROTECT on
  bool cardInserted = true;      // a RAM card in the slot
  bool midiOutConnected = true;  // false: it answers, but nothing comes back
};

// The K1 as far as a patch sender sees it: MIDI bytes in, its answers out,
// the singles it was sent and the last program change. No timing.
//
// It takes one-program single dumps on its own channel and answers each
// with F0 40 0n cc 00 03 F7. The first problem found decides the answer:
// a malformed dump (length, a byte of 0x80 or more, a location that is not
// a single, the checksum) is a write error; then a card location without a
// card; then memory protect. Messages for other channels, other makers,
// other machines or other K1 functions (requests, block dumps) are ignored.
// Every byte between F0 and F7 counts as part of the message.
class K1Model {
 public:
  static constexpr int kSlots = 128;  // internal 0-63, card 64-127

  explicit K1Model(K1Settings settings = {}) : settings_(settings) {}

  // One byte from MIDI IN; what the K1 sends on MIDI OUT because of it.
  Bytes receive(std::uint8_t byte);
  Bytes receive(const Bytes& bytes);

  // The record last written to slot ss * 64 + pp, if any.
  const std::optional<Bytes>& single(int slot) const { return singles_.at(static_cast<std::size_t>(slot)); }
  // The program number of the last program change on its channel.
  std::optional<int> programChange() const { return programChange_; }
  const K1Settings& settings() const { return settings_; }

 private:
  Bytes endOfSysex();
  int answerTo(const Bytes& message, std::size_t length, bool highByte);
  void channelByte(std::uint8_t byte);

  K1Settings settings_;
  std::array<std::optional<Bytes>, kSlots> singles_{};
  std::optional<int> programChange_;

  bool inSysex_ = false;
  Bytes sysex_;  // the first bytes of the message, as many as a one-program dump has
  std::size_t sysexLength_ = 0;
  bool sysexHighByte_ = false;  // a byte of 0x80 or more after the header

  std::uint8_t runningStatus_ = 0;  // 0: none
  Bytes channelData_;
};

}  // namespace vorquill
