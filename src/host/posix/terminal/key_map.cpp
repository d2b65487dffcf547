#include "host/posix/terminal/key_map.h"

#include <curses.h>

#include <algorithm>
#include <array>

#include "console/keys.h"

namespace vorquill {
namespace {

struct KeyCodeEntry {
  int keyCode;
  unsigned char scanCode;
};

// clang-format off
const std::array<KeyCodeEntry, 25> kExtendedKeys = {{
    {KEY_UP, scanCode::up},         {KEY_DOWN, scanCode::down},     {KEY_LEFT, scanCode::left},
    {KEY_RIGHT, scanCode::right},   {KEY_PPAGE, scanCode::pageUp},  {KEY_NPAGE, scanCode::pageDown},
    {KEY_HOME, scanCode::home},     {KEY_END, scanCode::end},
    {KEY_FIND, scanCode::home},     {KEY_SELECT, scanCode::end},  // Home and End on some terminals
    {KEY_IC, scanCode::insert},     {KEY_DC, scanCode::del},        {KEY_BTAB, scanCode::shiftTab},
    {KEY_F(1), scanCode::f1},       {KEY_F(2), scanCode::f2},       {KEY_F(3), scanCode::f3},
    {KEY_F(4), scanCode::f4},       {KEY_F(5), scanCode::f5},       {KEY_F(6), scanCode::f6},
    {KEY_F(7), scanCode::f7},       {KEY_F(8), scanCode::f8},       {KEY_F(9), scanCode::f9},
    {KEY_F(10), scanCode::f10},     {KEY_F(11), scanCode::f11},     {KEY_F(12), scanCode::f12},
}};
// clang-format on

}  // namespace

Bytes pcKeyForKeyCode(int keyCode) {
  switch (keyCode) {
    case KEY_BACKSPACE: return keyBackspace;
    case KEY_ENTER: return keyEnter;
    default: break;
  }
  for (const auto& entry : kExtendedKeys) {
    if (entry.keyCode == keyCode) return extendedKey(entry.scanCode);
  }
  return Bytes();
}

std::vector<Bytes> extendedPcKeys() {
  std::vector<Bytes> keys;
  for (const auto& entry : kExtendedKeys) {
    const Bytes key = extendedKey(entry.scanCode);
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
  }
  return keys;
}

EscapeResult decodeEscape(const std::function<std::optional<RawInput>()>& next) {
  const std::optional<RawInput> first = next();
  if (!first) return {keyEsc, std::nullopt};
  if (!first->keyCode && first->value == 0x1B) return {keyEsc, first};
  if (!first->keyCode && first->value == U'[') {
    // CSI: parameter and intermediate bytes up to a final byte 0x40-0x7E.
    for (std::optional<RawInput> input = next(); input && !input->keyCode; input = next()) {
      if (input->value >= 0x40 && input->value <= 0x7E) break;
    }
  } else if (!first->keyCode && first->value == U'O') {
    next();  // SS3 and one byte
  }
  return {Bytes(), std::nullopt};
}

}  // namespace vorquill
