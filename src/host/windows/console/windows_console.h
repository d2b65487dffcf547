#pragma once

#include <windows.h>

#include <chrono>
#include <optional>

#include "console/console_backend.h"
#include "console/text_screen.h"
#include "host/text_console.h"
#include "host/windows/console/console_cells.h"
#include "host/windows/console/console_keys.h"

namespace vorquill {

// The Win32 console: the screen model drawn into a screen buffer of its
// own in one write per change, keys read as input records and turned into
// PC key strings, blinking cells toggled while waiting for a key. The
// user's buffer and the console's modes are put back on destruction, and
// by handlers when the window is closed and on a crash. Ctrl-C and
// Ctrl-Break are keys, as in a terminal that is not cooked.
class WindowsConsoleBackend final : public ConsoleBackend {
 public:
  // Takes over the console of standard input and output. Call
  // textConsoleProblem first. Throws TextConsoleError.
  WindowsConsoleBackend();
  ~WindowsConsoleBackend() override;
  WindowsConsoleBackend(const WindowsConsoleBackend&) = delete;
  WindowsConsoleBackend& operator=(const WindowsConsoleBackend&) = delete;

  void show(const TextScreen& screen) override;
  Bytes pollKey() override;
  // Throws ProgramError when the console cannot be waited on.
  void waitForKey() override;
  void bell() override;

 private:
  using Clock = std::chrono::steady_clock;

  // Puts the console back and lets go of what was taken.
  void release();
  void readInput();
  void draw(bool all);
  bool blinkShown(Clock::time_point now) const;
  void resized();

  HANDLE input_ = nullptr;
  HANDLE screen_ = nullptr;
  int rows_ = TextScreen::kRows;  // of the buffer, which may be fewer than the model's
  int columns_ = TextScreen::kColumns;
  KeyDecoder keys_;
  std::optional<Clock::time_point> heldSince_;  // an Esc waits for the rest of a sequence
  const TextScreen* lastScreen_ = nullptr;
  bool blinking_ = false;
  Clock::time_point blinkStart_ = Clock::now();
  ConsoleCells drawn_{};
  COORD drawnCursor_{};
  bool drawnValid_ = false;
};

}  // namespace vorquill
