#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "common/bytes.h"
#include "console/keys.h"

namespace vorquill {

// The PC key string for an ncurses function-key code (KEY_UP, KEY_F(1), ...),
// "" for a code no PC key stands for.
Bytes pcKeyForKeyCode(int keyCode);

// Every two-byte key string a function key can give, once each.
std::vector<Bytes> extendedPcKeys();

// One input as ncurses gives it: a character, or a function-key code.
struct RawInput {
  bool keyCode = false;
  char32_t value = 0;
};

// What an Esc stands for, given the inputs that follow it at once (`next`
// gives nothing when no more input is waiting): a lone Esc is keyEsc. Esc
// followed by more is Alt with a key, or an escape sequence the terminal's
// description lacks (Ctrl-Left, say): no PC key, and the whole sequence is
// taken. A second Esc right behind is a key of its own and is handed back.
struct EscapeResult {
  Bytes key;
  std::optional<RawInput> handBack;
};
EscapeResult decodeEscape(const std::function<std::optional<RawInput>()>& next);

}  // namespace vorquill
