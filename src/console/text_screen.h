#pragma once

#include <array>
#include <cstdint>

#include "common/bytes.h"

namespace vorquill {

// One character cell of the PC text screen: a code page 437 byte and an
// attribute (bits 0-3 foreground, 4-6 background, 7 blink).
struct Cell {
  std::uint8_t character = ' ';
  std::uint8_t attribute = 7;
  bool operator==(const Cell& other) const { return character == other.character && attribute == other.attribute; }
  bool operator!=(const Cell& other) const { return !(*this == other); }
};

// The 80x25 text screen: cells, one cursor and the current attribute, with
// the rules of the console's text operations. Rows and columns count from 1.
class TextScreen {
 public:
  static constexpr int kRows = 25;
  static constexpr int kColumns = 80;

  TextScreen();

  // All rows blank in the current attribute; cursor to row 1, column 1.
  void clear();
  // Throws ProgramError outside rows 1-25 or columns 1-80.
  void locate(int row, int column);
  // Writes text at the cursor with the control bytes 7, 9, 10, 13, 11, 12
  // and 28 to 31 acted on; returns how many bell bytes (7) it met, for the
  // caller to sound.
  int printText(const Bytes& text);
  // Writes every byte as its glyph; for text taken from files.
  void printGlyphs(const Bytes& text);
  // Cursor to column 1 of the next row; scrolls at the last row.
  void newLine();
  // Foreground 0-31 (16 and up blink); the background is kept.
  void setColor(int foreground);

  int cursorRow() const { return row_; }
  int cursorColumn() const { return column_; }
  std::uint8_t attribute() const { return attribute_; }
  const Cell& cell(int row, int column) const;
  // The characters of a row as a byte string of 80 bytes.
  Bytes rowText(int row) const;
  // How often the screen scrolled; the program never makes it scroll.
  long scrollCount() const { return scrollCount_; }

 private:
  void wrapIfNeeded(std::size_t length);
  void putGlyph(std::uint8_t byte);

  std::array<Cell, kRows * kColumns> cells_;
  int row_ = 1;
  int column_ = 1;
  std::uint8_t attribute_ = 7;
  long scrollCount_ = 0;
};

}  // namespace vorquill
