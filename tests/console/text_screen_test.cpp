/*
 * Checks the screen model on its own, by printing into it and reading back cells, rows and the
 * cursor. Rows and columns count from 1, on a screen of 25 by 80. printText obeys control bytes
 * and wraps, while printGlyphs writes the same bytes as characters. Scrolling, the limits of
 * locate and the colour attribute have tests of their own.
 */
#include "console/text_screen.h"

#include <gtest/gtest.h>

#include <string>

#include "common/errors.h"

namespace vorquill {
namespace {

struct PrintCase {
  const char* what;
  int row, column;  // cursor before
  Bytes text;
  int endRow, endColumn;
  // Given apart from the start position, since wrapping or a control byte can put the text on
  // another row.
  int textRow, textColumn;  // where `shown` must stand afterwards
  Bytes shown;
  int bells = 0;
};

// From column 75 six cells remain: ten bytes move whole to row 2, while six fit and leave the
// cursor at row 2, column 1. The 85 bytes from column 50 start where they are: 31 go on row 1 and
// 54 on row 2, so the cursor ends in column 55. Line feed and carriage return both lead to column
// 1 of the next row.
TEST(TextScreen, PrintTextControlsAndWrapping) {
  const Bytes eightyOne = Bytes(80, 'a') + "X";
  const PrintCase cases[] = {
      {"plain text", 1, 16, "Vorquill", 1, 24, 1, 16, "Vorquill"},
      {"too long for the row: starts on the next", 1, 75, "0123456789", 2, 11, 2, 1, "0123456789"},
      {"exactly fits: written, then the cursor wraps", 1, 75, "012345", 2, 1, 1, 75, "012345"},
      {"longer than 80: no early wrap", 1, 50, Bytes(83, 'b') + "XY", 2, 55, 2, 53, "XY"},
      {"81 bytes from column 1", 1, 1, eightyOne, 2, 2, 2, 1, "X "},
      {"bell is no glyph", 3, 1,
       "a\x07"
       "b",
       3, 3, 3, 1, "ab ", 1},
      {"two bells", 3, 1, "\x07\x07", 3, 1, 3, 1, "  ", 2},
      {"tab to column 9", 4, 1, "\tX", 4, 10, 4, 9, "X"},
      {"tab from a stop goes to the next", 4, 9, "\tX", 4, 18, 4, 17, "X"},
      {"line feed", 5, 5, "ab\ncd", 6, 3, 6, 1, "cd"},
      {"carriage return", 5, 5, "ab\rcd", 6, 3, 6, 1, "cd"},
      {"11 homes the cursor", 7, 7, "ab\x0B", 1, 1, 7, 7, "ab"},
      {"28 right, 29 left", 8, 5,
       "a\x1C"
       "b\x1D\x1D"
       "c",
       8, 7, 8, 5, "acb"},
      {"30 up, 31 down", 8, 5,
       "\x1E"
       "a\x1F\x1F"
       "b",
       9, 7, 7, 5, "a"},
      {"arrow glyphs 24 to 27 are written", 9, 1, "\x18\x19\x1A\x1B", 9, 5, 9, 1, "\x18\x19\x1A\x1B"},
      {"code page bytes are written", 9, 1, "\x84\xDB\xFF\x7F", 9, 5, 9, 1, "\x84\xDB\xFF\x7F"},
  };
  for (const auto& c : cases) {
    TextScreen screen;
    screen.locate(c.row, c.column);
    // The screen makes no sound itself; it returns the number of bell bytes for the caller to act
    // on.
    const int bells = screen.printText(c.text);
    EXPECT_EQ(screen.cursorRow(), c.endRow) << c.what;
    EXPECT_EQ(screen.cursorColumn(), c.endColumn) << c.what;
    EXPECT_EQ(screen.rowText(c.textRow).substr(static_cast<std::size_t>(c.textColumn - 1), c.shown.size()), c.shown)
        << c.what;
    EXPECT_EQ(bells, c.bells) << c.what;
    EXPECT_EQ(screen.scrollCount(), 0) << c.what;
  }
}

TEST(TextScreen, TabBlanksTheCellsItPasses) {
  TextScreen screen;
  screen.printText("abcdefghij");
  screen.locate(1, 3);
  screen.printText("\t");
  // The tab goes from column 3 to the stop at column 9, blanking c to h in columns 3 to 8.
  EXPECT_EQ(screen.rowText(1).substr(0, 10), "ab      ij");
}

TEST(TextScreen, FormFeedClearsTheScreen) {
  TextScreen screen;
  screen.locate(5, 5);
  screen.printText(
      "before\x0C"
      "after");
  EXPECT_EQ(screen.rowText(5), Bytes(80, ' '));
  EXPECT_EQ(screen.rowText(1).substr(0, 6), "after ");
  EXPECT_EQ(screen.cursorColumn(), 6);
}

TEST(TextScreen, GlyphsNeverActAsControls) {
  TextScreen screen;
  screen.locate(12, 1);
  // These ten bytes include an escape sequence, form feed, line ends, bell and tab, and each must
  // take exactly one cell.
  screen.printGlyphs(Bytes("\x1B[2J\x0C\x0A\x0D\x07\x09\x0B", 10));
  EXPECT_EQ(screen.rowText(12).substr(0, 10), Bytes("\x1B[2J\x0C\x0A\x0D\x07\x09\x0B", 10));
  EXPECT_EQ(screen.cursorRow(), 12);
  EXPECT_EQ(screen.cursorColumn(), 11);
}

TEST(TextScreen, NewLineAtTheLastRowScrolls) {
  TextScreen screen;
  screen.locate(2, 1);
  screen.printText("second row");
  screen.locate(25, 1);
  screen.printText("last");
  screen.newLine();
  EXPECT_EQ(screen.scrollCount(), 1);
  // The scroll moved row 2 up to row 1, and the cursor stays on row 25, now blank.
  EXPECT_EQ(screen.rowText(1).substr(0, 10), "second row");
  EXPECT_EQ(screen.rowText(24).substr(0, 4), "last");
  EXPECT_EQ(screen.rowText(25), Bytes(80, ' '));
  EXPECT_EQ(screen.cursorRow(), 25);
  EXPECT_EQ(screen.cursorColumn(), 1);
}

TEST(TextScreen, LocateOutsideTheScreenIsAProgramError) {
  TextScreen screen;
  for (const auto& [row, column] : {std::pair{0, 1}, {26, 1}, {1, 0}, {1, 81}, {-1, -1}}) {
    EXPECT_THROW(screen.locate(row, column), ProgramError) << row << "," << column;
  }
  EXPECT_NO_THROW(screen.locate(25, 80));
}

TEST(TextScreen, ColoursSetTheForegroundAndBlink) {
  TextScreen screen;
  screen.setColor(31);
  screen.printText("_");
  screen.setColor(7);
  screen.printText("a");
  // Colour 31 is 16 + 15: the 15 is the foreground 0x0F and the 16 becomes the blink bit 0x80,
  // together 0x8F.
  EXPECT_EQ(screen.cell(1, 1).attribute, 0x8F);  // bright white, blinking
  EXPECT_EQ(screen.cell(1, 2).attribute, 0x07);
}

}  // namespace
}  // namespace vorquill
