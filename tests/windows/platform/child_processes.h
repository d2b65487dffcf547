#pragma once

#include <windows.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "quoted_argument.h"

namespace vorquill::testing {

// What the other process of a test does: this test program started again
// with --child NAME ARGUMENTS, which runs the function of that name and
// ends with what it returns.
using ChildMain = std::function<int(const std::vector<std::string>& arguments)>;
std::map<std::string, ChildMain>& childMains();
struct ChildRegistration {
  ChildRegistration(const std::string& name, ChildMain main) { childMains()[name] = std::move(main); }
};

// How a child is started.
struct ChildSetup {
  bool newConsole = false;          // a console of its own, to which Ctrl-C can be sent
  bool standardHandles = true;      // its stdout and stderr pipes to this process (else its console's)
  HANDLE standardOutput = nullptr;  // instead of the pipe, when given
};

// What it did: its exit code, stdout and stderr.
struct ChildRun {
  DWORD exitCode = 0;
  std::string out;
  std::string err;
};

// Runs this program as the child NAME with `arguments` (a command line of
// their own, spaces and quotes as CommandLineToArgvW reads them) and waits
// for its end.
ChildRun runChild(const std::string& name, const std::wstring& arguments = L"", const ChildSetup& setup = {});

// Starts it without waiting; the caller waits on and closes the handle.
HANDLE startChild(const std::string& name, const std::wstring& arguments, const ChildSetup& setup = {});

// A new folder under the temporary folder, removed with its contents.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The UTF-8 name of a file in it, as the platform's functions take it.
  std::string file(const std::string& name) const;
  void write(const std::string& name, const std::string& bytes) const;
  std::string read(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

}  // namespace vorquill::testing
