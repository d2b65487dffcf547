#pragma once

#include <string_view>

#include "common/bytes.h"

namespace vorquill {

// The PC key string of what a terminal sends after Esc for a key ("[A",
// "[1~", "OH"), "" for a sequence no PC key stands for.
Bytes pcKeyForSequence(std::string_view sequence);

// Key strings from the bytes a terminal sends for its keys: a byte as its
// own key (CR and LF both as Enter), and Esc with the rest of a sequence as
// the PC key it stands for. An Esc is held back while the rest of a
// sequence may still come, and given as Esc once nothing more belongs to
// it; a sequence no PC key stands for is dropped whole.
class KeySequenceDecoder {
 public:
  void add(char byte) { pending_ += byte; }
  // The next key string, "" when none is ready. `settled`: what has come
  // is all that will come in time, so a held Esc stands alone.
  Bytes next(bool settled);
  // An Esc is held back for what may follow it.
  bool holding() const { return !pending_.empty() && pending_.front() == '\x1B'; }

 private:
  Bytes pending_;
};

}  // namespace vorquill
