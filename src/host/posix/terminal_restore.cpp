#include "host/posix/terminal_restore.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

namespace vorquill::terminalRestore {
namespace {

// Read by the signal handler, so plain static storage only.
int savedFd = -1;
termios savedSettings{};
std::array<char, 256> resetSequence{};
std::size_t resetLength = 0;

std::atomic<void (*)(const void*)> deviceRestore{nullptr};
std::atomic<const void*> deviceData{nullptr};

// The signals that end a run, and the crashes: a crash leaves no terminal
// raw either.
constexpr std::array<int, 9> kSignals = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};

extern "C" void restoreAndDie(int signalNumber) {
  if (const auto restore = deviceRestore.load()) restore(deviceData.load());
  if (savedFd >= 0) {
    // Only async-signal-safe calls here.
    if (resetLength > 0) {
      [[maybe_unused]] const auto written = ::write(savedFd, resetSequence.data(), resetLength);
    }
    ::tcsetattr(savedFd, TCSANOW, &savedSettings);
  }
  // Held until the handler returns; a fault then strikes again, by default.
  ::signal(signalNumber, SIG_DFL);
  ::raise(signalNumber);
}

}  // namespace

void capture(int fd) {
  if (::tcgetattr(fd, &savedSettings) == 0) savedFd = fd;
}

void setResetSequence(const std::string& sequence) {
  resetLength = std::min(sequence.size(), resetSequence.size());
  std::memcpy(resetSequence.data(), sequence.data(), resetLength);
}

void installSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = restoreAndDie;
  sigemptyset(&action.sa_mask);
  for (const int signalNumber : kSignals) sigaddset(&action.sa_mask, signalNumber);
  for (const int signalNumber : kSignals) {
    struct sigaction current {};
    ::sigaction(signalNumber, nullptr, &current);
    if (current.sa_handler == SIG_IGN) continue;  // as under nohup: left ignored
    ::sigaction(signalNumber, &action, nullptr);
  }
}

void setDeviceRestore(void (*restore)(const void* data), const void* data) {
  if (restore == nullptr) deviceRestore = nullptr;  // forget the function before its data
  deviceData = data;
  deviceRestore = restore;
}

void restoreSettings() {
  if (savedFd >= 0) ::tcsetattr(savedFd, TCSANOW, &savedSettings);
}

}  // namespace vorquill::terminalRestore
