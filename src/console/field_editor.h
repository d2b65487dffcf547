#pragma once

#include "common/bytes.h"

namespace vorquill {

class Console;

// A key ends the edit when its first byte is a control byte and the whole
// key string occurs in the set; so a typed "K" is a letter although its code
// is the second byte of Left in the location keys.
bool isExitKey(const Bytes& key, const Bytes& exitKeySet);

// How an edit ended.
struct FieldExit {
  Bytes exitKey;           // the exit key that ended it
  bool untouched = false;  // that key was the very first one pressed
};

// The single-line entry field behind every prompt, at the cursor, `width`
// characters wide: shows `text`, lets the user replace or edit it, and
// returns on an exit key with the cursor back on the field's first column.
// The column behind the field shows the blinking insertion marker while the
// field is full. The caller keeps the field and its marker off column 80.
FieldExit editField(Console& console, Bytes& text, const Bytes& exitKeySet, int width);

}  // namespace vorquill
