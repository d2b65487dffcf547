/*
 * Turns MIDI bytes into WinMM pieces and packed messages back into bytes. The framer tells each
 * byte's role; channel messages build up in packed_, System Exclusive and stray bytes in long_,
 * which is flushed ahead of a short piece so that wire order holds. The framer and packed_ keep
 * their state between calls, so a short message may span two writes, while long_ is empty whenever
 * take returns.
 */
#include "host/windows/midi/winmm_messages.h"

#include "midi/midi_framer.h"

namespace vorquill {

// Does nothing when long_ is empty, so take can call it ahead of each short piece without making
// empty long ones.
void WinMmOutput::flushLong(std::vector<WinMmPiece>& pieces) {
  if (long_.empty()) return;
  pieces.push_back({true, 0, long_});
  long_.clear();
}

void WinMmOutput::take(std::string_view bytes, std::vector<WinMmPiece>& pieces) {
  using midi::ByteRole;
  for (const char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    const midi::FramedByte framed = framer_.take(byte);
    if (framed.cut == midi::CutOff::sysex) flushLong(pieces);
    switch (framed.role) {
      case ByteRole::realTime:
        flushLong(pieces);
        pieces.push_back({false, byte, {}});
        break;
      case ByteRole::sysexStart:
        flushLong(pieces);
        long_ += c;
        break;
      case ByteRole::sysexData:
      case ByteRole::stray: long_ += c; break;  // a stray byte goes as it is
      case ByteRole::sysexEnd:
        long_ += c;
        flushLong(pieces);
        break;
      case ByteRole::status:
      case ByteRole::data:
        // A message cut off is dropped: the next status byte starts anew.
        if (framed.role == ByteRole::status) {
          packed_ = byte;
        } else {
          // Under running status no status byte has reset packed_, which still holds the last
          // message's data. After 90 3C 40 it is 0x403C90; a following 43 must start from 0x90
          // again, or 3C and 43 would be ORed into 7F.
          if (framed.index == 0) packed_ = framed.status;
          packed_ |= static_cast<std::uint32_t>(byte) << (8 * (framed.index + 1));
        }
        if (framed.ends) {
          flushLong(pieces);
          pieces.push_back({false, packed_, {}});
        }
        break;
    }
  }
  flushLong(pieces);
}

Bytes shortMessageBytes(std::uint32_t packed) {
  const auto status = static_cast<std::uint8_t>(packed & 0xFF);
  if (!midi::isStatus(status)) return {};
  Bytes bytes(1, static_cast<char>(status));
  // The status decides how many data bytes are read: 0x403C90 gives 90 3C 40, and higher bytes are
  // ignored.
  for (std::size_t i = 1; i <= midi::dataLength(status); ++i) bytes += static_cast<char>((packed >> (8 * i)) & 0x7F);
  return bytes;
}

std::string utf8FromUtf16(std::u16string_view text) {
  std::string out;
  const auto put = [&](char32_t code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      // D83C DFB5 gives 0x10000 + (0x3C << 10) + 0x3B5 = 0x1F3B5, written as F0 9F 8E B5.
      put(0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (static_cast<char32_t>(text[i + 1]) - 0xDC00));
      ++i;
    } else if (unit >= 0xD800 && unit < 0xE000) {
      // Only this unit is used up, so the one after it is still converted by itself.
      put(0xFFFD);
    } else {
      put(unit);
    }
  }
  return out;
}

}  // namespace vorquill
