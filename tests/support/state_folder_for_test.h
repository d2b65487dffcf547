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
    if (const auto* old = get()) old_ = old;
    set(base_.path().native());
  }
  ~StateFolderForTest() {
    if (old_) set(*old_);
  }
  StateFolderForTest(const StateFolderForTest&) = delete;
  StateFolderForTest& operator=(const StateFolderForTest&) = delete;

  // The history's folder, as the tool's messages show it.
  std::string history() const { return base_.shownFile(kFolder); }
  // A file of the history.
  Bytes read(const std::string& name) const { return base_.read(std::string(kFolder) + "/" + name); }
  const TempDir& base() const { return base_; }

 private:
#ifdef _WIN32
  using Text = std::wstring;
  static constexpr const char* kFolder = "Vorquill";
  static const wchar_t* get() { return ::_wgetenv(L"LOCALAPPDATA"); }
  static void set(const Text& value) { ::_wputenv_s(L"LOCALAPPDATA", value.c_str()); }
#else
  using Text = std::string;
  static constexpr const char* kFolder = "vorquill";
  static const char* get() { return std::getenv("XDG_STATE_HOME"); }
  static void set(const Text& value) { ::setenv("XDG_STATE_HOME", value.c_str(), 1); }
#endif

  TempDir base_;
  std::optional<Text> old_;
};

}  // namespace vorquill::testing
