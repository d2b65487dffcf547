#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#include "common/bytes.h"
#include "sim/k1_model.h"

namespace vorquill::testing {

// A K1 at the far end of a pseudo-terminal, for tests of the real device
// path: the program under test opens slavePath() as its MIDI device; a
// thread reads the master side, feeds every byte to the K1 model, writes its
// answers back and records what it received. The slave's line settings are
// left as the pty starts them (cooked, echo on): setting it raw is the
// device backend's job.
//
// The answer goes back `answerDelay` after the dump has come in. A real K1
// cannot answer sooner than 7 bytes at 320 microseconds each take; an
// instant one would answer while the sender still drains its input after
// the dump, and the answer would be thrown away.
class PtyK1 {
 public:
  static constexpr std::chrono::milliseconds kAnswerDelay{100};

  explicit PtyK1(K1Settings settings = {}, std::chrono::milliseconds answerDelay = kAnswerDelay)
      : k1_(settings), answerDelay_(answerDelay) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) fail("cannot make a pseudo-terminal");
    char name[128];
    if (::ptsname_r(master_, name, sizeof name) != 0) fail("ptsname_r");
    slavePath_ = name;
    // Held open so the master never sees a hang-up while the program under
    // test opens and closes the slave. It reads nothing.
    slaveHold_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slaveHold_ < 0) fail("cannot open " + slavePath_);
    if (::fcntl(master_, F_SETFL, O_NONBLOCK) != 0 || ::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) fail("pipe2");
    thread_ = std::thread([this] { run(); });
  }
  ~PtyK1() { hangUp(); }
  PtyK1(const PtyK1&) = delete;
  PtyK1& operator=(const PtyK1&) = delete;

  const std::string& slavePath() const { return slavePath_; }

  // Every byte the K1 has received.
  Bytes received() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
  }
  std::optional<Bytes> single(int slot) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return k1_.single(slot);
  }
  std::optional<int> programChange() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return k1_.programChange();
  }
  // Waits until `count` bytes have come in, at most `limit`.
  bool waitForBytes(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(5)) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return arrived_.wait_for(lock, limit, [&] { return received_.size() >= count; });
  }

  // Runs `action` on the K1's own thread as soon as `count` bytes have come
  // in, before anything is answered: a fault at an exact point of a send.
  // Set it before the bytes come.
  void atByteCount(std::size_t count, std::function<void()> action) {
    std::lock_guard<std::mutex> lock(mutex_);
    triggerCount_ = count;
    trigger_ = std::move(action);
  }
  // The far end goes away by itself once `count` bytes have come in.
  void hangUpAfter(std::size_t count) {
    std::lock_guard<std::mutex> lock(mutex_);
    hangUpCount_ = count;
  }

  // The line settings of the program's end of the pty, as they are now.
  std::optional<termios> slaveSettings() const {
    termios settings{};
    if (::tcgetattr(slaveHold_, &settings) != 0) return std::nullopt;
    return settings;
  }

  // Writes bytes to the program under test, as if the K1 had sent them.
  void send(const Bytes& bytes) { writeAll(bytes); }

  // The far end goes away: the thread stops and both sides of the pty the
  // K1 holds are closed, so the program under test sees a hang-up.
  void hangUp() {
    if (wake_[1] < 0) return;
    stop_ = true;
    [[maybe_unused]] const auto written = ::write(wake_[1], "x", 1);
    if (thread_.joinable()) thread_.join();
    if (hungUpByItself_) master_ = slaveHold_ = -1;  // closed on the K1's thread
    for (int* fd : {&master_, &slaveHold_, &wake_[0], &wake_[1]}) {
      if (*fd >= 0) ::close(*fd);
      *fd = -1;
    }
  }

 private:
  [[noreturn]] void fail(const std::string& what) {
    const std::string reason = what + ": " + std::strerror(errno);
    for (int fd : {master_, slaveHold_, wake_[0], wake_[1]}) {
      if (fd >= 0) ::close(fd);
    }
    throw std::runtime_error(reason);
  }

  void run() {
    char buffer[512];
    while (!stop_) {
      pollfd fds[2] = {{master_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
      if (fds[1].revents) return;
      if (!(fds[0].revents & POLLIN)) continue;
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) continue;
      Bytes answer;
      std::function<void()> trigger;
      bool hangUpNow = false;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        received_.append(buffer, static_cast<std::size_t>(n));
        answer = k1_.receive(Bytes(buffer, static_cast<std::size_t>(n)));
        if (trigger_ && received_.size() >= triggerCount_) trigger = std::exchange(trigger_, nullptr);
        hangUpNow = hangUpCount_ > 0 && received_.size() >= hangUpCount_;
      }
      arrived_.notify_all();
      if (trigger) trigger();
      if (hangUpNow) {
        // Both ends of the pty that the K1 holds close: the program sees a hang-up.
        ::close(master_);
        ::close(slaveHold_);
        hungUpByItself_ = true;
        return;
      }
      if (answer.empty()) continue;
      pollfd wake{wake_[0], POLLIN, 0};
      if (::poll(&wake, 1, static_cast<int>(answerDelay_.count())) > 0) return;  // stopping
      writeAll(answer);
    }
  }

  // Gives up when the other side stops reading for a second, or on stop.
  void writeAll(const Bytes& bytes) {
    std::size_t done = 0;
    while (done < bytes.size() && !stop_) {
      const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && errno != EAGAIN && errno != EINTR) return;
      pollfd out{master_, POLLOUT, 0};
      if (::poll(&out, 1, 1000) == 0) return;
    }
  }

  int master_ = -1;
  int slaveHold_ = -1;
  int wake_[2] = {-1, -1};
  std::string slavePath_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  mutable std::mutex mutex_;
  mutable std::condition_variable arrived_;
  K1Model k1_;
  std::chrono::milliseconds answerDelay_;
  Bytes received_;
  std::size_t triggerCount_ = 0;
  std::function<void()> trigger_;
  std::size_t hangUpCount_ = 0;
  bool hungUpByItself_ = false;  // read after the thread has ended
};

}  // namespace vorquill::testing
