#include "host/posix/terminal_identity.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <optional>
#include <utility>

namespace vorquill {
namespace {

constexpr unsigned kPtmxMajor = 5;
constexpr unsigned kPtmxMinor = 2;

enum class Kind { terminal, ptyMaster, device };

// A terminal's own device number (TIOCGDEV resolves /dev/tty and
// /dev/console), else a device file's. A pty master answers TIOCGDEV with
// its slave's number, so it is told apart by its /dev/ptmx device.
std::optional<std::pair<Kind, unsigned long long>> identity(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISCHR(status.st_mode)) return std::nullopt;
  unsigned int terminal = 0;
  if (::ioctl(fd, TIOCGDEV, &terminal) == 0) {
    const bool master = major(status.st_rdev) == kPtmxMajor && minor(status.st_rdev) == kPtmxMinor;
    return std::make_pair(master ? Kind::ptyMaster : Kind::terminal, static_cast<unsigned long long>(terminal));
  }
  return std::make_pair(Kind::device, static_cast<unsigned long long>(status.st_rdev));
}

}  // namespace

bool sameDevice(int first, int second) {
  const auto a = identity(first);
  return a && a == identity(second);
}

bool isProgramTerminal(int fd) { return sameDevice(fd, STDIN_FILENO) || sameDevice(fd, STDOUT_FILENO); }

}  // namespace vorquill
