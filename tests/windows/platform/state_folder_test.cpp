// Where the history of K1 writes lives on Windows: %LOCALAPPDATA%\Vorquill,
// else the local application data folder the system names.
#include "host/state_folder.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>

namespace vorquill {
namespace {

// Sets (or with nullptr removes) a variable for the test, and puts it back.
class Variable {
 public:
  Variable(const wchar_t* name, const wchar_t* value) : name_(name) {
    if (const wchar_t* old = ::_wgetenv(name)) old_ = old;
    ::_wputenv_s(name, value ? value : L"");
  }
  ~Variable() { ::_wputenv_s(name_, old_ ? old_->c_str() : L""); }
  Variable(const Variable&) = delete;
  Variable& operator=(const Variable&) = delete;

 private:
  const wchar_t* name_;
  std::optional<std::wstring> old_;
};

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

TEST(WindowsStateFolder, LocalAppDataNamesTheFolderInUtf8) {
  const struct {
    const wchar_t* value;
    const char* folder;
  } cases[] = {
      {L"C:\\Users\\me\\AppData\\Local", "C:\\Users\\me\\AppData\\Local\\Vorquill"},
      {L"D:\\state\\", "D:\\state\\Vorquill"},
      {L"C:\\Benutzer\\J\u00FCrgen", "C:\\Benutzer\\J\xC3\xBCrgen\\Vorquill"},
  };
  for (const auto& c : cases) {
    const Variable local(L"LOCALAPPDATA", c.value);
    const StateFolder found = userStateFolder();
    EXPECT_EQ(found.path, c.folder);
    EXPECT_EQ(found.problem, "");
  }
}

TEST(WindowsStateFolder, WithoutTheVariableTheSystemsLocalAppDataFolder) {
  const Variable local(L"LOCALAPPDATA", nullptr);
  ASSERT_EQ(::_wgetenv(L"LOCALAPPDATA"), nullptr);
  const StateFolder found = userStateFolder();
  ASSERT_EQ(found.problem, "");
  // C:\Users\NAME\AppData\Local on Windows, C:\users\NAME\AppData\Local under wine.
  const std::string path = lower(found.path);
  const std::string end = "\\appdata\\local\\vorquill";
  ASSERT_GT(path.size(), end.size()) << found.path;
  EXPECT_EQ(path.substr(path.size() - end.size()), end) << found.path;
  EXPECT_EQ(path.substr(1, 2), ":\\") << found.path;
}

}  // namespace
}  // namespace vorquill
