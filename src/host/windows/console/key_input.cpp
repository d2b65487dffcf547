#include "host/key_input.h"

#include <windows.h>

#include <algorithm>
#include <atomic>

#include "console/key_sequences.h"
#include "host/interrupts.h"
#include "host/windows/console/console_keys.h"
#include "host/windows/console_events.h"

namespace vorquill {
namespace {

// An Esc stands alone once nothing has followed it for this long; a stop
// request is looked for as often while nothing comes.
constexpr DWORD kEscapeDelay = 50;
constexpr DWORD kStopLook = 50;
constexpr DWORD kMaxRecords = 64;

// The console's input mode before it was changed, for the way out of a
// console event or a crash too: plain static storage only.
HANDLE savedInput = nullptr;
std::atomic<DWORD> savedMode{0};
std::atomic<bool> changed{false};

void putModeBack(const void* /*data*/) {
  if (changed.exchange(false)) ::SetConsoleMode(savedInput, savedMode.load());
}

class ConsoleKeys final : public KeyInput {
 public:
  ConsoleKeys() : input_(::GetStdHandle(STD_INPUT_HANDLE)) {
    DWORD mode = 0;
    console_ = ::GetConsoleMode(input_, &mode) != 0;
    if (console_) {
      savedInput = input_;
      savedMode = mode;
      // Keys one by one, unechoed; Ctrl-C then comes as a key (under wine
      // it still goes to the control handler).
      const DWORD raw = (mode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT |
                                                    ENABLE_QUICK_EDIT_MODE)) |
                        ENABLE_EXTENDED_FLAGS;
      if (::SetConsoleMode(input_, raw)) {
        changed = true;
        win32::addEndRestore(putModeBack, nullptr);
      }
    } else {
      const DWORD type = ::GetFileType(input_);
      pipe_ = type == FILE_TYPE_PIPE;
    }
  }
  ~ConsoleKeys() override {
    win32::removeEndRestore(putModeBack, nullptr);
    putModeBack(nullptr);
  }
  ConsoleKeys(const ConsoleKeys&) = delete;
  ConsoleKeys& operator=(const ConsoleKeys&) = delete;

  TypedKey next() override {
    for (;;) {
      Bytes key = console_ ? records_.next(false) : bytes_.next(false);
      if (!key.empty()) return {TypedKey::Kind::key, key};
      if (closed_) {
        key = console_ ? records_.next(true) : bytes_.next(true);
        return key.empty() ? TypedKey{TypedKey::Kind::closed, {}} : TypedKey{TypedKey::Kind::key, key};
      }
      if (InterruptGuard::requested()) return {TypedKey::Kind::stopRequested, {}};
      const bool holding = console_ ? records_.holding() : bytes_.holding();
      if (!waitForInput(holding ? kEscapeDelay : kStopLook)) {
        if (holding) {
          key = console_ ? records_.next(true) : bytes_.next(true);
          if (!key.empty()) return {TypedKey::Kind::key, key};
        }
        continue;
      }
      console_ ? readRecords() : readBytes();
    }
  }

 private:
  // Whether input waits, after `limit` ms at most.
  bool waitForInput(DWORD limit) {
    if (console_) {
      const DWORD waited = ::WaitForSingleObject(input_, limit);
      if (waited == WAIT_FAILED) closed_ = true;
      return waited == WAIT_OBJECT_0;
    }
    if (!pipe_) return true;  // a file: a read never waits
    DWORD available = 0;
    if (!::PeekNamedPipe(input_, nullptr, 0, nullptr, &available, nullptr)) {
      closed_ = true;  // the writer has gone
      return false;
    }
    if (available > 0) return true;
    ::Sleep(limit);
    return false;
  }

  void readRecords() {
    INPUT_RECORD records[kMaxRecords];
    DWORD read = 0;
    if (!::ReadConsoleInputW(input_, records, kMaxRecords, &read)) {
      closed_ = true;
      return;
    }
    for (DWORD i = 0; i < read; ++i) {
      if (records[i].EventType == KEY_EVENT) records_.add(records[i].Event.KeyEvent);
    }
  }

  void readBytes() {
    char bytes[64];
    DWORD read = 0;
    if (!::ReadFile(input_, bytes, sizeof bytes, &read, nullptr) || read == 0) {
      closed_ = true;
      return;
    }
    for (DWORD i = 0; i < read; ++i) bytes_.add(bytes[i]);
  }

  HANDLE input_;
  bool console_ = false;
  bool pipe_ = false;
  bool closed_ = false;
  KeyDecoder records_;
  KeySequenceDecoder bytes_;
};

}  // namespace

std::unique_ptr<KeyInput> openKeyInput() { return std::make_unique<ConsoleKeys>(); }

}  // namespace vorquill
