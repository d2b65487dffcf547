#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "common/bytes.h"
#include "midi/midi_framer.h"

namespace vorquill {

// How the simulated K1 is set up.
struct K1Settings {
  int channel = 1;               // its MIDI receive channel, 1 to 16
  bool memoryProtect = false;    // INT PROTECT and CARD PROTECT on
  bool cardInserted = true;      // a RAM card in the slot
  bool saysNoCard = true;        // false: without a card, requests for it get no answer, as on some K1s
  bool midiOutConnected = true;  // false: it answers, but nothing comes back

  // The faults a K1 can be set up with, one each.
  static K1Settings memoryProtected() {
    K1Settings settings;
    settings.memoryProtect = true;
    return settings;
  }
  static K1Settings withoutCard() {
    K1Settings settings;
    settings.cardInserted = false;
    return settings;
  }
  static K1Settings midiOutUnplugged() {
    K1Settings settings;
    settings.midiOutConnected = false;
    return settings;
  }
};

// The K1 as a librarian sees it: MIDI bytes in, its answers out, what it
// holds and the last program change. No timing.
//
// It starts with a plausible single in each of its 128 locations (internal
// 0-63, card 64-127) and a plausible multi in each of its 64 (internal 0-31,
// card 32-63), and on its own channel:
// - takes one-program single and multi dumps and single and multi block
//   dumps, and answers each with F0 40 0n cc 00 03 F7. The first problem
//   found decides the answer: a malformed dump (length, a location it does
//   not have, a checksum) is a write error, and nothing of it is kept; then
//   a card location without a card; then memory protect;
// - answers one-program and block dump requests with the dump asked for, or
//   "no card" for the card without one (or nothing, unless it saysNoCard);
// - answers the machine ID request.
// Messages for other channels, other makers, other machines or of other
// kinds are ignored. As MIDI has it, any status byte but a real-time one
// ends a System Exclusive message: one that ends so, before its F7 (a byte
// of 0x80 or more in a record, an interface gone in the middle of a dump),
// is dropped unanswered, and the byte begins a message of its own.
// Real-time bytes (F8-FF) belong to no message, wherever they come.
class K1Model {
 public:
  static constexpr int kSlots = 128;      // singles: internal 0-63, card 64-127
  static constexpr int kMultiSlots = 64;  // multis: internal 0-31, card 32-63

  explicit K1Model(K1Settings settings = {});

  // One byte from MIDI IN; what the K1 sends on MIDI OUT because of it.
  Bytes receive(std::uint8_t byte);
  Bytes receive(const Bytes& bytes);

  // The record last written to slot ss * 64 + pp by a dump, if any.
  const std::optional<Bytes>& single(int slot) const { return written_.at(static_cast<std::size_t>(slot)); }
  // The 87 bytes the K1 holds in a slot now: as it started, or as written.
  const Bytes& singleRecord(int slot) const { return singles_.at(static_cast<std::size_t>(slot)); }
  // The 75 bytes of multi ss * 32 + (pp - 64).
  const Bytes& multiRecord(int slot) const { return multis_.at(static_cast<std::size_t>(slot)); }
  // Puts a record in place as if the K1 had always held it.
  void setSingle(int slot, const Bytes& record) { singles_.at(static_cast<std::size_t>(slot)) = record; }
  void setMulti(int slot, const Bytes& record) { multis_.at(static_cast<std::size_t>(slot)) = record; }
  // The program number of the last program change on its channel.
  std::optional<int> programChange() const { return programChange_; }
  const K1Settings& settings() const { return settings_; }
  // INT PROTECT and CARD PROTECT switched on or off, as on the panel.
  void setMemoryProtect(bool on) { settings_.memoryProtect = on; }

 private:
  Bytes endOfSysex();
  Bytes answerTo(const Bytes& message);
  int takeDump(const Bytes& message);
  Bytes dumpFor(const Bytes& request);

  K1Settings settings_;
  std::array<Bytes, kSlots> singles_{};
  std::array<Bytes, kMultiSlots> multis_{};
  std::array<std::optional<Bytes>, kSlots> written_{};
  std::optional<int> programChange_;

  midi::MidiFramer framer_;
  Bytes sysex_;  // the message's bytes, as many as a single block has
  std::size_t sysexLength_ = 0;
};

}  // namespace vorquill
