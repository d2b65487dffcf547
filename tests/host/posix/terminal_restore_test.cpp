#include "host/posix/terminal_restore.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "support/pty_pair.h"

namespace vorquill {
namespace {

using Pty = testing::PtyPair;

int deviceRestored = -1;  // a pipe's write end, in the child
void noteDeviceRestore(const void*) { [[maybe_unused]] const auto n = ::write(deviceRestored, "d", 1); }

TEST(TerminalRestore, EveryEndingOrCrashingSignalRestoresTheTerminalAndTheDeviceLineThenEndsByIt) {
  const struct {
    const char* name;
    int signal;
  } cases[] = {
      {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}, {"SIGINT", SIGINT}, {"SIGQUIT", SIGQUIT}, {"SIGABRT", SIGABRT},
      {"SIGSEGV", SIGSEGV}, {"SIGBUS", SIGBUS}, {"SIGFPE", SIGFPE}, {"SIGILL", SIGILL},
  };
  for (const auto& c : cases) {
    Pty pty;
    ASSERT_GE(pty.slave, 0);
    termios before{};
    ASSERT_EQ(::tcgetattr(pty.slave, &before), 0);
    int restored[2];
    ASSERT_EQ(::pipe(restored), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(restored[0]);
      deviceRestored = restored[1];
      const rlimit noCore{0, 0};  // the crashes are on purpose
      ::setrlimit(RLIMIT_CORE, &noCore);
      terminalRestore::capture(pty.slave);
      terminalRestore::installSignalHandlers();
      terminalRestore::setDeviceRestore(noteDeviceRestore, nullptr);
      termios raw = before;
      ::cfmakeraw(&raw);
      ::tcsetattr(pty.slave, TCSANOW, &raw);
      ::raise(c.signal);
      ::_exit(0);
    }
    ::close(restored[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << c.name << ": ended by exit " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), c.signal) << c.name;
    termios after{};
    ASSERT_EQ(::tcgetattr(pty.slave, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag) << c.name;
    EXPECT_EQ(after.c_iflag, before.c_iflag) << c.name;
    EXPECT_EQ(after.c_oflag, before.c_oflag) << c.name;
    char note = 0;
    EXPECT_EQ(::read(restored[0], &note, 1), 1) << c.name << ": the device line is put back too";
    ::close(restored[0]);
  }
}

}  // namespace
}  // namespace vorquill
