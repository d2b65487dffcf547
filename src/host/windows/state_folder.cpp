/*
 * Builds the user's state folder path in UTF-8 from LOCALAPPDATA, or from the shell's known folder
 * when that is unset or empty; with neither, the path is empty and the second field gives the
 * reason.
 */
#include "host/state_folder.h"

#include <windows.h>
// After windows.h, which it needs.
#include <shlobj.h>

#include <cwchar>
#include <string>

#include "host/windows/win32_text.h"

namespace vorquill {
namespace {

std::wstring withoutTrailingSeparators(std::wstring path) {
  while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
  return path;
}

std::wstring knownLocalAppData() {
  PWSTR path = nullptr;
  std::wstring folder;
  if (::SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &path) == S_OK && path != nullptr) {
    folder = path;
  }
  ::CoTaskMemFree(path);
  return folder;
}

}  // namespace

StateFolder userStateFolder() {
  const wchar_t* variable = ::_wgetenv(L"LOCALAPPDATA");
  std::wstring folder = variable != nullptr ? std::wstring(variable) : std::wstring();
  if (folder.empty()) folder = knownLocalAppData();
  if (folder.empty()) return {"", "neither LOCALAPPDATA nor the system names the local application data folder"};
  return {win32::utf8(withoutTrailingSeparators(folder) + L"\\Vorquill"), ""};
}

}  // namespace vorquill
