#pragma once

#include "common/bytes.h"

namespace vorquill {

// Keys as readKey gives them: one byte, or NUL and the scan code for an
// extended key. Prompts compare whole key strings.
inline const Bytes keyEsc{"\x1B"};
inline const Bytes keyEnter{"\x0D"};
inline const Bytes keyBackspace{"\x08"};
inline const Bytes keyUp{"\x00\x48", 2};
inline const Bytes keyDown{"\x00\x50", 2};
inline const Bytes keyLeft{"\x00\x4B", 2};
inline const Bytes keyRight{"\x00\x4D", 2};
inline const Bytes keyPgUp{"\x00\x49", 2};
inline const Bytes keyPgDn{"\x00\x51", 2};
inline const Bytes keyHome{"\x00\x47", 2};
inline const Bytes keyTab{"\x09"};

// Exit-key sets: member key strings joined; editField looks keys up in them.
inline const Bytes locationKeys = keyEsc + keyEnter + keyLeft + keyRight;
inline const Bytes patchKeys = locationKeys + keyUp + keyDown + keyPgUp + keyPgDn + keyHome + keyTab;

// Arrow glyphs inside prompt lines (code page 437 bytes 24 to 27).
inline const Bytes glyphsLeftRight{"\x1B\x20\x1A"};
inline const Bytes glyphsUpDown{"\x18\x20\x19"};

}  // namespace vorquill
