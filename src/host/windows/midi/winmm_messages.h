#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.h"
#include "midi/midi_framer.h"

namespace vorquill {

// WinMM takes MIDI a message at a time: a short message packed into a
// DWORD for midiOutShortMsg, System Exclusive in buffers for
// midiOutLongMsg. A piece is one call's worth.
struct WinMmPiece {
  bool isLong = false;
  std::uint32_t shortMessage = 0;  // status | data1 << 8 | data2 << 16
  Bytes bytes;                     // a long piece's bytes

  bool operator==(const WinMmPiece& other) const {
    return isLong == other.isLong && shortMessage == other.shortMessage && bytes == other.bytes;
  }
};

// Cuts the bytes the emulation hands on into WinMM's pieces, in wire order.
// A short message is sent whole with its status byte, running status
// supplying it where the bytes leave it out; a real-time byte goes on its
// own at once, inside System Exclusive too (which is then split around it);
// a status byte cuts off a message begun (and System Exclusive is sent as
// far as it came). System Exclusive, and bytes that belong to no message,
// go as long pieces: what a write holds goes at its end, so a message
// handed on whole goes in one piece.
class WinMmOutput {
 public:
  void take(std::string_view bytes, std::vector<WinMmPiece>& pieces);

 private:
  void flushLong(std::vector<WinMmPiece>& pieces);

  midi::MidiFramer framer_;
  std::uint32_t packed_ = 0;  // the short message begun
  Bytes long_;
};

// The bytes of a short message as MIM_DATA packs it, status first; nothing
// for a packing that starts with no status byte.
Bytes shortMessageBytes(std::uint32_t packed);

// UTF-16 from WinMM's caps, as UTF-8; a lone surrogate becomes U+FFFD.
std::string utf8FromUtf16(std::u16string_view text);

}  // namespace vorquill
