// The console's stop requests against the guards and holds of
// interrupts.h: Ctrl-C sent to a console of the child's own, and the close
// event (which only a real window sends) given to the handler on a thread
// of its own, as Windows gives it.
#include "host/interrupts.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <thread>

#include "child_processes.h"
#include "host/standard_streams.h"
#include "host/windows/console_events.h"

namespace vorquill {
namespace {

using namespace vorquill::testing;

void say(const char* text) {
  DWORD written = 0;
  ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
}

bool pressCtrlC() { return ::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != 0; }

// Waits up to two seconds for a request to reach the guard.
bool requestArrives() {
  for (int i = 0; i < 200 && !InterruptGuard::requested(); ++i) ::Sleep(10);
  return InterruptGuard::requested();
}

// As the system does when the handler of a close event returns.
void closeEventOnItsThread(DWORD event) {
  std::thread([event] {
    win32::onConsoleEvent(event);
    say("handler returned\n");
    ::ExitProcess(99);
  }).detach();
}

void sayRestored(const void*) { say("restored\n"); }

const ChildRegistration guardChild("ctrl-c-guard", [](const std::vector<std::string>&) {
  {
    const InterruptGuard guard;
    if (!pressCtrlC()) return 3;
    if (!requestArrives()) return 4;
    say("stopping between two steps\n");
  }
  if (interruptingSignal() != 2) return 5;
  endByInterruption();
  return 6;
});

const ChildRegistration holdChild("ctrl-c-hold", [](const std::vector<std::string>&) {
  restoreDevicesOnSignals();
  win32::addEndRestore(sayRestored, nullptr);
  {
    const StopHold hold;
    if (!pressCtrlC()) return 3;
    ::Sleep(500);
    say("the held step is done\n");
  }
  say("went on after the hold\n");
  return 0;
});

const ChildRegistration wholeRunChild("ctrl-c-whole-run", [](const std::vector<std::string>&) {
  restoreDevicesOnSignals();
  win32::addEndRestore(sayRestored, nullptr);
  if (!pressCtrlC()) return 3;
  ::Sleep(5000);
  say("not stopped\n");
  return 0;
});

// Nothing of ours there: the system's default, which ends the process.
const ChildRegistration defaultChild("ctrl-c-default", [](const std::vector<std::string>&) {
  { const InterruptGuard guard; }
  if (!pressCtrlC()) return 3;
  ::Sleep(5000);
  say("not stopped\n");
  return 0;
});

const ChildRegistration closeInHoldChild("close-in-hold", [](const std::vector<std::string>&) {
  const StopHold hold;
  closeEventOnItsThread(CTRL_CLOSE_EVENT);
  ::Sleep(500);
  say("the held step is done\n");
  return 0;
});

const ChildRegistration closeInGuardChild("close-in-guard", [](const std::vector<std::string>&) {
  {
    const InterruptGuard guard;
    closeEventOnItsThread(CTRL_CLOSE_EVENT);
    if (!requestArrives()) return 4;
    ::Sleep(300);  // the session's cleanup
    say("stopped cleanly\n");
  }
  endByInterruption();
  return 6;
});

const ChildRegistration logoffChild("logoff-in-guard", [](const std::vector<std::string>&) {
  {
    const InterruptGuard guard;
    closeEventOnItsThread(CTRL_LOGOFF_EVENT);
    if (!requestArrives()) return 4;
  }
  endByInterruption();
  return 6;
});

// The unhandled-exception filter called as Windows calls it on a crash
// (under wine a real one starts the debugger instead).
const ChildRegistration crashChild("crash", [](const std::vector<std::string>&) {
  restoreDevicesOnSignals();
  win32::addEndRestore(sayRestored, nullptr);
  const LPTOP_LEVEL_EXCEPTION_FILTER filter = ::SetUnhandledExceptionFilter(nullptr);
  if (filter == nullptr) return 3;
  EXCEPTION_RECORD record{};
  record.ExceptionCode = static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION);
  CONTEXT context{};
  EXCEPTION_POINTERS crash{&record, &context};
  // Windows goes on to end the process with the exception's code.
  return filter(&crash) == EXCEPTION_CONTINUE_SEARCH ? 0 : 4;
});

const ChildRegistration abortChild("abort", [](const std::vector<std::string>&) -> int {
  restoreDevicesOnSignals();
  win32::addEndRestore(sayRestored, nullptr);
  std::abort();
});

TEST(WindowsInterrupts, ACrashPutsBackWhatWasRegistered) {
  const struct {
    const char* child;
    DWORD exitCode;
  } cases[] = {
      {"crash", 0}, {"abort", 3},  // as the C library's abort ends it
  };
  for (const auto& c : cases) {
    const ChildRun run = runChild(c.child);
    EXPECT_EQ(run.out, "restored\n") << c.child;
    EXPECT_EQ(run.exitCode, c.exitCode) << c.child;
  }
}

TEST(WindowsInterrupts, AStopRequestEndsTheRunAsOnLinux) {
  // The system's own status: STATUS_CONTROL_C_EXIT on Windows, 0 under wine.
  constexpr DWORD kTheSystems = 0xFFFFFFFF;
  const struct {
    const char* child;
    bool ownConsole;
    const char* said;
    DWORD exitCode;
  } cases[] = {
      // A guard turns Ctrl-C into a request, and the run ends by it.
      {"ctrl-c-guard", true, "stopping between two steps\n", 130},
      // A hold keeps it back until the step is done, then it ends the run.
      {"ctrl-c-hold", true, "the held step is done\nrestored\n", 130},
      {"ctrl-c-whole-run", true, "restored\n", 130},
      {"ctrl-c-default", true, "", kTheSystems},
      // Windows ends the process when the handler returns: it waits.
      {"close-in-hold", false, "the held step is done\n", 129},
      {"close-in-guard", false, "stopped cleanly\n", 129},
      {"logoff-in-guard", false, "", 143},
  };
  for (const auto& c : cases) {
    ChildSetup setup;
    setup.newConsole = c.ownConsole;
    const ChildRun run = runChild(c.child, L"", setup);
    EXPECT_EQ(run.out, c.said) << c.child;
    if (c.exitCode != kTheSystems) {
      EXPECT_EQ(run.exitCode, c.exitCode) << c.child << ": " << run.err;
    }
  }
}

}  // namespace
}  // namespace vorquill
