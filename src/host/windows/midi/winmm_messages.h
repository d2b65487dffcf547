#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.h"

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
// a status byte cuts off a message begun. System Exclusive, and bytes that
// belong to no message, go as long pieces: what a write holds goes at its
// end, so a message handed on whole goes in one piece.
class WinMmOutput {
 public:
  void take(std::string_view bytes, std::vector<WinMmPiece>& pieces);

 private:
  void flushLong(std::vector<WinMmPiece>& pieces);

  bool inSysex_ = false;
  std::uint8_t runningStatus_ = 0;  // 0: none
  std::uint8_t status_ = 0;         // of the short message begun; 0: none
  std::size_t dataLeft_ = 0;
  std::uint32_t packed_ = 0;
  std::size_t dataCount_ = 0;
  Bytes long_;
};

// The bytes of a short message as MIM_DATA packs it, status first; nothing
// for a packing that starts with no status byte.
Bytes shortMessageBytes(std::uint32_t packed);

// UTF-16 from WinMM's caps, as UTF-8; a lone surrogate becomes U+FFFD.
std::string utf8FromUtf16(std::u16string_view text);

// The MIDI ports Windows shows, paired by name: the k-th in port of a name
// with the k-th out port of that name. In the order of the out ports, then
// the in ports that no out port shares a name with; numbered from 1 in that
// order.
struct WinMmPortPair {
  std::string name;
  int inId = -1;  // -1: none of that name
  int outId = -1;
};
std::vector<WinMmPortPair> pairPorts(const std::vector<std::string>& inNames, const std::vector<std::string>& outNames);

// The pair `device` names among `pairs`: its name exactly (case too), else
// its number in the listing. Nothing when neither. `several` is set when
// the name is that of more than one pair.
std::optional<WinMmPortPair> findPortPair(const std::vector<WinMmPortPair>& pairs, const std::string& device,
                                          bool* several = nullptr);
// The pair of that name only, never by a number: how the link finds the
// interface it had once it is back, whose number may be another's now.
std::optional<WinMmPortPair> findPortPairNamed(const std::vector<WinMmPortPair>& pairs, const std::string& name,
                                               bool* several = nullptr);

// The lines of --list-midi and of the message that lists several: number,
// name, and what the pair has.
std::string portPairLines(const std::vector<WinMmPortPair>& pairs);

}  // namespace vorquill
