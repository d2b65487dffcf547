#pragma once

#include <array>
#include <optional>
#include <string>

#include "console/console_backend.h"
#include "console/text_screen.h"
#include "host/posix/terminal/key_map.h"
#include "host/text_console.h"

namespace vorquill {

// The real terminal through ncursesw: the screen model drawn through the
// code page 437 glyphs, keys turned into PC key strings, the wait for a key
// blocking in the kernel. The terminal is restored on destruction and, by
// signal handlers, on the signals that end a run and on crashes.
class TerminalBackend final : public ConsoleBackend {
 public:
  // Takes over the terminal on standard input and output. Call
  // textConsoleProblem first. Throws TextConsoleError when curses cannot
  // handle the terminal.
  TerminalBackend();
  ~TerminalBackend() override;
  TerminalBackend(const TerminalBackend&) = delete;
  TerminalBackend& operator=(const TerminalBackend&) = delete;

  void show(const TextScreen& screen) override;
  Bytes pollKey() override;
  // Throws ProgramError when the terminal has gone.
  void waitForKey() override;
  void bell() override;

 private:
  void redrawAll();
  std::optional<RawInput> nextInput();

  std::array<wchar_t, 256> glyphs_{};  // what each byte is drawn as here
  const TextScreen* lastScreen_ = nullptr;
  std::array<Cell, TextScreen::kRows * TextScreen::kColumns> drawn_{};
  bool drawnValid_ = false;
};

}  // namespace vorquill
