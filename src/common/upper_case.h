#pragma once

#include <cstddef>

#include "common/bytes.h"

namespace vorquill {

// The system's one upper-casing rule: a-z and the code page 437 letters
// ä ö ü é ñ å ç. Every other byte is kept.
unsigned char upperCase(unsigned char byte);
Bytes upperCase(const Bytes& text);
// The same on `size` bytes where they stand.
void upperCaseInPlace(char* bytes, std::size_t size);

}  // namespace vorquill
