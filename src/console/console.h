#pragma once

#include <chrono>

#include "common/bytes.h"
#include "common/clock.h"
#include "console/console_backend.h"
#include "console/text_screen.h"

namespace vorquill {

// The console operations over the text-screen model; every change is shown
// on the backend at once.
class Console {
 public:
  static constexpr Clock::Duration kBeepLength = std::chrono::milliseconds(250);

  Console(ConsoleBackend& backend, Clock& clock);
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  void clearScreen();
  // Throws ProgramError outside rows 1-25 or columns 1-80.
  void locate(int row, int column);
  void printText(const Bytes& text);
  // Library text: every byte is shown as its glyph, none acts as a control.
  void printGlyphs(const Bytes& text);
  // A blank or a minus sign, the digits, one blank.
  void printNumber(long number);
  void newLine();
  int cursorRow() const { return screen_.cursorRow(); }
  int cursorColumn() const { return screen_.cursorColumn(); }
  void setColor(int foreground);
  // Sounds a tone of kBeepLength without waiting; a beep while one sounds
  // rings the bell but adds no time to the tone.
  void beep();
  // "" when no key is waiting.
  Bytes readKey();
  // The next key; blocks in the backend rather than spinning.
  Bytes waitForKey();
  // Waits until the tone has finished, kBeepLength at most; the program's
  // ends call it.
  void waitForBeep();

  const TextScreen& screen() const { return screen_; }

 private:
  void show() { backend_.show(screen_); }

  ConsoleBackend& backend_;
  Clock& clock_;
  TextScreen screen_;
  Clock::TimePoint toneEnd_{};
};

}  // namespace vorquill
