#include "host/windows/midi/winmm_messages.h"

#include <algorithm>

#include "k1/midi_status.h"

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

std::vector<WinMmPortPair> pairPorts(const std::vector<std::string>& inNames,
                                     const std::vector<std::string>& outNames) {
  std::vector<WinMmPortPair> pairs;
  std::vector<bool> inTaken(inNames.size(), false);
  for (std::size_t out = 0; out < outNames.size(); ++out) {
    WinMmPortPair pair{outNames[out], -1, static_cast<int>(out)};
    for (std::size_t in = 0; in < inNames.size(); ++in) {
      if (!inTaken[in] && inNames[in] == outNames[out]) {
        inTaken[in] = true;
        pair.inId = static_cast<int>(in);
        break;
      }
    }
    pairs.push_back(pair);
  }
  for (std::size_t in = 0; in < inNames.size(); ++in) {
    if (!inTaken[in]) pairs.push_back({inNames[in], static_cast<int>(in), -1});
  }
  return pairs;
}

std::optional<WinMmPortPair> findPortPairNamed(const std::vector<WinMmPortPair>& pairs, const std::string& name,
                                               bool* several) {
  if (several != nullptr) *several = false;
  std::optional<WinMmPortPair> found;
  for (const auto& pair : pairs) {
    if (pair.name != name) continue;
    if (found) {
      if (several != nullptr) *several = true;
      return std::nullopt;
    }
    found = pair;
  }
  return found;
}

std::optional<WinMmPortPair> findPortPair(const std::vector<WinMmPortPair>& pairs, const std::string& device,
                                          bool* several) {
  bool named = false;
  if (const auto found = findPortPairNamed(pairs, device, &named); found || named) {
    if (several != nullptr) *several = named;
    return found;
  }
  if (several != nullptr) *several = false;
  if (device.empty() || device.size() > 4 || device.find_first_not_of("0123456789") != std::string::npos ||
      device[0] == '0') {
    return std::nullopt;
  }
  const auto number = static_cast<std::size_t>(std::stoi(device));
  if (number > pairs.size()) return std::nullopt;
  return pairs[number - 1];
}

std::string portPairLines(const std::vector<WinMmPortPair>& pairs) {
  std::size_t nameWidth = 0;
  for (const auto& pair : pairs) nameWidth = std::max(nameWidth, pair.name.size());
  const std::size_t numberWidth = std::to_string(pairs.size()).size();
  std::string text;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    const auto& pair = pairs[i];
    const std::string number = std::to_string(i + 1);
    std::string line = "  " + std::string(numberWidth - number.size(), ' ') + number + "  " + pair.name +
                       std::string(nameWidth - pair.name.size(), ' ') + "  ";
    if (pair.inId >= 0 && pair.outId >= 0) {
      line += "MIDI IN and OUT";
    } else if (pair.outId >= 0) {
      line += "MIDI OUT only: no MIDI IN of that name, so the K1 cannot answer through it";
    } else {
      line += "MIDI IN only: no MIDI OUT of that name, so nothing can reach the K1 through it";
    }
    text += line + "\n";
  }
  return text;
}

}  // namespace vorquill
