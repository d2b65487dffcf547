#pragma once

namespace vorquill {

struct Program;

// The prompts, from the channel prompt on; returns when the program ends
// on Esc.
void promptLoop(Program& program);

}  // namespace vorquill
