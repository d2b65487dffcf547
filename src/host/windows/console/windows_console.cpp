#include "host/windows/console/windows_console.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <string>

#include "common/errors.h"
#include "host/windows/win32_text.h"

namespace vorquill {
namespace {

// Esc and the rest of a terminal's sequence may reach the console in two
// reads; a lone Esc is given this long after it came.
constexpr auto kEscapeDelay = std::chrono::milliseconds(50);
// Each half of a blink, on and off, as terminals blink text.
constexpr auto kBlinkPhase = std::chrono::milliseconds(500);
constexpr DWORD kMaxRecords = 64;
constexpr char kInterruptKey = '\x03';

// The terminal behind a console under wine (and a pseudo-console) shows
// what the console never held; its own alternate screen brings that back.
constexpr wchar_t kTerminalScreenOn[] = L"\x1b[?1049h";
constexpr wchar_t kTerminalScreenOff[] = L"\x1b[?1049l";

// What puts the console back, for the handlers too: they run on another
// thread or in a crash, so plain static storage only.
struct Saved {
  HANDLE input = nullptr;
  HANDLE output = nullptr;
  DWORD inputMode = 0;
  DWORD outputMode = 0;
  CONSOLE_CURSOR_INFO cursor{};
  bool terminalScreen = false;
};
Saved saved;
std::atomic<bool> taken{false};
// Ctrl-C and Ctrl-Break that the control handler took, for pollKey.
std::atomic<int> interrupts{0};
HANDLE interruptEvent = nullptr;
LPTOP_LEVEL_EXCEPTION_FILTER previousFilter = nullptr;
void (*previousAbort)(int) = SIG_DFL;

void writeText(HANDLE output, const wchar_t* text) {
  DWORD written = 0;
  ::WriteConsoleW(output, text, static_cast<DWORD>(std::wcslen(text)), &written, nullptr);
}

// Once, from whichever way out comes first.
void putBack() {
  if (!taken.exchange(false)) return;
  ::SetConsoleActiveScreenBuffer(saved.output);
  if (saved.terminalScreen) writeText(saved.output, kTerminalScreenOff);
  ::SetConsoleMode(saved.output, saved.outputMode);
  ::SetConsoleCursorInfo(saved.output, &saved.cursor);
  ::SetConsoleMode(saved.input, saved.inputMode);
}

BOOL WINAPI onControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      // A key no prompt uses, as in a terminal that is not cooked; the run
      // goes on. Wine sends Ctrl-C here even with processed input off.
      interrupts.fetch_add(1);
      ::SetEvent(interruptEvent);
      return TRUE;
    case CTRL_CLOSE_EVENT: putBack(); return FALSE;  // the next handler, or the system, ends the process
    default: return FALSE;
  }
}

LONG WINAPI onCrash(EXCEPTION_POINTERS* exception) {
  putBack();
  return previousFilter != nullptr ? previousFilter(exception) : EXCEPTION_CONTINUE_SEARCH;
}

extern "C" void onAbort(int signalNumber) {
  putBack();
  std::signal(signalNumber, SIG_DFL);
  std::raise(signalNumber);
}

TextConsoleError refusal(const std::string& what) {
  return TextConsoleError("cannot take over the console: " + what + ": " + win32::lastError().message());
}

}  // namespace

std::optional<std::string> textConsoleProblem() {
  DWORD mode = 0;
  const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
  const bool inputIsConsole = ::GetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
  const bool outputIsConsole = ::GetConsoleMode(output, &mode) != 0;
  std::optional<ConsoleSize> size;
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (outputIsConsole && ::GetConsoleScreenBufferInfo(output, &info)) {
    size = ConsoleSize{info.srWindow.Bottom - info.srWindow.Top + 1, info.srWindow.Right - info.srWindow.Left + 1};
  }
  return consoleProblem(inputIsConsole, outputIsConsole, size);
}

WindowsConsoleBackend::WindowsConsoleBackend() {
  input_ = ::GetStdHandle(STD_INPUT_HANDLE);
  const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
  Saved state;
  state.input = input_;
  state.output = output;
  if (!::GetConsoleMode(input_, &state.inputMode)) throw refusal("reading the input mode");
  if (!::GetConsoleMode(output, &state.outputMode)) throw refusal("reading the output mode");
  if (!::GetConsoleCursorInfo(output, &state.cursor)) throw refusal("reading the cursor");
  CONSOLE_SCREEN_BUFFER_INFO user{};
  if (!::GetConsoleScreenBufferInfo(output, &user)) throw refusal("reading the window's size");
  interruptEvent = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (interruptEvent == nullptr) throw refusal("making an event");
  screen_ = ::CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        CONSOLE_TEXTMODE_BUFFER, nullptr);
  if (screen_ == INVALID_HANDLE_VALUE) {
    screen_ = nullptr;
    ::CloseHandle(interruptEvent);
    throw refusal("making a screen buffer");
  }
  state.terminalScreen = ::SetConsoleMode(output, state.outputMode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
  saved = state;
  taken = true;
  ::SetConsoleCtrlHandler(onControl, TRUE);
  previousFilter = ::SetUnhandledExceptionFilter(onCrash);
  previousAbort = std::signal(SIGABRT, onAbort);
  if (previousAbort == SIG_ERR) previousAbort = SIG_DFL;
  if (saved.terminalScreen) writeText(output, kTerminalScreenOn);

  // No processed input: Ctrl-C is a key. Quick edit as the user has it.
  const DWORD inputMode =
      ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS | (saved.inputMode & (ENABLE_QUICK_EDIT_MODE | ENABLE_INSERT_MODE));
  const CONSOLE_CURSOR_INFO cursor{25, TRUE};
  if (!::SetConsoleMode(input_, inputMode) || !::SetConsoleActiveScreenBuffer(screen_)) {
    const TextConsoleError error = refusal("setting it up");
    release();
    throw error;
  }
  ::SetConsoleCursorInfo(screen_, &cursor);
  // The screen is the window, with nothing to scroll to, as in a terminal.
  ::SetConsoleScreenBufferSize(screen_, COORD{static_cast<SHORT>(user.srWindow.Right - user.srWindow.Left + 1),
                                              static_cast<SHORT>(user.srWindow.Bottom - user.srWindow.Top + 1)});
  resized();
}

