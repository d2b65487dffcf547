#include "console/console.h"

#include <string>

namespace vorquill {

Console::Console(ConsoleBackend& backend, Clock& clock) : backend_(backend), clock_(clock) {}

void Console::clearScreen() {
  screen_.clear();
  show();
}

void Console::locate(int row, int column) {
  screen_.locate(row, column);
  show();
}

void Console::printText(const Bytes& text) {
  const int bells = screen_.printText(text);
  show();
  for (int i = 0; i < bells; ++i) beep();
}

void Console::printGlyphs(const Bytes& text) {
  screen_.printGlyphs(text);
  show();
}

void Console::printNumber(long number) {
  const std::string digits =
      std::to_string(number < 0 ? -static_cast<unsigned long>(number) : static_cast<unsigned long>(number));
  printText((number < 0 ? "-" : " ") + digits + " ");
}

void Console::newLine() {
  screen_.newLine();
  show();
}

void Console::setColor(int foreground) { screen_.setColor(foreground); }

void Console::beep() {
  // A beep while one sounds joins it: rejected keys in a row, or a paste,
  // must not queue up seconds of tone for the end to wait out.
  const auto now = clock_.now();
  if (toneEnd_ <= now) toneEnd_ = now + kBeepLength;
  backend_.bell();
}

Bytes Console::readKey() { return backend_.pollKey(); }

Bytes Console::waitForKey() {
  for (;;) {
    Bytes key = backend_.pollKey();
    if (!key.empty()) return key;
    backend_.waitForKey();
  }
}

void Console::waitForBeep() {
  const auto now = clock_.now();
  if (toneEnd_ > now) clock_.sleepFor(toneEnd_ - now);
}

}  // namespace vorquill
