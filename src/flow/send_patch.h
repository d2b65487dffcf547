#pragma once

namespace vorquill {

struct Program;

// Sends the current patch to k1Program on midiChannel and shows the outcome
// on row 13 from column 6.
void sendCurrentPatch(Program& program);

}  // namespace vorquill
