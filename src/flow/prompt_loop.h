#pragma once

#include "common/bytes.h"

namespace vorquill {

class Console;
struct Library;
struct Program;
struct Selection;

// The location field on row 6: its text and its column.
struct LocationField {
  Bytes text;
  int column = 55;
};

// Asks once for the MIDI channel (row 4) into selection.midiChannel, the
// field's text in `channelText`; false when Esc ended the program.
bool channelPrompt(Console& console, Selection& selection, Bytes& channelText);
// Index lines 1 and 2, the column headings, on rows 10 and 11.
void showIndexHeader(Console& console, const Library& library);
// The K1 location prompt (rows 6 and 7) and, for each valid location, the
// patch prompt; returns when Esc ends the program.
void locationPrompt(Program& program);

// The three prompts in their order; returns when the program ends on Esc.
void promptLoop(Program& program);

// The code of k1Program into the location field on row 6; the cursor is
// left behind it.
void showLocation(Console& console, LocationField& field, int k1Program);
// k1Program one location down or up within IA1 to eD8, then showLocation.
void locationDown(Console& console, LocationField& field, int& k1Program);
void locationUp(Console& console, LocationField& field, int& k1Program);

}  // namespace vorquill
