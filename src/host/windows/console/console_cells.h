#pragma once

#include <windows.h>

#include <array>

#include "console/text_screen.h"

namespace vorquill {

using ConsoleCells = std::array<CHAR_INFO, TextScreen::kRows * TextScreen::kColumns>;

// A model cell as the console shows it: the code page 437 glyph in UTF-16
// and the PC attribute's colours, which the console's attribute bits share.
// The console's bit 0x80 is a bright background, not blink: a blinking
// cell's character shows only while `blinkShown`, as a terminal's blinking
// text does.
CHAR_INFO consoleCell(const Cell& cell, bool blinkShown);

// Every cell of the screen, row by row.
void consoleCells(const TextScreen& screen, bool blinkShown, ConsoleCells& cells);

// Whether any cell blinks, so that the display must change with time.
bool anyBlinking(const TextScreen& screen);

}  // namespace vorquill
