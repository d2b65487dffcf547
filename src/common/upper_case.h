#pragma once

#include "common/bytes.h"

namespace vorquill {

// The system's one upper-casing rule: a-z and the code page 437 letters
// ä ö ü é ñ å ç. Every other byte is kept.
unsigned char upperCase(unsigned char byte);
Bytes upperCase(const Bytes& text);

}  // namespace vorquill
