#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace vorquill::bench {

// The real program on a pseudo-terminal of 80x25, for measurements that
// need the whole process: start-up, idle CPU.
class PtyProgram {
 public:
  PtyProgram(const std::string& binary, const std::string& directory, const std::string& midi = "sim") {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    started_ = std::chrono::steady_clock::now();
    pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      if (::chdir(directory.c_str()) != 0) ::_exit(127);
      ::setenv("TERM", "xterm", 1);
      ::setenv("LANG", "C.UTF-8", 1);
      ::execl(binary.c_str(), binary.c_str(), "--midi", midi.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::fcntl(master_, F_SETFL, O_NONBLOCK);
  }
  ~PtyProgram() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(master_);
  }
  PtyProgram(const PtyProgram&) = delete;
  PtyProgram& operator=(const PtyProgram&) = delete;

  // Reads the output until `text` has appeared; the time since the start.
  std::chrono::duration<double> waitFor(const std::string& text,
                                        std::chrono::seconds limit = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (output_.find(text, searched_) == std::string::npos && std::chrono::steady_clock::now() < end) {
      pollfd input{master_, POLLIN, 0};
      if (::poll(&input, 1, 100) <= 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      output_.append(buffer, static_cast<std::size_t>(n));
    }
    const auto at = output_.find(text, searched_);
    if (at != std::string::npos) searched_ = at + text.size();
    return std::chrono::steady_clock::now() - started_;
  }
  void type(const std::string& keys) {
    [[maybe_unused]] const auto written = ::write(master_, keys.data(), keys.size());
  }
  // CPU time the program has used so far.
  std::chrono::duration<double> cpuTime() const {
    clockid_t clock{};
    timespec used{};
    if (::clock_getcpuclockid(pid_, &clock) != 0 || ::clock_gettime(clock, &used) != 0) return {};
    return std::chrono::seconds(used.tv_sec) + std::chrono::nanoseconds(used.tv_nsec);
  }
  // Waits for the end; true when the program exited by itself.
  bool waitForExit() {
    for (int i = 0; i < 500; ++i) {
      char buffer[4096];
      while (::read(master_, buffer, sizeof buffer) > 0) {
      }
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return true;
      }
      ::usleep(10000);
    }
    return false;
  }

 private:
  int master_ = -1;
  pid_t pid_ = -1;
  std::chrono::steady_clock::time_point started_;
  std::string output_;
  std::size_t searched_ = 0;
};

}  // namespace vorquill::bench
