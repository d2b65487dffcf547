#include "console/key_sequences.h"

#include <array>
#include <utility>

#include "console/keys.h"

namespace vorquill {
namespace {

// What terminals send after Esc for the PC's extended keys.
// clang-format off
const std::array<std::pair<std::string_view, unsigned char>, 37> kSequences = {{
    {"[A", scanCode::up},      {"[B", scanCode::down},    {"[C", scanCode::right},   {"[D", scanCode::left},
    {"OA", scanCode::up},      {"OB", scanCode::down},    {"OC", scanCode::right},   {"OD", scanCode::left},
    {"[H", scanCode::home},    {"[F", scanCode::end},     {"OH", scanCode::home},    {"OF", scanCode::end},
    {"[1~", scanCode::home},   {"[7~", scanCode::home},   {"[4~", scanCode::end},    {"[8~", scanCode::end},
    {"[2~", scanCode::insert}, {"[3~", scanCode::del},    {"[5~", scanCode::pageUp}, {"[6~", scanCode::pageDown},
    {"OP", scanCode::f1},      {"OQ", scanCode::f2},      {"OR", scanCode::f3},      {"OS", scanCode::f4},
    {"[11~", scanCode::f1},    {"[12~", scanCode::f2},    {"[13~", scanCode::f3},    {"[14~", scanCode::f4},
    {"[15~", scanCode::f5},    {"[17~", scanCode::f6},    {"[18~", scanCode::f7},    {"[19~", scanCode::f8},
    {"[20~", scanCode::f9},    {"[21~", scanCode::f10},   {"[23~", scanCode::f11},   {"[24~", scanCode::f12},
    {"[Z", scanCode::shiftTab},
}};
// clang-format on

}  // namespace

Bytes pcKeyForSequence(std::string_view sequence) {
  for (const auto& [text, code] : kSequences) {
    if (sequence == text) return extendedKey(code);
  }
  return Bytes();
}

Bytes KeySequenceDecoder::next(bool settled) {
  while (!pending_.empty()) {
    if (pending_.front() != '\x1B') {
      const char byte = pending_.front();
      pending_.erase(0, 1);
      return byte == '\n' ? keyEnter : Bytes(1, byte);
    }
    if (pending_.size() == 1) {
      if (!settled) return Bytes();
      pending_.clear();
      return keyEsc;
    }
    const char introducer = pending_[1];
    if (introducer != '[' && introducer != 'O') {
      pending_.erase(0, 1);
      return keyEsc;
    }
    // CSI: parameter and intermediate bytes up to a final byte 0x40-0x7E;
    // SS3: one byte.
    std::size_t end = 0;
    bool broken = false;
    for (std::size_t i = 2; i < pending_.size(); ++i) {
      const auto byte = static_cast<unsigned char>(pending_[i]);
      if (byte >= 0x40 && byte <= 0x7E) {
        end = i;
        break;
      }
      if (introducer != '[' || byte < 0x20 || byte > 0x3F) {
        broken = true;
        break;
      }
    }
    if (end == 0) {
      if (!broken && !settled) return Bytes();  // the rest may still come
      // No sequence: the Esc was a key of its own, and what came after it too.
      pending_.erase(0, 1);
      return keyEsc;
    }
    const Bytes key = pcKeyForSequence(std::string_view(pending_).substr(1, end));
    pending_.erase(0, end + 1);
    if (!key.empty()) return key;
  }
  return Bytes();
}

}  // namespace vorquill
