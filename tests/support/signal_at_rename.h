#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

namespace vorquill::testing {

// Runs `program` traced, its output and errors into files, and the moment
// it first puts a file in place (a rename or a link: after what it writes
// is on disk, before it is all in place), sends it `signalNumber` and lets
// it go on untraced. So the signal lands in that moment on every machine,
// however fast its disk. Returns the status as waitpid gives it, or
// nothing where this machine's registers are not known to the test or the
// program could not be traced.
inline std::optional<int> runSignalledAtFirstRename(const std::string& program,
                                                    const std::vector<std::string>& arguments,
                                                    const std::string& outPath, const std::string& errPath,
                                                    int signalNumber) {
#if defined(__x86_64__)
  std::vector<std::string> words = {program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) ::_exit(127);
    ::dup2(in, STDIN_FILENO);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int s = 1; s < NSIG; ++s) ::signal(s, SIG_DFL);
    if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(126);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  const auto waitFor = [pid](int& status) {
    while (::waitpid(pid, &status, 0) < 0) {
      if (errno != EINTR) return false;
    }
    return true;
  };
  int status = 0;
  // Stopped at the exec.
  if (!waitFor(status)) return std::nullopt;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 126) return std::nullopt;  // not to be traced here
  if (!WIFSTOPPED(status)) return status;
  ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
  int passOn = 0;
  for (;;) {
    if (::ptrace(PTRACE_SYSCALL, pid, nullptr, passOn) != 0) break;
    passOn = 0;
    if (!waitFor(status)) return std::nullopt;
    if (WIFEXITED(status) || WIFSIGNALED(status)) return status;  // it never put a file in place
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
      passOn = WSTOPSIG(status);
      continue;
    }
    user_regs_struct registers{};
    if (::ptrace(PTRACE_GETREGS, pid, nullptr, &registers) != 0) break;
    const auto call = static_cast<long>(registers.orig_rax);
    if (call == SYS_rename || call == SYS_renameat || call == SYS_renameat2 || call == SYS_link || call == SYS_linkat) {
      // At the call's entry: pending when it goes on.
      ::kill(pid, signalNumber);
      ::ptrace(PTRACE_DETACH, pid, nullptr, nullptr);
      break;
    }
  }
  if (!waitFor(status)) return std::nullopt;
  return status;
#else
  (void)program;
  (void)arguments;
  (void)outPath;
  (void)errPath;
  (void)signalNumber;
  return std::nullopt;
#endif
}

}  // namespace vorquill::testing
