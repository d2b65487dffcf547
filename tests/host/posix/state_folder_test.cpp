// Where the history of K1 writes lives on this platform.
#include "host/state_folder.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace vorquill {
namespace {

// Sets or unsets a variable for the test, and puts it back after.
class Variable {
 public:
  Variable(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    value ? ::setenv(name, value, 1) : ::unsetenv(name);
  }
  ~Variable() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }
  Variable(const Variable&) = delete;
  Variable& operator=(const Variable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(StateFolder, XdgStateHomeThenHomeAsTheBaseDirectoryRulesSay) {
  const struct {
    const char* state;
    const char* home;
    const char* folder;
  } cases[] = {
      {"/srv/state", "/home/me", "/srv/state/vorquill"},
      {"/srv/state/", "/home/me", "/srv/state/vorquill"},
      // A relative XDG_STATE_HOME is ignored.
      {"state", "/home/me", "/home/me/.local/state/vorquill"},
      {"", "/home/me/", "/home/me/.local/state/vorquill"},
      {nullptr, "/home/me", "/home/me/.local/state/vorquill"},
      {nullptr, "/", "/.local/state/vorquill"},
  };
  for (const auto& c : cases) {
    const Variable state("XDG_STATE_HOME", c.state);
    const Variable home("HOME", c.home);
    const StateFolder found = userStateFolder();
    EXPECT_EQ(found.path, c.folder) << (c.state ? c.state : "(unset)") << " " << c.home;
    EXPECT_EQ(found.problem, "");
  }
}

TEST(StateFolder, WithoutHomeTheAccountsHomeFolder) {
  const passwd* account = ::getpwuid(::getuid());
  if (account == nullptr || account->pw_dir == nullptr || account->pw_dir[0] != '/') {
    GTEST_SKIP() << "this user has no home folder in the account database";
  }
  const std::string expected = std::string(account->pw_dir) == "/"
                                   ? "/.local/state/vorquill"
                                   : std::string(account->pw_dir) + "/.local/state/vorquill";
  const Variable state("XDG_STATE_HOME", nullptr);
  const Variable home("HOME", nullptr);
  EXPECT_EQ(userStateFolder().path, expected);
}

}  // namespace
}  // namespace vorquill
