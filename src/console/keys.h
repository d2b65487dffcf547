#pragma once

#include "common/bytes.h"

namespace vorquill {

// The PC's scan codes of the extended keys, as its BIOS gives them (F11
// and F12 too): the second byte of their key strings.
namespace scanCode {
constexpr unsigned char up = 0x48, down = 0x50, left = 0x4B, right = 0x4D;
constexpr unsigned char pageUp = 0x49, pageDown = 0x51, home = 0x47, end = 0x4F;
constexpr unsigned char insert = 0x52, del = 0x53, shiftTab = 0x0F;
constexpr unsigned char f1 = 0x3B, f2 = 0x3C, f3 = 0x3D, f4 = 0x3E, f5 = 0x3F;
constexpr unsigned char f6 = 0x40, f7 = 0x41, f8 = 0x42, f9 = 0x43, f10 = 0x44;
constexpr unsigned char f11 = 0x85, f12 = 0x86;
}  // namespace scanCode

// The key string of an extended key: NUL and its scan code.
inline Bytes extendedKey(unsigned char code) { return Bytes{'\0', static_cast<char>(code)}; }

// The PC key string for a typed character: control characters as they are
// (DEL as Backspace), other characters as their code page 437 byte; "" for
// NUL and for characters the code page lacks.
Bytes pcKeyForCharacter(char32_t character);

// Keys as readKey gives them: one byte, or NUL and the scan code for an
// extended key. Prompts compare whole key strings.
inline const Bytes keyEsc{"\x1B"};
inline const Bytes keyEnter{"\x0D"};
inline const Bytes keyBackspace{"\x08"};
inline const Bytes keyUp = extendedKey(scanCode::up);
inline const Bytes keyDown = extendedKey(scanCode::down);
inline const Bytes keyLeft = extendedKey(scanCode::left);
inline const Bytes keyRight = extendedKey(scanCode::right);
inline const Bytes keyPgUp = extendedKey(scanCode::pageUp);
inline const Bytes keyPgDn = extendedKey(scanCode::pageDown);
inline const Bytes keyHome = extendedKey(scanCode::home);
inline const Bytes keyTab{"\x09"};

// Exit-key sets: member key strings joined; editField looks keys up in them.
inline const Bytes locationKeys = keyEsc + keyEnter + keyLeft + keyRight;
inline const Bytes patchKeys = locationKeys + keyUp + keyDown + keyPgUp + keyPgDn + keyHome + keyTab;

// Arrow glyphs inside prompt lines (code page 437 bytes 24 to 27).
inline const Bytes glyphsLeftRight{"\x1B\x20\x1A"};
inline const Bytes glyphsUpDown{"\x18\x20\x19"};

}  // namespace vorquill
