#include "host/state_folder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace vorquill {
namespace {

// A variable that is set to an absolute path; relative ones are ignored,
// as the XDG base directory rules say.
std::string absoluteVariable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] == '/' ? std::string(value) : std::string();
}

std::string accountHome() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(static_cast<std::size_t>(size > 0 ? size : 16384));
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return "";
  return found->pw_dir != nullptr && found->pw_dir[0] == '/' ? std::string(found->pw_dir) : std::string();
}

std::string withoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

StateFolder userStateFolder() {
  const std::string state = absoluteVariable("XDG_STATE_HOME");
  if (!state.empty()) return {withoutTrailingSlashes(state) + "/vorquill", ""};
  std::string home = absoluteVariable("HOME");
  if (home.empty()) home = accountHome();
  if (home.empty()) return {"", "neither XDG_STATE_HOME nor HOME names a folder, and the account has no home folder"};
  return {(home == "/" ? "" : withoutTrailingSlashes(home)) + "/.local/state/vorquill", ""};
}

}  // namespace vorquill
