#include "host/posix/terminal_identity.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "support/pty_pair.h"
#include "support/temp_dir.h"

namespace vorquill {
namespace {

using Pty = testing::PtyPair;

TEST(TerminalIdentity, TheSameDeviceUnderAnyOpenAndNothingElse) {
  Pty pty;
  Pty other;
  ASSERT_GE(pty.slave, 0);
  ASSERT_GE(other.slave, 0);
  const int again = pty.openSlave();
  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  const int nullAgain = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  testing::TempDir dir;
  dir.write("plain", "x");
  const int plain = ::open(dir.file("plain").c_str(), O_RDONLY | O_CLOEXEC);
  const int plainAgain = ::open(dir.file("plain").c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_TRUE(sameDevice(pty.slave, again));
  EXPECT_FALSE(sameDevice(pty.slave, pty.master)) << "the two ends of a pty";
  EXPECT_FALSE(sameDevice(pty.slave, other.slave));
  EXPECT_TRUE(sameDevice(null, nullAgain));
  EXPECT_FALSE(sameDevice(null, pty.slave));
  EXPECT_FALSE(sameDevice(plain, plainAgain)) << "a file is no device";
  EXPECT_FALSE(sameDevice(-1, -1));
  for (const int fd : {again, null, nullAgain, plain, plainAgain}) ::close(fd);
}

// In a child whose standard input and output are the pty and whose
// controlling terminal it is, as in a terminal window.
TEST(TerminalIdentity, TheProgramsTerminalIsKnownAlsoAsDevTty) {
  Pty pty;
  Pty other;
  ASSERT_GE(pty.slave, 0);
  ASSERT_GE(other.slave, 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int result = 0;
    if (::setsid() < 0 || ::ioctl(pty.slave, TIOCSCTTY, 0) != 0) ::_exit(10);
    ::dup2(pty.slave, STDIN_FILENO);
    ::dup2(pty.slave, STDOUT_FILENO);
    const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY);
    const int byPath = pty.openSlave();
    if (tty < 0) ::_exit(11);
    if (!isProgramTerminal(tty)) result |= 1;
    if (!isProgramTerminal(byPath)) result |= 2;
    if (isProgramTerminal(other.slave)) result |= 4;
    if (isProgramTerminal(pty.master)) result |= 8;
    ::_exit(result);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: /dev/tty, 2: the pty's path, 4: another pty, 8: the master";
}

}  // namespace
}  // namespace vorquill
