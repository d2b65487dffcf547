/*
 * Translates the screen model into console cells; blinking comes from converting the same screen
 * again with `blinkShown` flipped.
 */
#include "host/windows/console/console_cells.h"

#include "console/cp437.h"

namespace vorquill {
namespace {

constexpr std::uint8_t kBlink = 0x80;

}  // namespace

CHAR_INFO consoleCell(const Cell& cell, bool blinkShown) {
  CHAR_INFO info{};
  const bool hidden = (cell.attribute & kBlink) != 0 && !blinkShown;
  info.Char.UnicodeChar = hidden ? L' ' : static_cast<WCHAR>(cp437Glyph(cell.character));
  // The blink bit goes even while the character shows, or the console would brighten the
  // background: 0x9F becomes 0x1F.
  info.Attributes = static_cast<WORD>(cell.attribute & ~kBlink & 0xFF);
  return info;
}

void consoleCells(const TextScreen& screen, bool blinkShown, ConsoleCells& cells) {
  std::size_t index = 0;
  for (int row = 1; row <= TextScreen::kRows; ++row) {
    for (int column = 1; column <= TextScreen::kColumns; ++column) {
      // Rows and columns count from 1, the array from 0: row 2, column 1 lands at index kColumns.
      cells[index++] = consoleCell(screen.cell(row, column), blinkShown);
    }
  }
}

bool anyBlinking(const TextScreen& screen) {
  for (int row = 1; row <= TextScreen::kRows; ++row) {
    for (int column = 1; column <= TextScreen::kColumns; ++column) {
      if (screen.cell(row, column).attribute & kBlink) return true;
    }
  }
  return false;
}

}  // namespace vorquill
