#pragma once

#include "common/bytes.h"

namespace vorquill {

// What a musician reads off an 87-byte K1 single record.
struct SingleSummary {
  int volume = 0;    // byte 10, 0-99
  int polyMode = 0;  // byte 11 bits 0-1: 0 Poly1, 1 Poly2, 2 Solo
  int sources = 2;   // byte 11 bit 2: two or four sources
};

namespace k1Single {
constexpr int nameOffset = 0;
constexpr int volumeOffset = 10;
constexpr int modeOffset = 11;
constexpr int muteOffset = 22;
constexpr int firstSourceOffset = 23;  // four sources interleaved up to byte 86
}  // namespace k1Single

// Throws std::invalid_argument for a record shorter than 12 bytes.
SingleSummary summarizeSingle(const Bytes& record);
// "Poly1", "Poly2", "Solo" or "Mode?" for a value the K1 does not use.
const char* polyModeName(int polyMode);

}  // namespace vorquill
