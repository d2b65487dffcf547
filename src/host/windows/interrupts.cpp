#include "host/interrupts.h"

#include <windows.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>

#include "host/windows/console_events.h"

namespace vorquill {
namespace {

// Linux's numbers, which the exit status (128 + the number) and
// interruptingSignal() give; mingw's <csignal> has no SIGHUP.
constexpr int kHangUp = 1;
constexpr int kInterrupt = 2;
constexpr int kTerminate = 15;

// The system ends the process when the handler of a close, logoff or
// shutdown event returns, and at the latest after about five seconds: the
// main thread gets this long to finish the step it is in.
constexpr std::chrono::milliseconds kClosingGrace{4000};

struct EndRestore {
  std::atomic<void (*)(const void*)> restore{nullptr};
  std::atomic<const void*> data{nullptr};
};
std::array<EndRestore, 8> endRestores;

void runEndRestores() {
  for (EndRestore& slot : endRestores) {
    if (const auto restore = slot.restore.load()) restore(slot.data.load());
  }
}

// Ends the process as a signal ends one on Linux: no exit handlers, and
// the status a shell shows for it (130 after Ctrl-C).
[[noreturn]] void endBySignal(int signalNumber) {
  ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(128 + signalNumber));
  ::ExitProcess(static_cast<UINT>(128 + signalNumber));  // should the system have refused that
}

// The state the handler thread and the main thread share.
std::mutex stateMutex;
std::condition_variable holdsChanged;
bool wholeRun = false;              // restoreDevicesOnSignals was called
int guards = 0;                     // InterruptGuards alive
int holds = 0;                      // StopHolds alive
int deferredSignal = 0;             // came during a hold with no guard: ends the run when the hold ends
std::atomic<int> pendingSignal{0};  // came while a guard lived
int lastSignal = 0;

void installHandler() {
  static std::once_flag installed;
  std::call_once(installed, [] { ::SetConsoleCtrlHandler(win32::onConsoleEvent, TRUE); });
}

LONG WINAPI onCrash(EXCEPTION_POINTERS* /*exception*/) {
  runEndRestores();
  return EXCEPTION_CONTINUE_SEARCH;  // Windows then ends the process with the exception's code
}

extern "C" void onAbort(int signalNumber) {
  runEndRestores();
  std::signal(signalNumber, SIG_DFL);
  std::raise(signalNumber);
}

}  // namespace

namespace win32 {

// Under the state's lock, which a console event holds while it restores;
// a crash reads the slots without it.
void addEndRestore(void (*restore)(const void* data), const void* data) {
  const std::lock_guard<std::mutex> lock(stateMutex);
  for (EndRestore& slot : endRestores) {
    if (slot.restore.load() != nullptr) continue;
    slot.data = data;  // before the function, which a crash may call at once
    slot.restore = restore;
    return;
  }
}

void removeEndRestore(void (*restore)(const void* data), const void* data) {
  const std::lock_guard<std::mutex> lock(stateMutex);
  for (EndRestore& slot : endRestores) {
    if (slot.restore.load() == restore && slot.data.load() == data) slot.restore = nullptr;
  }
}

int signalOfConsoleEvent(DWORD event) {
  switch (event) {
    // Ctrl-Break is Windows' harder Ctrl-C; a shell treats both as an
    // interruption.
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT: return kInterrupt;
    case CTRL_CLOSE_EVENT: return kHangUp;
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: return kTerminate;
    default: return 0;
  }
}

BOOL WINAPI onConsoleEvent(DWORD event) {
  const int signalNumber = signalOfConsoleEvent(event);
  if (signalNumber == 0) return FALSE;
  const bool closing = event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT;
  std::unique_lock<std::mutex> lock(stateMutex);
  if (guards == 0 && holds == 0) {
    if (!wholeRun) return FALSE;  // as if nothing of ours were there
    runEndRestores();
    endBySignal(signalNumber);
  }
  if (guards > 0) {
    pendingSignal = signalNumber;
  } else {
    deferredSignal = signalNumber;
  }
  if (!closing) return TRUE;  // the main thread stops between two steps, or when the hold ends
  // The process ends when this returns: let the main thread end the run
  // itself, and never end it here inside a hold.
  holdsChanged.wait_for(lock, kClosingGrace, [] { return false; });
  holdsChanged.wait(lock, [] { return holds == 0; });
  runEndRestores();
  endBySignal(signalNumber);
}

}  // namespace win32

// There is no serial line to put back on Windows: what the other parts
// registered with addEndRestore (the console's mode) is. A Ctrl-C that the
// parent ignored (SetConsoleCtrlHandler(nullptr, TRUE), inherited) never
// reaches the handler, as under nohup.
void restoreDevicesOnSignals() {
  {
    const std::lock_guard<std::mutex> lock(stateMutex);
    wholeRun = true;
  }
  installHandler();
  ::SetUnhandledExceptionFilter(onCrash);
  std::signal(SIGABRT, onAbort);
}

class InterruptGuard::Saved {};

InterruptGuard::InterruptGuard() : saved_(std::make_unique<Saved>()) {
  installHandler();
  const std::lock_guard<std::mutex> lock(stateMutex);
  pendingSignal = 0;
  lastSignal = 0;
  ++guards;
}

InterruptGuard::~InterruptGuard() {
  const std::lock_guard<std::mutex> lock(stateMutex);
  --guards;
  lastSignal = pendingSignal;
  holdsChanged.notify_all();
}

bool InterruptGuard::requested() { return pendingSignal != 0; }

int interruptingSignal() {
  const std::lock_guard<std::mutex> lock(stateMutex);
  return lastSignal;
}

void endByInterruption() {
  int signalNumber = 0;
  {
    const std::lock_guard<std::mutex> lock(stateMutex);
    signalNumber = lastSignal;
  }
  if (signalNumber == 0) return;
  endBySignal(signalNumber);
}

class StopHold::Held {};

StopHold::StopHold() : held_(std::make_unique<Held>()) {
  installHandler();
  const std::lock_guard<std::mutex> lock(stateMutex);
  ++holds;
}

StopHold::~StopHold() {
  std::unique_lock<std::mutex> lock(stateMutex);
  --holds;
  holdsChanged.notify_all();
  // A request that came during the hold with no guard to take it ends the
  // run now, as the signal that was held back does on Linux.
  if (holds == 0 && guards == 0 && deferredSignal != 0) {
    runEndRestores();
    endBySignal(deferredSignal);
  }
}

}  // namespace vorquill
