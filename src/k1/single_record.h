#pragma once

#include <cstddef>

#include "common/bytes.h"
#include "k1/patch_fields.h"

namespace vorquill {

// The 87-byte K1 single record, as a dump carries it and a library's data
// file holds it. Its fields are those of field(SingleParam).
namespace k1Single {
constexpr int recordSize = kSingleRecordSize;
constexpr int nameOffset = field(SingleParam::name).place.low.offset;
constexpr int nameLength = kPatchNameLength;                               // ASCII, blank padded
constexpr int modeOffset = field(SingleParam::polyMode).place.low.offset;  // poly mode, sources, AM
constexpr int muteOffset = field(SingleParam::mute).place.low.offset;
constexpr int firstSourceOffset = field(SingleParam::fine).place.low.offset;  // four sources interleaved up to byte 86
}  // namespace k1Single

// What a musician reads off a record.
struct SingleSummary {
  int volume = 0;    // as stored: 0-99 on a K1, which shows it 1-100 (shownValue)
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
