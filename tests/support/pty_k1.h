#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/bytes.h"
#include "k1/sysex.h"
#include "sim/k1_model.h"

namespace vorquill::testing {

// A K1 at the far end of a pseudo-terminal, for tests of the real device
// path: the program under test opens slavePath() as its MIDI device; a
// thread reads the master side, feeds every byte to the K1 model, writes its
// answers back and records what it received. The slave's line settings are
// left as the pty starts them (cooked, echo on): setting it raw is the
// device backend's job.
//
// The answer goes back `answerDelay` after the message has come in. A real
// K1 cannot answer sooner than 7 bytes at 320 microseconds each take; an
// instant one would answer while the sender still drains its input after
// the dump, and the answer would be thrown away. At the wire's rate the K1
// takes in one byte every 320 microseconds, however fast the bytes are
// written to the pty, and sends its answers at the same rate.
class PtyK1 {
 public:
  using Time = std::chrono::steady_clock::time_point;
  static constexpr std::chrono::milliseconds kAnswerDelay{100};
  static constexpr std::chrono::microseconds kByteTime{320};

  struct Options {
    K1Settings k1;
    std::chrono::milliseconds answerDelay = kAnswerDelay;
    bool wireRate = false;
    // The K1's MIDI OUT on a pseudo-terminal of its own (answerSlavePath):
    // a link of two devices, one for each direction.
    bool answersThroughAnotherPty = false;
    // Not zero: every write answer comes again this long after it began, as
    // from a merger that repeats what it passes on; at the wire's rate a
    // message that is due while another is on the wire follows it.
    std::chrono::milliseconds repeatWriteAnswersAfter{0};
    // With repeatWriteAnswersAfter: every answer comes again, dumps too.
    bool repeatEveryAnswer = false;
  };

  explicit PtyK1(K1Settings settings = {}, std::chrono::milliseconds answerDelay = kAnswerDelay)
      : PtyK1(Options{settings, answerDelay, false}) {}
  explicit PtyK1(Options options)
      : k1_(options.k1),
        answerDelay_(options.answerDelay),
        wireRate_(options.wireRate),
        repeatAfter_(options.repeatWriteAnswersAfter),
        repeatEvery_(options.repeatEveryAnswer) {
    makePty(master_, slaveHold_, slavePath_);
    if (options.answersThroughAnotherPty) makePty(answerMaster_, answerSlaveHold_, answerSlavePath_);
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) fail("pipe2");
    thread_ = std::thread([this] { run(); });
  }
  ~PtyK1() { hangUp(); }
  PtyK1(const PtyK1&) = delete;
  PtyK1& operator=(const PtyK1&) = delete;

  const std::string& slavePath() const { return slavePath_; }
  // Where the answers come out with answersThroughAnotherPty.
  const std::string& answerSlavePath() const { return answerSlavePath_; }

