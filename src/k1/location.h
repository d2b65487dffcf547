#pragma once

#include <optional>

#include "common/bytes.h"

namespace vorquill {

constexpr int kFirstLocation = 0;   // IA1
constexpr int kLastLocation = 127;  // eD8

// A K1 location code (IA1 to eD8) as its number 0 to 127, or nothing when
// the text is no valid code. The group letter's case selects the group; the
// bank letter may be typed in either case.
std::optional<int> parseLocation(const Bytes& text);
// The code of a location number 0 to 127, bank letter upper-case.
Bytes formatLocation(int k1Program);

// The location one below or above, held at IA1 and eD8.
int locationBelow(int k1Program);
int locationAbove(int k1Program);

}  // namespace vorquill
