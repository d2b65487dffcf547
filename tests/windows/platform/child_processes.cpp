/*
 * Starts this test program again as a child process, and makes the temporary folders tests work
 * in. A run with captured output creates two pipes, starts the child on their write ends, closes
 * its own copies of those, and drains both pipes on threads while it waits for the exit. A start
 * without waiting shares the same launch code but hands over no pipes.
 */
#include "child_processes.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

#include "host/windows/win32_text.h"

namespace vorquill::testing {
namespace {

// ReadFile fails once the pipe is empty and its last write handle is closed, which is what ends
// the loop.
std::string readAll(HANDLE pipe) {
  std::string text;
  char buffer[4096];
  DWORD n = 0;
  while (::ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) != 0 && n > 0) text.append(buffer, n);
  return text;
}

struct Pipe {
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  Pipe() {
    // TRUE makes both ends inheritable. The read end is then taken back, so that the child gets
    // the write end alone.
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    if (::CreatePipe(&read, &write, &inherited, 0) == 0) throw std::runtime_error("CreatePipe failed");
    ::SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
  }
};

HANDLE start(const std::string& name, const std::wstring& arguments, const ChildSetup& setup, HANDLE out, HANDLE err) {
  wchar_t self[MAX_PATH];
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  // The program's own path goes first because the child sees it as argument 0. The name is not
  // quoted, so it must contain no spaces; the arguments must come already quoted.
  std::wstring line = quoted(self) + L" --child " + win32::wide(name) + (arguments.empty() ? L"" : L" " + arguments);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  if (setup.standardHandles) {
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = setup.standardOutput != nullptr ? setup.standardOutput : out;
    startup.hStdError = err;
  }
  PROCESS_INFORMATION process{};
  // Wine says ERROR_INTERNAL_ERROR when the new process ended before it
  // started: about one start in a thousand here, and every start that a
  // process limit refuses. The child has run none of its code then, so
  // starting it again tests the same thing.
  constexpr int kAttempts = 5;
  // The pauses grow by 200 ms: 200, 400, 600 and 800, so five refused starts take about two
  // seconds before the throw.
  for (int attempt = 1;; ++attempt) {
    std::wstring commandLine = line;  // CreateProcessW may write into it
    if (::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, setup.standardHandles ? TRUE : FALSE,
                         setup.newConsole ? CREATE_NEW_CONSOLE : 0, nullptr, nullptr, &startup, &process) != 0) {
      break;
    }
    const DWORD error = ::GetLastError();
    if (error != ERROR_INTERNAL_ERROR || attempt == kAttempts) {
      throw std::runtime_error("CreateProcessW failed: " + std::to_string(error) + " (attempt " +
                               std::to_string(attempt) + " of child " + name + ")");
    }
    std::fprintf(stderr, "child %s ended before it started (attempt %d); starting it again\n", name.c_str(), attempt);
    ::Sleep(static_cast<DWORD>(200 * attempt));
  }
  ::CloseHandle(process.hThread);
  return process.hProcess;
}

}  // namespace

// The map is built on first use, so registrations that run during static initialization find it
// ready whatever the order of the source files.
std::map<std::string, ChildMain>& childMains() {
  static std::map<std::string, ChildMain> mains;
  return mains;
}

HANDLE startChild(const std::string& name, const std::wstring& arguments, const ChildSetup& setup) {
  // With standardHandles off, start neither looks at the null handles passed to it nor lets the
  // child inherit any.
  ChildSetup quiet = setup;
  quiet.standardHandles = false;
  return start(name, arguments, quiet, nullptr, nullptr);
}

ChildRun runChild(const std::string& name, const std::wstring& arguments, const ChildSetup& setup) {
  Pipe out;
  Pipe err;
  // The write ends are closed right after the start: while this process held a copy, the readers
  // would never see the end of the output.
  const HANDLE process = start(name, arguments, setup, out.write, err.write);
  ::CloseHandle(out.write);
  ::CloseHandle(err.write);
  ChildRun run;
  // One thread per pipe, since a child that fills one pipe blocks until somebody reads it, and
  // would then never reach its end.
  std::thread outReader([&] { run.out = readAll(out.read); });
  std::thread errReader([&] { run.err = readAll(err.read); });
  // After a minute the child is killed and its exit code is 0xDEAD. That also closes its pipe
  // ends, so the readers can finish.
  if (::WaitForSingleObject(process, 60000) != WAIT_OBJECT_0) ::TerminateProcess(process, 0xDEAD);
  ::GetExitCodeProcess(process, &run.exitCode);
  ::CloseHandle(process);
  outReader.join();
  errReader.join();
  ::CloseHandle(out.read);
  ::CloseHandle(err.read);
  return run;
}

TempFolder::TempFolder() {
  wchar_t base[MAX_PATH];
  ::GetTempPathW(MAX_PATH, base);
  // Tick count and process id make parallel runs begin at different numbers. A name already in use
  // just moves on to the next.
  for (unsigned n = ::GetTickCount() ^ ::GetCurrentProcessId();; ++n) {
    path_ = std::filesystem::path(base) / (L"vorquill-test-" + std::to_wstring(n));
    if (::CreateDirectoryW(path_.c_str(), nullptr) != 0) return;
    if (::GetLastError() != ERROR_ALREADY_EXISTS) throw std::runtime_error("cannot make a temporary folder");
  }
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // The overload with an error code keeps a file that is still open from throwing out of the
  // destructor.
  std::filesystem::remove_all(path_, ignored);
}

std::string TempFolder::file(const std::string& name) const {
  return (path_ / std::filesystem::u8path(name)).u8string();
}

void TempFolder::write(const std::string& name, const std::string& bytes) const {
  // Binary mode, here and in read, keeps line feeds and 0x1A bytes as they are.
  std::ofstream out(path_ / std::filesystem::u8path(name), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TempFolder::read(const std::string& name) const {
  std::ifstream in(path_ / std::filesystem::u8path(name), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace vorquill::testing