  // Every byte the K1 has received.
  Bytes received() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
  }
  // Every byte the K1 has sent.
  Bytes sent() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sent_;
  }
  // When each byte received reached the K1, in turn: a rule of order
  // between what the program sent and what the K1 answered.
  std::vector<Time> arrivals() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return arrivals_;
  }
  // When the last byte of each of the K1's own answers goes out, in turn;
  // a merger's repeats are not among them.
  std::vector<Time> answersDone() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return answersDone_;
  }
  std::optional<Bytes> single(int slot) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return k1_.single(slot);
  }
  Bytes singleRecord(int slot) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return k1_.singleRecord(slot);
  }
  Bytes multiRecord(int slot) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return k1_.multiRecord(slot);
  }
  // The panel's memory protect, switched at once (from atByteCount too).
  void setMemoryProtect(bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    k1_.setMemoryProtect(on);
  }
  std::optional<int> programChange() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return k1_.programChange();
  }
  // Puts the records of whole K1 dumps in place, as if the K1 had always
  // held them (memory protect and the card do not matter).
  void load(const Bytes& dumps) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::size_t at = 0;
    while (at < dumps.size()) {
      const sysex::Header header = sysex::identify(std::string_view(dumps).substr(at));
      if (header.length == 0) throw std::runtime_error("not a K1 dump at offset " + std::to_string(at));
      const std::string_view message = std::string_view(dumps).substr(at, header.length);
      for (const auto& record : sysex::dumpRecords(message, header)) {
        if (record.number >= sysex::kFirstMulti) {
          k1_.setMulti(record.memory * sysex::kRecordsPerBlock + record.number - sysex::kFirstMulti,
                       Bytes(record.data));
        } else {
          k1_.setSingle(record.location(), Bytes(record.data));
        }
      }
      at += header.length;
    }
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
  // The far end goes away by itself once it has sent `count` bytes: a cable
  // pulled in the middle of an answer.
  void hangUpAfterSending(std::size_t count) {
    std::lock_guard<std::mutex> lock(mutex_);
    hangUpSentCount_ = count;
  }
  // Its MIDI OUT is pulled out once it has sent `count` bytes: it still
  // takes and keeps what it is sent, but nothing more comes back.
  void muteAfterSending(std::size_t count) {
    std::lock_guard<std::mutex> lock(mutex_);
    muteSentCount_ = count;
  }
  // The n-th dump the K1 sends (1 for the first) has one data byte changed,
  // so that a record's checksum no longer matches; each call names one more.
  void corruptDump(int n) {
    std::lock_guard<std::mutex> lock(mutex_);
    corruptDumps_.push_back(n);
  }

  // Every dump the K1 takes from now on it keeps with one byte of its first
  // record changed, and answers "write complete" all the same: a fault
  // that only reading back shows.
  void storeWrongByte() {
    std::lock_guard<std::mutex> lock(mutex_);
    storeWrongByte_ = true;
  }
  // The next `count` block dumps lose their last bytes on the way: the K1
  // keeps the records that came whole, the last one keeps what it held, and
  // it answers "write complete", as owners have seen ID8 and iD8 go
  // missing.
  void loseBlockTails(int count) {
    std::lock_guard<std::mutex> lock(mutex_);
    blockTailsLost_ = count;
  }
  // The singles (0-127) and then the multis (0-63) the K1 holds, all of
  // its memory.
  std::vector<Bytes> memory() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return memoryLocked();
  }
  // Every answer of the K1 goes through `rewrite` before it is sent: a K1,
  // or something between it and the interface, that gets answers wrong.
  void rewriteAnswers(std::function<Bytes(const Bytes&)> rewrite) {
    std::lock_guard<std::mutex> lock(mutex_);
    rewrite_ = std::move(rewrite);
  }

  // The line settings of the program's end of the pty, as they are now.
  std::optional<termios> slaveSettings() const {
    termios settings{};
    if (::tcgetattr(slaveHold_, &settings) != 0) return std::nullopt;
    return settings;
  }

  // Writes bytes to the program under test, as if the K1 had sent them.
  void send(const Bytes& bytes) { writeAll(bytes); }

  // The program under test has gone, killed while it held the pty in
  // exclusive mode (TIOCEXCL), which the slave held here keeps; the last
  // close of a real line ends it. Call it once the program has ended, so
  // that the next one may open the pty as any user.
  void programGone() {
    for (const int hold : {slaveHold_, answerSlaveHold_}) {
      if (hold >= 0 && ::ioctl(hold, TIOCNXCL) != 0) {
        throw std::runtime_error(std::string("cannot end the exclusive mode of the pty: ") + std::strerror(errno));
      }
    }
  }

  // The far end goes away: the thread stops and both sides of the pty the
  // K1 holds are closed, so the program under test sees a hang-up.
  void hangUp() {
    if (wake_[1] < 0) return;
    stop_ = true;
    [[maybe_unused]] const auto written = ::write(wake_[1], "x", 1);
    if (thread_.joinable()) thread_.join();
    if (hungUpByItself_) master_ = slaveHold_ = -1;  // closed on the K1's thread
    for (int* fd : {&master_, &slaveHold_, &answerMaster_, &answerSlaveHold_, &wake_[0], &wake_[1]}) {
      if (*fd >= 0) ::close(*fd);
      *fd = -1;
    }
  }

 private:
  struct Timed {
    Time at;
    char byte;
  };

  [[noreturn]] void fail(const std::string& what) {
    const std::string reason = what + ": " + std::strerror(errno);
    for (int fd : {master_, slaveHold_, answerMaster_, answerSlaveHold_, wake_[0], wake_[1]}) {
      if (fd >= 0) ::close(fd);
    }
    throw std::runtime_error(reason);
  }

  std::vector<Bytes> memoryLocked() const {
    std::vector<Bytes> records;
    for (int slot = 0; slot < K1Model::kSlots; ++slot) records.push_back(k1_.singleRecord(slot));
    for (int slot = 0; slot < K1Model::kMultiSlots; ++slot) records.push_back(k1_.multiRecord(slot));
    return records;
  }

  // The faults of storeWrongByte and loseBlockTails, on the dump the K1
  // has just taken.
  void spoilWritten(const Bytes& dump) {
    const sysex::Header header = sysex::identify(dump);
    const auto records = sysex::dumpRecords(dump, header);
    if (records.empty()) return;
    const auto put = [&](const sysex::DumpRecord& record, const Bytes& data) {
      if (record.number >= sysex::kFirstMulti) {
        k1_.setMulti(record.memory * sysex::kRecordsPerBlock + record.number - sysex::kFirstMulti, data);
      } else {
        k1_.setSingle(record.location(), data);
      }
    };
    const auto heldIndex = [&](const sysex::DumpRecord& record) {
      return record.number >= sysex::kFirstMulti
                 ? K1Model::kSlots + record.memory * sysex::kRecordsPerBlock + record.number - sysex::kFirstMulti
                 : record.location();
    };
    if (storeWrongByte_) {
      Bytes changed(records.front().data);
      changed[20] = static_cast<char>(changed[20] ^ 0x01);
      put(records.front(), changed);
    }
    if (records.size() > 1 && blockTailsLost_ > 0) {
      --blockTailsLost_;
      put(records.back(), heldBefore_.at(static_cast<std::size_t>(heldIndex(records.back()))));
    }
  }

  // A pseudo-terminal whose slave is held open, so that the master never
  // sees a hang-up while the program under test opens and closes the
  // slave; the hold reads nothing.
  void makePty(int& master, int& hold, std::string& path) {
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) fail("cannot make a pseudo-terminal");
    char name[128];
    if (::ptsname_r(master, name, sizeof name) != 0) fail("ptsname_r");
    path = name;
    hold = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (hold < 0) fail("cannot open " + path);
    if (::fcntl(master, F_SETFL, O_NONBLOCK) != 0) fail("fcntl");
  }

  void goAway() {
    for (int* fd : {&master_, &slaveHold_, &answerMaster_, &answerSlaveHold_}) {
      if (*fd >= 0) ::close(*fd);
      if (fd != &master_ && fd != &slaveHold_) *fd = -1;
    }
    hungUpByItself_ = true;
  }

  // Feeds the bytes that have reached the K1 to it; false once it has gone.
  bool deliver(Time now) {
    while (!incoming_.empty() && incoming_.front().at <= now) {
      const Timed arrived = incoming_.front();
      incoming_.pop_front();
      Bytes answer;
      std::function<void()> trigger;
      bool hangUpNow = false;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        received_ += arrived.byte;
        arrivals_.push_back(arrived.at);
        if (static_cast<std::uint8_t>(arrived.byte) == 0xF0) {
          messageStart_ = received_.size() - 1;
          heldBefore_ = memoryLocked();
        }
        answer = k1_.receive(static_cast<std::uint8_t>(arrived.byte));
        if (answer == sysex::writeAnswer(sysex::kWriteComplete, k1_.settings().channel)) {
          spoilWritten(received_.substr(messageStart_));
        }
        if (trigger_ && received_.size() >= triggerCount_) trigger = std::exchange(trigger_, nullptr);
        hangUpNow = hangUpCount_ > 0 && received_.size() >= hangUpCount_;
        if (answer.size() > sysex::kAnswerLength &&
            std::find(corruptDumps_.begin(), corruptDumps_.end(), ++dumpsSent_) != corruptDumps_.end()) {
          answer[sysex::kHeaderLength + 20] ^= 0x01;
        }
        if (rewrite_ && !answer.empty()) answer = rewrite_(answer);
      }
      arrived_.notify_all();
      if (trigger) trigger();
      if (hangUpNow) {
        goAway();
        return false;
      }
      if (answer.empty()) continue;
      const Time began = send(answer, arrived.at + answerDelay_);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        answersDone_.push_back(wireRate_ ? began + static_cast<long>(answer.size() - 1) * kByteTime : began);
      }
      if (repeatAfter_.count() > 0 && (repeatEvery_ || isWriteAnswer(answer))) send(answer, began + repeatAfter_);
    }
    return true;
  }

  static bool isWriteAnswer(const Bytes& message) {
    if (message.size() != sysex::kAnswerLength) return false;
    const auto code = static_cast<std::uint8_t>(message[sysex::kFunctionOffset]);
    return code >= sysex::kWriteComplete && code <= sysex::kNoCard;
  }

  // Puts `message` on the way out from `start` on, in time order; returns
  // when its first byte goes. At the wire's rate it goes once the wire is
  // free of the messages put on it before, whenever they were put there.
  Time send(const Bytes& message, Time start) {
    if (wireRate_) {
      const auto length = static_cast<long>(message.size()) * kByteTime;
      busy_.erase(std::remove_if(
                      busy_.begin(), busy_.end(),
                      [&](const std::pair<Time, Time>& span) { return span.second + std::chrono::seconds(1) < start; }),
                  busy_.end());
      for (bool moved = true; moved;) {
        moved = false;
        for (const auto& [from, to] : busy_) {
          if (start < to && from < start + length) {
            start = to;
            moved = true;
          }
        }
      }
      busy_.emplace_back(start, start + length);
    }
    for (std::size_t i = 0; i < message.size(); ++i) {
      const Time at = wireRate_ ? start + static_cast<long>(i + 1) * kByteTime : start;
      const auto later = std::upper_bound(outgoing_.begin(), outgoing_.end(), at,
                                          [](Time when, const Timed& timed) { return when < timed.at; });
      outgoing_.insert(later, {at, message[i]});
    }
    return wireRate_ ? start + kByteTime : start;
  }

  // Writes the answer bytes that are due; false once the K1 has gone.
  bool transmit(Time now) {
    Bytes due;
    while (!outgoing_.empty() && outgoing_.front().at <= now) {
      due += outgoing_.front().byte;
      outgoing_.pop_front();
    }
    if (due.empty()) return true;
    bool goesAway = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (hangUpSentCount_ > 0) {
        const std::size_t left = hangUpSentCount_ - std::min(hangUpSentCount_, sent_.size());
        goesAway = due.size() >= left;
        due.resize(std::min(left, due.size()));
      }
      if (muteSentCount_ > 0) due.resize(std::min(muteSentCount_ - std::min(muteSentCount_, sent_.size()), due.size()));
    }
    writeAll(due);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      sent_ += due;
    }
    if (goesAway) {
      goAway();
      return false;
    }
    return true;
  }

  void run() {
    char buffer[512];
    while (!stop_) {
      const Time now = std::chrono::steady_clock::now();
      if (!deliver(now) || !transmit(now)) return;
      std::optional<Time> next;
      if (!incoming_.empty()) next = incoming_.front().at;
      if (!outgoing_.empty()) next = next ? std::min(*next, outgoing_.front().at) : outgoing_.front().at;
      timespec timeout{};
      if (next) {
        const auto wait = std::max(std::chrono::nanoseconds(0), *next - std::chrono::steady_clock::now());
        timeout.tv_sec = static_cast<time_t>(wait.count() / 1000000000);
        timeout.tv_nsec = static_cast<long>(wait.count() % 1000000000);
      }
      pollfd fds[2] = {{master_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
      if (::ppoll(fds, 2, next ? &timeout : nullptr, nullptr) < 0 && errno != EINTR) return;
      if (fds[1].revents) return;
      if (!(fds[0].revents & POLLIN)) continue;
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) continue;
      const Time readAt = std::chrono::steady_clock::now();
      for (ssize_t i = 0; i < n; ++i) {
        Time at = readAt;
        if (wireRate_) {
          inFree_ = std::max(readAt, inFree_) + kByteTime;
          at = inFree_;
        }
        incoming_.push_back({at, buffer[i]});
      }
    }
  }

  // Gives up when the other side stops reading for a second, or on stop.
  void writeAll(const Bytes& bytes) {
    const int to = answerMaster_ >= 0 ? answerMaster_ : master_;
    std::size_t done = 0;
    while (done < bytes.size() && !stop_) {
      const ssize_t n = ::write(to, bytes.data() + done, bytes.size() - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && errno != EAGAIN && errno != EINTR) return;
      pollfd out{to, POLLOUT, 0};
      if (::poll(&out, 1, 1000) == 0) return;
    }
  }

  int master_ = -1;
  int slaveHold_ = -1;
  int answerMaster_ = -1;  // with answersThroughAnotherPty
  int answerSlaveHold_ = -1;
  std::string answerSlavePath_;
  int wake_[2] = {-1, -1};
  std::string slavePath_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  mutable std::mutex mutex_;
  mutable std::condition_variable arrived_;
  K1Model k1_;
  std::chrono::milliseconds answerDelay_;
  bool wireRate_;
  std::chrono::milliseconds repeatAfter_;
  bool repeatEvery_;
  Bytes received_;
  std::vector<Time> arrivals_;
  std::vector<Time> answersDone_;
  Bytes sent_;
  std::size_t triggerCount_ = 0;
  std::function<void()> trigger_;
  std::size_t hangUpCount_ = 0;
  std::size_t hangUpSentCount_ = 0;
  std::size_t muteSentCount_ = 0;
  std::vector<int> corruptDumps_;
  bool storeWrongByte_ = false;
  int blockTailsLost_ = 0;
  std::size_t messageStart_ = 0;
  std::vector<Bytes> heldBefore_;  // the memory as the message being taken began
  std::function<Bytes(const Bytes&)> rewrite_;
  int dumpsSent_ = 0;
  bool hungUpByItself_ = false;  // read after the thread has ended
  // Only the K1's thread touches these.
  std::deque<Timed> incoming_;  // bytes on their way to the K1
  std::deque<Timed> outgoing_;  // answer bytes waiting for their time
  Time inFree_{};
  std::vector<std::pair<Time, Time>> busy_;  // the wire out, message by message
};

}  // namespace vorquill::testing
