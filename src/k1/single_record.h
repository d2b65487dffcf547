#pragma once

#include <cstddef>

#include "common/bytes.h"

namespace vorquill {

// The 87-byte K1 single record, as a dump carries it and a library's data
// file holds it.
namespace k1Single {
constexpr int recordSize = 87;
constexpr int nameOffset = 0;
constexpr int nameLength = 10;  // ASCII, blank padded
constexpr int volumeOffset = 10;
constexpr int modeOffset = 11;  // bits 0-1 poly mode, bit 2 four sources
constexpr int muteOffset = 22;
constexpr int firstSourceOffset = 23;  // four sources interleaved up to byte 86
}  // namespace k1Single

// What a musician reads off a record.
struct SingleSummary {
  int volume = 0;    // 0-99
  int polyMode = 0;  // 0 Poly1, 1 Poly2, 2 Solo
  int sources = 2;   // two or four
};

// Throws std::invalid_argument for a record shorter than 12 bytes.
SingleSummary summarizeSingle(const Bytes& record);
// "Poly1", "Poly2", "Solo" or "Mode?" for a value the K1 does not use.
const char* polyModeName(int polyMode);
// The record's 10 name bytes (fewer for a record cut short).
Bytes singleName(const Bytes& record);

}  // namespace vorquill