WindowsConsoleBackend::~WindowsConsoleBackend() { release(); }

void WindowsConsoleBackend::release() {
  if (screen_ == nullptr) return;
  putBack();
  std::signal(SIGABRT, previousAbort);
  ::SetUnhandledExceptionFilter(previousFilter);
  ::SetConsoleCtrlHandler(onControl, FALSE);
  ::CloseHandle(screen_);
  screen_ = nullptr;
  ::CloseHandle(interruptEvent);
  interruptEvent = nullptr;
}

void WindowsConsoleBackend::resized() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (::GetConsoleScreenBufferInfo(screen_, &info)) {
    rows_ = std::min<int>(info.dwSize.Y, TextScreen::kRows);
    columns_ = std::min<int>(info.dwSize.X, TextScreen::kColumns);
  }
  drawnValid_ = false;
}

bool WindowsConsoleBackend::blinkShown(Clock::time_point now) const {
  return !blinking_ || ((now - blinkStart_) / kBlinkPhase) % 2 == 0;
}

void WindowsConsoleBackend::show(const TextScreen& screen) {
  lastScreen_ = &screen;
  const bool blinking = anyBlinking(screen);
  if (blinking && !blinking_) blinkStart_ = Clock::now();  // a new blink begins shown
  blinking_ = blinking;
  draw(false);
}

void WindowsConsoleBackend::draw(bool all) {
  if (lastScreen_ == nullptr) return;
  ConsoleCells cells;
  consoleCells(*lastScreen_, blinkShown(Clock::now()), cells);
  const bool changed = std::memcmp(cells.data(), drawn_.data(), sizeof cells) != 0;
  if (all || !drawnValid_ || changed) {
    SMALL_RECT region{0, 0, static_cast<SHORT>(columns_ - 1), static_cast<SHORT>(rows_ - 1)};
    ::WriteConsoleOutputW(screen_, cells.data(), COORD{TextScreen::kColumns, TextScreen::kRows}, COORD{0, 0}, &region);
    drawn_ = cells;
  }
  const COORD cursor{static_cast<SHORT>(std::min(lastScreen_->cursorColumn(), columns_) - 1),
                     static_cast<SHORT>(std::min(lastScreen_->cursorRow(), rows_) - 1)};
  if (all || !drawnValid_ || cursor.X != drawnCursor_.X || cursor.Y != drawnCursor_.Y) {
    ::SetConsoleCursorPosition(screen_, cursor);
    drawnCursor_ = cursor;
  }
  drawnValid_ = true;
}

void WindowsConsoleBackend::readInput() {
  for (;;) {
    DWORD waiting = 0;
    if (!::GetNumberOfConsoleInputEvents(input_, &waiting) || waiting == 0) return;
    INPUT_RECORD records[kMaxRecords];
    DWORD read = 0;
    if (!::ReadConsoleInputW(input_, records, std::min(waiting, kMaxRecords), &read) || read == 0) return;
    for (DWORD i = 0; i < read; ++i) {
      if (records[i].EventType == KEY_EVENT) {
        keys_.add(records[i].Event.KeyEvent);
      } else if (records[i].EventType == WINDOW_BUFFER_SIZE_EVENT) {
        resized();
        draw(true);
      }
    }
  }
}

Bytes WindowsConsoleBackend::pollKey() {
  readInput();
  if (blinking_) draw(false);  // the blink's phase may have turned
  for (int count = interrupts.load(); count > 0;) {
    if (interrupts.compare_exchange_weak(count, count - 1)) return Bytes(1, kInterruptKey);
  }
  const auto now = Clock::now();
  const Bytes key = keys_.next(heldSince_ && now - *heldSince_ >= kEscapeDelay);
  if (!key.empty()) heldSince_.reset();
  if (!keys_.holding()) {
    heldSince_.reset();
  } else if (!heldSince_) {
    heldSince_ = now;
  }
  return key;
}

void WindowsConsoleBackend::waitForKey() {
  using std::chrono::milliseconds;
  const auto now = Clock::now();
  std::optional<Clock::duration> bound;
  if (heldSince_) bound = *heldSince_ + kEscapeDelay - now;
  if (blinking_) {
    const auto untilTurn = kBlinkPhase - (now - blinkStart_) % kBlinkPhase;
    bound = bound ? std::min(*bound, untilTurn) : untilTurn;
  }
  DWORD timeout = INFINITE;
  if (bound) {
    const auto rounded = std::chrono::ceil<milliseconds>(std::max(*bound, Clock::duration::zero()));
    timeout = static_cast<DWORD>(rounded.count());
  }
  const HANDLE handles[2] = {input_, interruptEvent};
  if (::WaitForMultipleObjects(2, handles, FALSE, timeout) == WAIT_FAILED) {
    throw ProgramError("waiting for a key: " + win32::lastError().message());
  }
}

void WindowsConsoleBackend::bell() {
  // The console's bell, as a terminal's: the console sounds it (or shows
  // it) as the user set it, and the write does not wait for the tone.
  writeText(screen_, L"\a");
}

std::unique_ptr<ConsoleBackend> openTextConsole() { return std::make_unique<WindowsConsoleBackend>(); }

}  // namespace vorquill
