#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <vector>

#include "common/bytes.h"
#include "midi/port_io.h"
#include "support/manual_clock.h"

namespace vorquill::testing {

// An MPU-401 played by the test: input bytes arrive at set times, bit 6
// stays set for a set number of status reads after each data byte, and every
// port access is recorded. Each access takes `perAccess` of the manual
// clock's time, so polling loops move time on.
class ScriptedPorts final : public PortIo {
 public:
  struct Access {
    bool write;
    std::uint16_t port;
    std::uint8_t value;
    Clock::TimePoint time;
  };

  explicit ScriptedPorts(ManualClock& clock, Clock::Duration perAccess = std::chrono::microseconds(1))
      : clock_(clock), perAccess_(perAccess) {}

  // `bytes` arrive one after another, the first at `at`, then every `spacing`.
  void addInput(Clock::TimePoint at, const Bytes& bytes, Clock::Duration spacing = Clock::Duration::zero()) {
    for (const char byte : bytes) {
      input_.push_back({at, static_cast<std::uint8_t>(byte)});
      at += spacing;
    }
  }
  // Called after every write, e.g. to answer a dump.
  void onWrite(std::function<void(std::uint16_t port, std::uint8_t value)> callback) { onWrite_ = std::move(callback); }
  // Status reads that show bit 6 set after each data byte written.
  void setBusyReadsPerByte(int reads) { busyReadsPerByte_ = reads; }
  void setTimePerAccess(Clock::Duration perAccess) { perAccess_ = perAccess; }
  // Every port reads 0xFF, as with no card at all.
  void setAbsent(bool absent) { absent_ = absent; }
  // The input never runs dry.
  void setFlooding(bool flooding) { flooding_ = flooding; }

  std::uint8_t readPort(std::uint16_t port) override {
    const std::uint8_t value = absent_ ? 0xFF : port == mpuStatusPort ? statusNow() : dataNow();
    record(false, port, value);
    return value;
  }
  void writePort(std::uint16_t port, std::uint8_t value) override {
    record(true, port, value);
    if (port == mpuDataPort) busyLeft_ = busyReadsPerByte_;
    if (onWrite_) onWrite_(port, value);
  }
  // Returns at once, as real ports do; notes how many bytes were awaited.
  void waitForInput(Clock::Duration, std::size_t expected) override { lastExpected_ = expected; }

  const std::vector<Access>& accesses() const { return accesses_; }
  // The bytes written to one port, in order.
  Bytes written(std::uint16_t port) const {
    Bytes bytes;
    for (const auto& access : accesses_) {
      if (access.write && access.port == port) bytes += static_cast<char>(access.value);
    }
    return bytes;
  }
  // The bytes read from the data port, in order.
  Bytes dataRead() const {
    Bytes bytes;
    for (const auto& access : accesses_) {
      if (!access.write && access.port == mpuDataPort) bytes += static_cast<char>(access.value);
    }
    return bytes;
  }
  std::size_t inputLeft() const { return input_.size(); }
  // For each received byte read, how many bytes the wait before it said
  // were awaited.
  const std::vector<std::size_t>& expectedAtEachRead() const { return expected_; }
  ManualClock& clock() { return clock_; }

 private:
  struct Arrival {
    Clock::TimePoint at;
    std::uint8_t byte;
  };

  bool inputWaiting() const { return flooding_ || (!input_.empty() && input_.front().at <= clock_.current()); }
  std::uint8_t statusNow() {
    std::uint8_t status = 0x3F;  // undefined bits vary between cards
    if (!inputWaiting()) status |= mpuInputEmpty;
    if (busyLeft_ > 0) {
      status |= mpuOutputBusy;
      --busyLeft_;
    }
    return status;
  }
  std::uint8_t dataNow() {
    if (flooding_) return 0xFE;
    if (!inputWaiting()) return 0xFF;
    const std::uint8_t byte = input_.front().byte;
    input_.pop_front();
    expected_.push_back(lastExpected_);
    return byte;
  }
  void record(bool write, std::uint16_t port, std::uint8_t value) {
    accesses_.push_back({write, port, value, clock_.current()});
    clock_.advance(perAccess_);
  }

  ManualClock& clock_;
  Clock::Duration perAccess_;
  std::deque<Arrival> input_;
  std::function<void(std::uint16_t, std::uint8_t)> onWrite_;
  int busyReadsPerByte_ = 0;
  int busyLeft_ = 0;
  bool absent_ = false;
  bool flooding_ = false;
  std::vector<Access> accesses_;
  std::size_t lastExpected_ = 0;  // 0: no wait yet
  std::vector<std::size_t> expected_;
};

}  // namespace vorquill::testing
