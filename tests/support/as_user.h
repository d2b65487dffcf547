#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

namespace vorquill::testing {

constexpr uid_t kNobody = 65534;   // nobody
constexpr gid_t kNoGroup = 65534;  // nogroup, nobody's own group

// What `work` returns when run in a child process once `setUp` has
// succeeded there, or `failed` when it did not: for what changes the whole
// process (its user, its limits) and must not touch the test's own.
inline std::string runInChild(const std::function<bool()>& setUp, const std::function<std::string()>& work,
                              const std::string& failed) {
  int out[2];
  if (::pipe(out) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(out[0]);
    const std::string message = setUp() ? work() : failed;
    [[maybe_unused]] const auto written = ::write(out[1], message.data(), message.size());
    ::_exit(0);
  }
  ::close(out[1]);
  std::string message;
  char buffer[512];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) message.append(buffer, static_cast<std::size_t>(n));
  ::close(out[0]);
  ::waitpid(child, nullptr, 0);
  return message;
}

// What `work` returns when run in a child process as user `user` with the
// primary group `group` and the supplementary `groups` (root only: the test
// hands a file to a user without rights on it).
inline std::string runAs(uid_t user, gid_t group, const std::vector<gid_t>& groups,
                         const std::function<std::string()>& work) {
  return runInChild(
      [&] { return ::setgroups(groups.size(), groups.data()) == 0 && ::setgid(group) == 0 && ::setuid(user) == 0; },
      work, "could not change user");
}

// The same as nobody, in nobody's own group only.
inline std::string runAsNobody(const std::function<std::string()>& work) {
  return runAs(kNobody, kNoGroup, {kNoGroup}, work);
}

}  // namespace vorquill::testing
