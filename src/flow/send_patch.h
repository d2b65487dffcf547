#pragma once

#include "common/bytes.h"

namespace vorquill {

struct Program;

// What row 13 shows after "..." for an answer: "" for codes not known.
Bytes replyMessage(int replyCode);

// Sends the current patch to k1Program on midiChannel and shows the outcome
// on row 13 from column 6.
void sendCurrentPatch(Program& program);

}  // namespace vorquill
