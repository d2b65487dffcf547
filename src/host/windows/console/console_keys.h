#pragma once

#include <windows.h>

#include <deque>
#include <string>
#include <vector>

#include "common/bytes.h"

namespace vorquill {

// One key press as the console reports it: the PC key string it gives on
// its own, and the character it types, from which an escape sequence is put
// together.
struct KeyPress {
  Bytes key;
  wchar_t character = 0;
  bool escape = false;
};

// The presses of one input record: none for a release, a modifier alone or
// a key no PC key stands for; Esc Esc, which wine reads from a terminal as
// Alt+Esc, is two.
std::vector<KeyPress> keyPresses(const KEY_EVENT_RECORD& record);

// The PC key string of what a terminal sends after Esc for a key ("[A",
// "[1~", "OH"), "" for a sequence no PC key stands for.
Bytes pcKeyForSequence(const std::wstring& sequence);

// Key strings from the console's key records. A terminal's key may reach a
// console program under wine as Esc and the characters of its sequence: an
// Esc is held back while the rest of a sequence may still come, and given
// as Esc once nothing more belongs to it.
class KeyDecoder {
 public:
  void add(const KEY_EVENT_RECORD& record);
  // The next key string, "" when none is ready. `settled`: what has come
  // is all that will come in time, so a held Esc stands alone.
  Bytes next(bool settled);
  // An Esc is held back for what may follow it.
  bool holding() const { return !pending_.empty() && pending_.front().escape; }

 private:
  std::deque<KeyPress> pending_;
};

}  // namespace vorquill
