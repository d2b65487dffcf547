#pragma once

#include <optional>

#include "common/bytes.h"

namespace vorquill {

struct Program;

// A K1 location code (IA1 to eD8) as its number 0 to 127, or nothing when
// the text is no valid code. The group letter's case selects the group; the
// bank letter may be typed in either case.
std::optional<int> parseLocation(const Bytes& text);
// The code of a location number 0 to 127, bank letter upper-case.
Bytes formatLocation(int k1Program);

// locationText from k1Program.
void formatLocation(Program& program);
// The code of k1Program into the location field on row 6; the cursor is
// left behind it.
void showLocation(Program& program);
// One location down or up within 0 to 127, then showLocation.
void locationDown(Program& program);
void locationUp(Program& program);

}  // namespace vorquill
