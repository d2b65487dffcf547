// The standard streams (bytes as on Linux to a file or pipe, UTF-16 to a
// console, the failures said as Linux says them), the arguments in UTF-8
// from the wide command line, the clock's sleeps and thread placement.
#include <gtest/gtest.h>
#include <pthread.h>
#include <windows.h>

#include <atomic>
#include <iostream>
#include <optional>
#include <thread>

#include "child_processes.h"
#include "host/program_arguments.h"
#include "host/standard_streams.h"
#include "host/system_clock.h"
#include "host/terminal_info.h"
#include "host/thread_placement.h"
#include "host/windows/win32_text.h"

namespace vorquill {
namespace {

using namespace vorquill::testing;

// Each argument on a line of its own.
const ChildRegistration argumentsChild("arguments", [](const std::vector<std::string>& arguments) {
  StandardStreams streams;
  for (const std::string& argument : arguments) streams.out() << argument << "\n";
  return streams.finish("arguments", 0);
});

TEST(WindowsArguments, AreUtf8OfTheWideCommandLine) {
  const ChildRun run = runChild("arguments", quoted(L"B\u00E4nke-\u03BA1") + L" " + quoted(L"two words") + L" " +
                                                 quoted(L"say \"\u266A\"") + L" " + quoted(L"C:\\trailing\\"));
  EXPECT_EQ(run.exitCode, 0u) << run.err;
  EXPECT_EQ(run.out, "Bänke-κ1\ntwo words\nsay \"♪\"\nC:\\trailing\\\n");
}

// A folder's name in the environment (VORQUILL_LIBRARY) comes in UTF-8 too,
// not in the ANSI code page that getenv gives.
TEST(WindowsEnvironment, IsUtf8OfTheWideEnvironment) {
  ASSERT_EQ(::_wputenv_s(L"VORQUILL_TEST_FOLDER", L"Kl\u00E4nge\\\u03BA1"), 0);
  EXPECT_EQ(environmentVariable("VORQUILL_TEST_FOLDER"), std::optional<std::string>("Kl\u00E4nge\\\u03BA1"));
  EXPECT_EQ(environmentVariable("VORQUILL_TEST_NOT_SET"), std::nullopt);
}

// Lines through StandardStreams and through std::cout and std::cerr (which
// vorquill still uses), then the status finish() gives.
const ChildRegistration printChild("print", [](const std::vector<std::string>&) {
  std::cout << "cout line\n" << std::flush;
  std::cerr << "cerr line\n" << std::flush;
  StandardStreams streams;
  streams.out() << "one\ntwo ä\n";
  streams.err() << "note\n";
  return streams.finish("vorquill-library", 0);
});

// A file for the child's standard output, opened as `access` allows.
HANDLE outputFile(const std::wstring& path, DWORD access) {
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  return ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

TEST(WindowsStreams, AFileGetsTheBytesAsOnLinux) {
  TempFolder dir;
  const HANDLE file = outputFile((dir.path() / L"out").wstring(), GENERIC_WRITE);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  ChildSetup setup;
  setup.standardOutput = file;
  const ChildRun run = runChild("print", L"", setup);
  ::CloseHandle(file);
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_EQ(dir.read("out"), "cout line\none\ntwo ä\n") << "no CR before LF";
  EXPECT_EQ(run.err, "cerr line\nnote\n");
}

TEST(WindowsStreams, AFailedWriteIsSaidAndGivesStatusOne) {
  TempFolder dir;
  dir.write("read-only", "");
  // wine reaches Linux's /dev/full as Z:\dev\full: a disk that is full.
  const HANDLE full = outputFile(L"Z:\\dev\\full", GENERIC_WRITE);
  const HANDLE readOnly = outputFile((dir.path() / L"read-only").wstring(), GENERIC_READ);
  ASSERT_NE(readOnly, INVALID_HANDLE_VALUE);
  const struct {
    const char* what;
    HANDLE output;
    const char* message;
  } cases[] = {
      {"a full disk", full, "No space left on device"},
      {"a file opened read-only", readOnly, "Permission denied"},
  };
  for (const auto& c : cases) {
    if (c.output == INVALID_HANDLE_VALUE) {
      ADD_FAILURE() << "no " << c.what << " to write to here";
      continue;
    }
    ChildSetup setup;
    setup.standardOutput = c.output;
    const ChildRun run = runChild("print", L"", setup);
    EXPECT_EQ(run.exitCode, 1u) << c.what;
    EXPECT_EQ(run.err, std::string("cerr line\nnote\nvorquill-library: standard output: ") + c.message + "\n")
        << c.what;
    ::CloseHandle(c.output);
  }
}

TEST(WindowsStreams, AReaderThatHasGoneIsNoFailure) {
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  ASSERT_NE(::CreatePipe(&read, &write, &inherited, 0), 0);
  ::CloseHandle(read);  // as `head` does once it has its lines
  ChildSetup setup;
  setup.standardOutput = write;
  const ChildRun run = runChild("print", L"", setup);
  ::CloseHandle(write);
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_EQ(run.err, "cerr line\nnote\n");
}

// In a console (console_text_test.sh gives it wine's console of a
// terminal): writes a line with letters of no code page and a character
// split between two writes, then reads the console's cells back into the
// file named.
const ChildRegistration consoleChild("console-text", [](const std::vector<std::string>& arguments) {
  // The console's own output, whatever handles the child was given.
  const HANDLE console = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, 0, nullptr);
  ::SetStdHandle(STD_OUTPUT_HANDLE, console);
  ::SetStdHandle(STD_ERROR_HANDLE, console);
  CONSOLE_SCREEN_BUFFER_INFO before{};
  if (::GetConsoleScreenBufferInfo(console, &before) == 0) return 3;
  {
    StandardStreams streams;
    streams.out() << "Bänke-κ1 ♪ B\xC3" << std::flush;
    streams.out() << "\xA4nke\n";
    if (streams.finish("console-text", 0) != 0) return 4;
  }
  wchar_t cells[32] = {};
  DWORD read = 0;
  ::ReadConsoleOutputCharacterW(console, cells, 16, before.dwCursorPosition, &read);
  const std::string shown = win32::utf8(cells, read);
  const HANDLE file = ::CreateFileW(win32::wide(arguments.at(0)).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  const std::string text = shown + "\n" + (standardErrorIsTerminal() ? "terminal" : "no terminal");
  ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  ::CloseHandle(file);
  return 0;
});

const ChildRegistration terminalChild("terminal", [](const std::vector<std::string>&) {
  return standardErrorIsTerminal() ? 10 : 20;
});

TEST(WindowsStreams, AStandardErrorThatIsAPipeIsNoTerminal) { EXPECT_EQ(runChild("terminal").exitCode, 20u); }

TEST(WindowsClock, ASleepLastsAtLeastItsTime) {
  Clock& clock = systemClock();
  for (const auto duration : {std::chrono::microseconds(200), std::chrono::microseconds(1000),
                              std::chrono::microseconds(2500), std::chrono::microseconds(16000)}) {
    const Clock::TimePoint start = clock.now();
    clock.sleepFor(duration);
    EXPECT_GE(clock.now() - start, duration) << duration.count() << " us";
  }
}

TEST(WindowsThreads, ANewThreadIsKeptOffTheCallersProcessor) {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  ASSERT_NE(::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system), 0);
  if ((process & (process - 1)) == 0) GTEST_SKIP() << "one processor only";
  // Here on one processor, so that the one to keep off stays the same.
  const DWORD here = ::GetCurrentProcessorNumber();
  const DWORD_PTR mine = ::SetThreadAffinityMask(::GetCurrentThread(), static_cast<DWORD_PTR>(1) << here);
  ASSERT_NE(mine, 0u);
  std::atomic<bool> go{false};
  std::thread thread([&] {
    while (!go) std::this_thread::yield();
  });
  keepOffThisProcessor(thread);
  const HANDLE handle = ::pthread_gethandle(thread.native_handle());
  const DWORD_PTR placed = ::SetThreadAffinityMask(handle, process);  // gives the mask it had
  go = true;
  thread.join();
  ::SetThreadAffinityMask(::GetCurrentThread(), mine);
  EXPECT_EQ(placed, process & ~(static_cast<DWORD_PTR>(1) << here));
}

}  // namespace
}  // namespace vorquill
