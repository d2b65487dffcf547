#include "host/terminal_info.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace vorquill {

bool standardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

bool standardOutputIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }
namespace {

std::optional<std::size_t> columnsOf(int fd) {
  if (::isatty(fd) != 1) return std::nullopt;
  // A pseudo-terminal nobody gave a size has 0 columns.
  winsize size{};
  if (::ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return 80;
  return size.ws_col;
}

}  // namespace

std::optional<std::size_t> standardOutputColumns() { return columnsOf(STDOUT_FILENO); }
std::optional<std::size_t> standardErrorColumns() { return columnsOf(STDERR_FILENO); }

}  // namespace vorquill
