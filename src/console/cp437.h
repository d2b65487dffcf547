#pragma once

#include <cstdint>
#include <optional>

namespace vorquill {

// The glyph the PC shows for a code page 437 byte. Every byte has one,
// 0x00 to 0x1F and 0x7F included, so no byte ever acts as a terminal
// control; 0x00 shows as a blank.
char32_t cp437Glyph(std::uint8_t byte);

// The code page 437 byte of a typed character, for bytes 0x20 to 0xFF;
// nothing for characters the code page lacks.
std::optional<std::uint8_t> cp437ByteFor(char32_t character);

}  // namespace vorquill
