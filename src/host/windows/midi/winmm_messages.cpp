#include "host/windows/midi/winmm_messages.h"

#include "midi/midi_status.h"

namespace vorquill {

void WinMmOutput::flushLong(std::vector<WinMmPiece>& pieces) {
  if (long_.empty()) return;
  pieces.push_back({true, 0, long_});
  long_.clear();
}

void WinMmOutput::take(std::string_view bytes, std::vector<WinMmPiece>& pieces) {
  for (const char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (midi::isRealTime(byte)) {
      flushLong(pieces);
      pieces.push_back({false, byte, {}});
      continue;
    }
    if (byte == midi::kSysexEnd && inSysex_) {
      long_ += c;
      inSysex_ = false;
      flushLong(pieces);
      continue;
    }
    if (midi::isStatus(byte) && byte != midi::kSysexEnd) {
      // It ends System Exclusive and cuts off a short message begun.
      if (inSysex_) flushLong(pieces);
      inSysex_ = false;
      status_ = 0;
      if (byte == midi::kSysexStart) {
        flushLong(pieces);
        inSysex_ = true;
        runningStatus_ = 0;
        long_ += c;
        continue;
      }
      runningStatus_ = byte < midi::kSysexStart ? byte : 0;  // system common ends running status
      dataLeft_ = midi::dataLength(byte);
      if (dataLeft_ == 0) {
        flushLong(pieces);
        pieces.push_back({false, byte, {}});
        continue;
      }
      status_ = byte;
      packed_ = byte;
      dataCount_ = 0;
      continue;
    }
    if (inSysex_) {
      long_ += c;
      continue;
    }
    if (status_ == 0 && runningStatus_ != 0 && midi::isData(byte)) {
      status_ = runningStatus_;
      packed_ = runningStatus_;
      dataLeft_ = midi::dataLength(runningStatus_);
      dataCount_ = 0;
    }
    if (status_ == 0) {
      long_ += c;  // belongs to no message (a stray F7 too): it goes as it is
      continue;
    }
    packed_ |= static_cast<std::uint32_t>(byte) << (8 * ++dataCount_);
    if (--dataLeft_ == 0) {
      flushLong(pieces);
      pieces.push_back({false, packed_, {}});
      status_ = 0;
    }
  }
  flushLong(pieces);
}

Bytes shortMessageBytes(std::uint32_t packed) {
  const auto status = static_cast<std::uint8_t>(packed & 0xFF);
  if (!midi::isStatus(status)) return {};
  Bytes bytes(1, static_cast<char>(status));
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
      put(0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (static_cast<char32_t>(text[i + 1]) - 0xDC00));
      ++i;
    } else if (unit >= 0xD800 && unit < 0xE000) {
      put(0xFFFD);
    } else {
      put(unit);
    }
  }
  return out;
}

}  // namespace vorquill
