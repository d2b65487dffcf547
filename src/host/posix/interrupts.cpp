#include "host/interrupts.h"

#include <signal.h>

#include <array>
#include <utility>
#include <vector>

#include "host/posix/stop_signals.h"
#include "host/posix/terminal_restore.h"

namespace vorquill {
namespace {

constexpr std::array<int, 4> kStopSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Read by the handler, so plain static storage only.
volatile sig_atomic_t pendingSignal = 0;
int lastSignal = 0;

extern "C" void noteSignal(int signalNumber) { pendingSignal = signalNumber; }

}  // namespace

sigset_t stopSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signalNumber : kStopSignals) sigaddset(&set, signalNumber);
  return set;
}

// The handlers that put the terminal back in vorquill; here no terminal is
// taken over, so they put back the MIDI device's line alone.
void restoreDevicesOnSignals() { terminalRestore::installSignalHandlers(); }

class InterruptGuard::Saved {
 public:
  std::vector<std::pair<int, struct sigaction>> handlers;
};

InterruptGuard::InterruptGuard() : saved_(std::make_unique<Saved>()) {
  pendingSignal = 0;
  lastSignal = 0;
  struct sigaction action {};
  action.sa_handler = noteSignal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (const int signalNumber : kStopSignals) {
    struct sigaction current {};
    ::sigaction(signalNumber, nullptr, &current);
    if (current.sa_handler == SIG_IGN) continue;  // as under nohup: left ignored
    ::sigaction(signalNumber, &action, &current);
    saved_->handlers.emplace_back(signalNumber, current);
  }
}

InterruptGuard::~InterruptGuard() {
  for (const auto& [signalNumber, previous] : saved_->handlers) ::sigaction(signalNumber, &previous, nullptr);
  lastSignal = pendingSignal;
}

bool InterruptGuard::requested() { return pendingSignal != 0; }

int interruptingSignal() { return lastSignal; }

void endByInterruption() {
  if (lastSignal == 0) return;
  ::signal(lastSignal, SIG_DFL);
  ::raise(lastSignal);
}

class StopHold::Held {
 public:
  sigset_t previous{};
};

StopHold::StopHold() : held_(std::make_unique<Held>()) {
  const sigset_t held = stopSignalSet();
  ::sigprocmask(SIG_BLOCK, &held, &held_->previous);
}

StopHold::~StopHold() { ::sigprocmask(SIG_SETMASK, &held_->previous, nullptr); }

}  // namespace vorquill
