#pragma once

#include <cstdlib>
#include <optional>
#include <string>

#include "support/temp_dir.h"

namespace vorquill::testing {

// The user's state folder, where the tool keeps its history, in a folder of
// the test's own for as long as the object lives; then as it was.
class StateFolderForTest {
 public:
  StateFolderForTest() {
    if (const char* old = std::getenv(kVariable)) old_ = old;
    set(base_.path().string());
  }
  ~StateFolderForTest() {
    if (old_) set(*old_);
  }
  StateFolderForTest(const StateFolderForTest&) = delete;
  StateFolderForTest& operator=(const StateFolderForTest&) = delete;

  // The history's folder, as the tool's messages show it.
  std::string history() const { return base_.file(kFolder); }
  // A file of the history.
  Bytes read(const std::string& name) const { return base_.read(std::string(kFolder) + "/" + name); }
  const TempDir& base() const { return base_; }

 private:
#ifdef _WIN32
  static constexpr const char* kVariable = "LOCALAPPDATA";
  static constexpr const char* kFolder = "Vorquill";
  static void set(const std::string& value) { _putenv_s(kVariable, value.c_str()); }
#else
  static constexpr const char* kVariable = "XDG_STATE_HOME";
  static constexpr const char* kFolder = "vorquill";
  static void set(const std::string& value) { ::setenv(kVariable, value.c_str(), 1); }
#endif

  TempDir base_;
  std::optional<std::string> old_;
};

}  // namespace vorquill::testing
