#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "k1/sysex.h"
#include "link/midi_stream.h"
#include "midi/midi_framer.h"
#include "sim/k1_model.h"
#include "support/manual_clock.h"

namespace vorquill::testing {

// A K1 behind a merger (or a MIDI thru box) that sends every write answer
// once more, `repeat` after it began, on the test's clock: bytes take the
// wire's time each way, and the K1 answers `delay` after a message has
// reached it whole. Its answers and the merger's repeats come back over one
// wire, a message at a time: one that is due while another is on the wire
// follows it. It lives across the links opened to it, so that what one run
// wrote the next reads.
class MergedK1 {
 public:
  MergedK1(ManualClock& clock, Clock::Duration delay, Clock::Duration repeat, K1Settings settings = {})
      : clock_(clock), delay_(delay), repeat_(repeat), k1_(settings) {}
  MergedK1(const MergedK1&) = delete;
  MergedK1& operator=(const MergedK1&) = delete;

  // The K1's memory protect as each dump reaches it, the first dump first;
  // the dumps after the last as the last.
  void protectDumps(std::vector<bool> protect) { protect_ = std::move(protect); }

  // A link's end of the cables.
  std::unique_ptr<MidiStream> stream() { return std::make_unique<End>(*this); }

  const K1Model& model() {
    deliver(clock_.now());
    return k1_;
  }
  // When the last byte of each of the K1's own answers came back, in turn.
  const std::vector<Clock::TimePoint>& answered() const { return answered_; }
  // When each byte sent to the K1 reached it, in turn.
  const std::vector<Clock::TimePoint>& arrivals() const { return arrivals_; }
  // Every byte that reached the K1.
  const Bytes& received() const { return received_; }

 private:
  struct Timed {
    Clock::TimePoint at;
    std::uint8_t byte;
  };

  class End final : public MidiStream {
   public:
    explicit End(MergedK1& k1) : k1_(k1) {}
    bool canWrite() override { return k1_.clock_.now() >= k1_.outFree_; }
    void write(std::string_view bytes) override {
      const auto now = k1_.clock_.now();
      k1_.deliver(now);
      for (const char byte : bytes) {
        k1_.outFree_ = std::max(now, k1_.outFree_) + midi::kByteTime;
        k1_.toK1_.push_back({k1_.outFree_, static_cast<std::uint8_t>(byte)});
      }
    }
    bool hasInput() override {
      const auto now = k1_.clock_.now();
      k1_.deliver(now);
      return !k1_.fromK1_.empty() && k1_.fromK1_.front().at <= now;
    }
    std::uint8_t read() override {
      if (!hasInput()) return 0xFF;
      const std::uint8_t byte = k1_.fromK1_.front().byte;
      k1_.fromK1_.pop_front();
      return byte;
    }
    bool failed() override { return false; }
    void waitForInput(Clock::Duration limit) override {
      const auto now = k1_.clock_.now();
      k1_.deliver(now);
      auto next = now + limit;
      if (!k1_.fromK1_.empty()) next = std::min(next, k1_.fromK1_.front().at);
      if (!k1_.toK1_.empty()) next = std::min(next, k1_.toK1_.front().at);
      if (next > now) k1_.clock_.sleepFor(next - now);
    }
    void waitForOutput(Clock::Duration limit) override {
      const auto now = k1_.clock_.now();
      if (k1_.outFree_ > now) k1_.clock_.sleepFor(std::min(k1_.outFree_ - now, limit));
    }

   private:
    MergedK1& k1_;
  };

  static bool isDump(sysex::Kind kind) {
    return kind == sysex::Kind::oneSingleDump || kind == sysex::Kind::oneMultiDump ||
           kind == sysex::Kind::singleBlockDump || kind == sysex::Kind::multiBlockDump;
  }

  void deliver(Clock::TimePoint now) {
    while (!toK1_.empty() && toK1_.front().at <= now) {
      const Timed arrived = toK1_.front();
      toK1_.pop_front();
      arrivals_.push_back(arrived.at);
      received_ += static_cast<char>(arrived.byte);
      const midi::ByteRole role = framer_.take(arrived.byte).role;
      if (role == midi::ByteRole::sysexStart) message_.clear();
      if (role == midi::ByteRole::sysexStart || role == midi::ByteRole::sysexData || role == midi::ByteRole::sysexEnd)
        message_ += static_cast<char>(arrived.byte);
      if (role == midi::ByteRole::sysexEnd && isDump(sysex::identify(message_).kind) && !protect_.empty()) {
        k1_.setMemoryProtect(protect_[std::min(dumps_++, protect_.size() - 1)]);
      }
      const Bytes answer = k1_.receive(arrived.byte);
      if (answer.empty()) continue;
      const auto began = put(answer, arrived.at + delay_);
      answered_.push_back(began + static_cast<long>(answer.size()) * midi::kByteTime);
      if (repeat_ > Clock::Duration::zero() && sysex::identify(answer).kind == sysex::Kind::writeAnswer) {
        put(answer, began + repeat_);
      }
    }
  }

  // Puts `message` on the wire back at `at`, or after the messages on it
  // then; returns when it begins.
  Clock::TimePoint put(const Bytes& message, Clock::TimePoint at) {
    const auto length = static_cast<long>(message.size()) * midi::kByteTime;
    for (bool moved = true; moved;) {
      moved = false;
      for (const auto& [start, end] : busy_) {
        if (at < end && start < at + length) {
          at = end;
          moved = true;
        }
      }
    }
    busy_.emplace_back(at, at + length);
    for (std::size_t i = 0; i < message.size(); ++i) {
      const Timed byte{at + static_cast<long>(i + 1) * midi::kByteTime, static_cast<std::uint8_t>(message[i])};
      const auto later = std::upper_bound(fromK1_.begin(), fromK1_.end(), byte.at,
                                          [](Clock::TimePoint when, const Timed& timed) { return when < timed.at; });
      fromK1_.insert(later, byte);
    }
    return at;
  }

  ManualClock& clock_;
  Clock::Duration delay_;
  Clock::Duration repeat_;
  K1Model k1_;
  std::vector<bool> protect_;
  std::size_t dumps_ = 0;
  midi::MidiFramer framer_;  // of what reaches the K1
  Bytes message_;            // the System Exclusive message reaching the K1, so far
  std::deque<Timed> toK1_;
  std::deque<Timed> fromK1_;
  Clock::TimePoint outFree_{};
  std::vector<std::pair<Clock::TimePoint, Clock::TimePoint>> busy_;  // the wire back, message by message
  std::vector<Clock::TimePoint> answered_;
  std::vector<Clock::TimePoint> arrivals_;
  Bytes received_;
};

}  // namespace vorquill::testing
