#include "host/key_input.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "console/key_sequences.h"
#include "host/interrupts.h"
#include "host/posix/terminal_restore.h"

namespace vorquill {
namespace {

// An Esc stands alone once nothing has followed it for this long.
constexpr long kEscapeDelayNanoseconds = 50 * 1000 * 1000;

class TerminalKeys final : public KeyInput {
 public:
  TerminalKeys() {
    if (::isatty(fd_) != 1 || ::tcgetattr(fd_, &saved_) != 0) return;
    // A crash puts these settings back too.
    terminalRestore::capture(fd_);
    termios raw = saved_;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // Ctrl-C and Ctrl-\ stay signals, so that they stop the run as
    // anywhere else; Ctrl-Z would leave the terminal raw while stopped.
    raw.c_cc[VSUSP] = _POSIX_VDISABLE;
    raw_ = ::tcsetattr(fd_, TCSANOW, &raw) == 0;
  }
  ~TerminalKeys() override {
    if (raw_) ::tcsetattr(fd_, TCSANOW, &saved_);
  }
  TerminalKeys(const TerminalKeys&) = delete;
  TerminalKeys& operator=(const TerminalKeys&) = delete;

  TypedKey next() override {
    for (;;) {
      Bytes key = decoder_.next(false);
      if (!key.empty()) return {TypedKey::Kind::key, key};
      if (closed_) {
        key = decoder_.next(true);
        return key.empty() ? TypedKey{TypedKey::Kind::closed, {}} : TypedKey{TypedKey::Kind::key, key};
      }
      // The stop signals wait until ppoll, so that none comes between the
      // look at the request and the wait.
      sigset_t stops;
      sigset_t open;
      sigemptyset(&stops);
      for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&stops, signalNumber);
      ::sigprocmask(SIG_BLOCK, &stops, &open);
      if (InterruptGuard::requested()) {
        ::sigprocmask(SIG_SETMASK, &open, nullptr);
        return {TypedKey::Kind::stopRequested, {}};
      }
      pollfd input{fd_, POLLIN, 0};
      const timespec escapeDelay{0, kEscapeDelayNanoseconds};
      const int ready = ::ppoll(&input, 1, decoder_.holding() ? &escapeDelay : nullptr, &open);
      const int error = errno;
      ::sigprocmask(SIG_SETMASK, &open, nullptr);
      if (ready < 0) {
        if (error == EINTR) continue;
        closed_ = true;
        continue;
      }
      if (ready == 0) {
        key = decoder_.next(true);
        if (!key.empty()) return {TypedKey::Kind::key, key};
        continue;
      }
      char bytes[64];
      const ssize_t count = ::read(fd_, bytes, sizeof bytes);
      if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (count <= 0) {
        closed_ = true;  // the end of the input, or a terminal that has gone (EIO)
        continue;
      }
      for (ssize_t i = 0; i < count; ++i) decoder_.add(bytes[i]);
    }
  }

 private:
  int fd_ = STDIN_FILENO;
  termios saved_{};
  bool raw_ = false;
  bool closed_ = false;
  KeySequenceDecoder decoder_;
};

}  // namespace

std::unique_ptr<KeyInput> openKeyInput() { return std::make_unique<TerminalKeys>(); }

}  // namespace vorquill
