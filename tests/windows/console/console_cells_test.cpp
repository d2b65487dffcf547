#include "host/windows/console/console_cells.h"

#include <gtest/gtest.h>

#include "console/text_screen.h"

namespace vorquill {
namespace {

struct CellCase {
  const char* what;
  Cell cell;
  bool blinkShown;
  wchar_t glyph;
  WORD attributes;
};

TEST(ConsoleCells, CellsShowTheirGlyphsAndColours) {
  const CellCase cases[] = {
      {"light grey text", {'A', 0x07}, true, L'A', 0x07},
      {"bright white",
       {'A', 0x0F},
       true,
       L'A',
       FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE | FOREGROUND_INTENSITY},
      {"yellow on blue",
       {'A', 0x1E},
       true,
       L'A',
       BACKGROUND_BLUE | FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_INTENSITY},
      {"a double corner", {0xC9, 0x07}, true, L'\u2554', 0x07},
      {"a line", {0xC4, 0x07}, true, L'\u2500', 0x07},
      {"an arrow below 32", {0x18, 0x07}, true, L'\u2191', 0x07},
      {"NUL shows as a blank", {0x00, 0x07}, true, L' ', 0x07},
      {"the house at 0x7F", {0x7F, 0x07}, true, L'\u2302', 0x07},
      {"blinking, shown: no bright background", {'_', 0x8F}, true, L'_', 0x0F},
      {"blinking, hidden: the background stays", {'_', 0xF1}, false, L' ', 0x71},
      {"not blinking while blinking cells are hidden", {'A', 0x0F}, false, L'A', 0x0F},
  };
  for (const auto& test : cases) {
    const CHAR_INFO info = consoleCell(test.cell, test.blinkShown);
    EXPECT_EQ(info.Char.UnicodeChar, test.glyph) << test.what;
    EXPECT_EQ(info.Attributes, test.attributes) << test.what;
  }
}

TEST(ConsoleCells, TheScreenGoesRowByRowToItsLastRow) {
  TextScreen screen;
  screen.locate(1, 1);
  screen.printGlyphs("\xC9");
  screen.locate(25, 1);
  screen.printGlyphs("Z");
  screen.locate(25, 78);
  screen.setColor(31);
  screen.printGlyphs("_");
  screen.setColor(7);
  screen.printGlyphs("\xBC");
  EXPECT_EQ(screen.scrollCount(), 0);

  ConsoleCells cells{};
  consoleCells(screen, true, cells);
  EXPECT_EQ(cells[0].Char.UnicodeChar, L'\u2554');
  EXPECT_EQ(cells[1].Char.UnicodeChar, L' ');
  EXPECT_EQ(cells[24 * 80].Char.UnicodeChar, L'Z');
  EXPECT_EQ(cells[24 * 80 + 77].Char.UnicodeChar, L'_');
  EXPECT_EQ(cells[24 * 80 + 77].Attributes, 0x0F);
  EXPECT_EQ(cells[24 * 80 + 78].Char.UnicodeChar, L'\u255D');
  EXPECT_EQ(cells[24 * 80 + 78].Attributes, 0x07);

  consoleCells(screen, false, cells);
  EXPECT_EQ(cells[24 * 80 + 77].Char.UnicodeChar, L' ') << "the blinking cell, in its hidden half";
  EXPECT_EQ(cells[24 * 80 + 78].Char.UnicodeChar, L'\u255D');
  EXPECT_EQ(cells[24 * 80].Char.UnicodeChar, L'Z');
}

TEST(ConsoleCells, OnlyABlinkingCellMakesTheScreenBlink) {
  TextScreen screen;
  screen.locate(12, 40);
  screen.setColor(15);
  screen.printGlyphs("x");
  EXPECT_FALSE(anyBlinking(screen));
  screen.locate(25, 1);
  screen.setColor(31);
  screen.printGlyphs("_");
  EXPECT_TRUE(anyBlinking(screen));
}

}  // namespace
}  // namespace vorquill
