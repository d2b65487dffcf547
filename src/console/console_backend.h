#pragma once

#include "common/bytes.h"

namespace vorquill {

class TextScreen;

// What the console needs from a display and keyboard: a real terminal or a
// test double.
class ConsoleBackend {
 public:
  virtual ~ConsoleBackend() = default;

  // Brings the display up to date with the screen model.
  virtual void show(const TextScreen& screen) = 0;
  // The next key string, or "" when no key is waiting. Never blocks.
  virtual Bytes pollKey() = 0;
  // Blocks until a key may be waiting; it may return early.
  virtual void waitForKey() = 0;
  // Sounds the bell; does not wait.
  virtual void bell() = 0;
};

}  // namespace vorquill
