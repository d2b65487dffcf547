#include "host/library_home.h"

#include <windows.h>
// After windows.h, which they need.
#include <knownfolders.h>
#include <shlobj.h>

#include <cwchar>
#include <vector>

#include "host/windows/win32_text.h"

namespace vorquill {
namespace {

// The folder this program's file is in, with its separator.
std::wstring ownFolder() {
  std::vector<wchar_t> path(MAX_PATH);
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return L"";
    if (length < path.size()) {
      std::wstring file(path.data(), length);
      return file.substr(0, file.find_last_of(L'\\') + 1);
    }
    path.resize(path.size() * 2);
  }
}

}  // namespace

std::optional<std::string> libraryHomeFolder() {
  // Documents may have been moved (OneDrive's backup of it, a policy):
  // only the shell knows where it is.
  PWSTR documents = nullptr;
  if (::SHGetKnownFolderPath(FOLDERID_Documents, KF_FLAG_DEFAULT, nullptr, &documents) != S_OK) {
    ::CoTaskMemFree(documents);
    return std::nullopt;
  }
  std::string folder = win32::utf8(documents, std::wcslen(documents)) + "\\Vorquill";
  ::CoTaskMemFree(documents);
  return folder;
}

std::optional<std::string> makeSampleLibrary(const std::string& folder) {
  const std::wstring librarian = ownFolder() + L"vorquill-library.exe";
  // Backslashes before a closing quote are doubled, as the command line
  // is read.
  std::wstring quotedFolder = win32::wide(folder);
  std::size_t end = quotedFolder.size();
  while (end > 0 && quotedFolder[end - 1] == L'\\') --end;
  quotedFolder.append(quotedFolder.size() - end, L'\\');
  std::wstring line = L"\"" + librarian + L"\" sample -o \"" + quotedFolder + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (::CreateProcessW(librarian.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                       &process) == 0) {
    return "cannot start " + win32::utf8(librarian) + ": " + win32::lastError().message();
  }
  ::CloseHandle(process.hThread);
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 1;
  ::GetExitCodeProcess(process.hProcess, &status);
  ::CloseHandle(process.hProcess);
  if (status != 0) return "vorquill-library sample ended with status " + std::to_string(status);
  return std::nullopt;
}

}  // namespace vorquill
