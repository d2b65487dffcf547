#pragma once

namespace vorquill::k1Multi {

// The 75 data bytes of a K1 multi, as a multi dump carries them: the name,
// the volume, then eight groups of eight bytes, one group per parameter and
// one byte per section 1-8 in each.
constexpr int recordSize = 75;
constexpr int nameOffset = 0;
constexpr int nameLength = 10;
constexpr int volumeOffset = 10;
constexpr int sections = 8;
constexpr int singleOffset = 11;  // the single of each section, 0-63 in the multi's memory
constexpr int lowKeyOffset = 19;  // its key range
constexpr int highKeyOffset = 27;
constexpr int modeOffset = 35;     // poly, output and play-mode bit 0
constexpr int channelOffset = 43;  // receive channel, velocity switch and play-mode bit 1
constexpr int transposeOffset = 51;
constexpr int tuneOffset = 59;
constexpr int levelOffset = 67;

}  // namespace vorquill::k1Multi
