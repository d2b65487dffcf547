#pragma once

#include "common/bytes.h"

namespace vorquill {

// The PC key string for an ncurses function-key code (KEY_UP, KEY_F(1), ...),
// "" for a code no PC key stands for.
Bytes pcKeyForKeyCode(int keyCode);

// The PC key string for a typed character: control characters as they are
// (DEL as Backspace), other characters as their code page 437 byte; "" for
// NUL and for characters the code page lacks.
Bytes pcKeyForCharacter(char32_t character);

}  // namespace vorquill
