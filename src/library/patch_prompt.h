#pragma once

namespace vorquill {

struct Program;

// The patch prompt on rows 12 to 18: choose the current patch by number,
// name, search, arrows, Home and sections; step the K1 location with Left
// and Right; send with ENTER on the untouched field. Returns on Esc.
void patchPrompt(Program& program);

}  // namespace vorquill
