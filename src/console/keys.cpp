#include "console/keys.h"

#include "console/cp437.h"

namespace vorquill {

Bytes pcKeyForCharacter(char32_t character) {
  if (character == 0) return Bytes();
  if (character == 0x7F) return keyBackspace;  // what most terminals send for Backspace
  if (character < 0x20) return Bytes(1, static_cast<char>(character));
  const auto byte = cp437ByteFor(character);
  return byte ? Bytes(1, static_cast<char>(*byte)) : Bytes();
}

}  // namespace vorquill
