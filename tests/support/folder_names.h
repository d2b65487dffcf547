#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace vorquill::testing {

// The names in `folder`, sorted; none when it is no folder. The lock file
// that the Windows platform keeps in a folder once it has locked it (a lock
// taken on a file that stays: see src/host/windows) is left out, so that
// "nothing left behind" means the same on both platforms.
inline std::vector<std::string> filesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) return names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    if (name != ".vorquill-lock") names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace vorquill::testing
