#pragma once

namespace vorquill {

struct Program;

// Asks once for the MIDI channel (rows 4); false when Esc ended the program.
bool channelPrompt(Program& program);
// Index lines 1 and 2, the column headings, on rows 10 and 11.
void showIndexHeader(Program& program);
// The K1 location prompt (rows 6 and 7) and, for each valid location, the
// patch prompt; returns when Esc ends the program.
void locationPrompt(Program& program);

// The three prompts in their order; returns when the program ends on Esc.
void promptLoop(Program& program);

}  // namespace vorquill
