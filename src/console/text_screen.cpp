#include "console/text_screen.h"

#include <algorithm>
#include <string>

#include "common/errors.h"

namespace vorquill {
namespace {

constexpr std::uint8_t kBell = 7;
constexpr std::uint8_t kTab = 9;
constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kHome = 11;
constexpr std::uint8_t kFormFeed = 12;
constexpr std::uint8_t kCarriageReturn = 13;
constexpr std::uint8_t kCursorRight = 28;
constexpr std::uint8_t kCursorLeft = 29;
constexpr std::uint8_t kCursorUp = 30;
constexpr std::uint8_t kCursorDown = 31;
constexpr int kTabWidth = 8;

}  // namespace

TextScreen::TextScreen() { clear(); }

void TextScreen::clear() {
  cells_.fill(Cell{' ', attribute_});
  row_ = 1;
  column_ = 1;
}

void TextScreen::locate(int row, int column) {
  if (row < 1 || row > kRows || column < 1 || column > kColumns) {
    throw ProgramError("cursor position out of range: row " + std::to_string(row) + ", column " +
                       std::to_string(column));
  }
  row_ = row;
  column_ = column;
}

const Cell& TextScreen::cell(int row, int column) const {
  return cells_.at(static_cast<std::size_t>((row - 1) * kColumns + (column - 1)));
}

Bytes TextScreen::rowText(int row) const {
  Bytes text;
  for (int column = 1; column <= kColumns; ++column) text += static_cast<char>(cell(row, column).character);
  return text;
}

void TextScreen::newLine() {
  column_ = 1;
  if (row_ < kRows) {
    ++row_;
    return;
  }
  std::copy(cells_.begin() + kColumns, cells_.end(), cells_.begin());
  std::fill(cells_.end() - kColumns, cells_.end(), Cell{' ', attribute_});
  ++scrollCount_;
}

void TextScreen::setColor(int foreground) {
  const auto colour = static_cast<std::uint8_t>(foreground & 0x0F);
  const auto blink = static_cast<std::uint8_t>((foreground & 0x10) ? 0x80 : 0x00);
  attribute_ = static_cast<std::uint8_t>((attribute_ & 0x70) | colour | blink);
}

void TextScreen::wrapIfNeeded(std::size_t length) {
  const auto rest = static_cast<std::size_t>(kColumns - column_ + 1);
  if (length > rest && length <= static_cast<std::size_t>(kColumns)) newLine();
}

void TextScreen::putGlyph(std::uint8_t byte) {
  cells_[static_cast<std::size_t>((row_ - 1) * kColumns + (column_ - 1))] = Cell{byte, attribute_};
  if (column_ < kColumns) {
    ++column_;
  } else {
    newLine();
  }
}

int TextScreen::printText(const Bytes& text) {
  wrapIfNeeded(text.size());
  int bells = 0;
  for (const char c : text) {
    const auto byte = static_cast<std::uint8_t>(c);
    switch (byte) {
      case kBell: ++bells; break;
      case kTab:
        do putGlyph(' ');
        while ((column_ - 1) % kTabWidth != 0);
        break;
      case kLineFeed:
      case kCarriageReturn: newLine(); break;
      case kHome:
        row_ = 1;
        column_ = 1;
        break;
      case kFormFeed: clear(); break;
      case kCursorRight: column_ = std::min(column_ + 1, kColumns); break;
      case kCursorLeft: column_ = std::max(column_ - 1, 1); break;
      case kCursorUp: row_ = std::max(row_ - 1, 1); break;
      case kCursorDown: row_ = std::min(row_ + 1, kRows); break;
      default: putGlyph(byte); break;
    }
  }
  return bells;
}

void TextScreen::printGlyphs(const Bytes& text) {
  wrapIfNeeded(text.size());
  for (const char c : text) putGlyph(static_cast<std::uint8_t>(c));
}

}  // namespace vorquill
