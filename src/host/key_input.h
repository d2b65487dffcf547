#pragma once

#include <memory>

#include "common/bytes.h"

// Single keys from the user, for a command that asks for them one at a
// time. Each platform folder implements this.
namespace vorquill {

// A key typed, or why none will come.
struct TypedKey {
  enum class Kind {
    key,            // `key` holds it
    closed,         // the terminal or the input has gone: no key will come
    stopRequested,  // a stop request came (Ctrl-C, a signal, the window closed) while waiting
  };
  Kind kind = Kind::key;
  Bytes key;  // the PC key string (console/keys.h): Enter, Left, Right, Esc, "k", Ctrl-C as "\x03"
};

// The keys typed at the terminal or console of standard input, each as it
// comes: no echo and no line editing while the object lives, the input's
// own modes put back when it goes, and on every way the program ends that
// can be caught. Ctrl-C stays a stop request where the system sends it as
// one. Standard input that is no terminal gives its bytes as keys.
class KeyInput {
 public:
  virtual ~KeyInput() = default;
  // Waits for the next key; a stop request (host/interrupts.h) ends the wait.
  virtual TypedKey next() = 0;
};

std::unique_ptr<KeyInput> openKeyInput();

}  // namespace vorquill
