#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>

#include "common/bytes.h"
#include "common/clock.h"
#include "midi/midi_status.h"
#include "midi/port_io.h"

namespace vorquill {

// A bounded wait on the interface ran out: nothing answers at the ports, or
// the input never runs dry.
class MidiInterfaceTimeout : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// MPU-401 commands.
constexpr int mpuReset = 0xFF;
constexpr int mpuUartMode = 0x3F;

// The PC timer ticks 18.20648193359375 times a second; the reply budget is
// one second rounded to whole ticks: 18 ticks, 0.98866 s.
constexpr double kTimerTicksPerSecond = 18.20648193359375;
constexpr int kReplyBudgetTicks = 18;
constexpr Clock::Duration kReplyBudget = std::chrono::duration_cast<Clock::Duration>(
    std::chrono::duration<double>(kReplyBudgetTicks / kTimerTicksPerSecond));
// How long the wait for bit 6 and the drain of the input may take each.
constexpr Clock::Duration kPortWaitBound = std::chrono::milliseconds(500);
// A link that sleeps while the reply is awaited is woken this long before
// the budget ends, and the last of it is polled.
constexpr Clock::Duration kWakeMargin = std::chrono::milliseconds(1);
// The longest reply kept; more bytes before 0xF7 end the reception.
constexpr std::size_t kMaxReplyLength = 4096;
// However the far end sends, a reply ends this long after it began: the
// budget, and the wire time of the longest reply kept.
constexpr Clock::Duration kLongestReply = kReplyBudget + static_cast<long>(kMaxReplyLength) * midi::kByteTime;
// Bytes that a driver may still hold from earlier messages, which leave
// ahead of the next at the wire's rate.
constexpr std::size_t kDriverBuffer = 4096;
// However the interface takes them, `bytes` are sent within this, or given
// up on: their wire time and a driver's buffer ahead of them, and the bound
// of one wait.
constexpr Clock::Duration longestSend(std::size_t bytes) {
  return kPortWaitBound + static_cast<long>(bytes + kDriverBuffer) * midi::kByteTime;
}

// The conversation with an MPU-401 in UART mode, by polling its status
// port. Holds no state between calls.
class Mpu401 {
 public:
  Mpu401(PortIo& ports, Clock& clock) : ports_(ports), clock_(clock) {}

  // Reads and drops received bytes until none waits. Throws
  // MidiInterfaceTimeout after kPortWaitBound.
  void mpuDrainInput();
  // Waits until bit 6 is clear: the interface can take a byte. Throws
  // MidiInterfaceTimeout after kPortWaitBound.
  void mpuWaitForRoom();
  // Drain, write the command at once, drain.
  void mpuCommand(int command);
  // Each byte after a drain and after bit 6 has cleared; a drain at the end.
  // Throws MidiInterfaceTimeout when bit 6 stays set for kPortWaitBound, or
  // when the bytes have not all gone within longestSend().
  void mpuSendBytes(const Bytes& bytes);
  // As mpuSendBytes, but what comes in meanwhile is appended to `received`
  // (kMaxReplyLength bytes at most) instead of dropped, and nothing is
  // drained: answers to a first message may come while the next goes out.
  // Throws MidiInterfaceTimeout when bit 6 stays set, or the input does not
  // run dry, for kPortWaitBound.
  void mpuSendKeepingInput(const Bytes& bytes, Bytes& received);
  // The bytes received up to and including the first 0xF7, or what came
  // before the budget of waiting time was spent (or kMaxReplyLength, or
  // kLongestReply); real-time bytes are left out.
  Bytes mpuReceiveReply();
  // The next received byte, or nothing when none has come by `deadline`.
  // Sleeps through waitForInput meanwhile, which returns at once when a
  // byte waits; `expected` is how many bytes are awaited at most, as
  // waitForInput takes it.
  std::optional<std::uint8_t> mpuReadByte(Clock::TimePoint deadline, std::size_t expected = 1);

 private:
  std::uint8_t status() { return ports_.readPort(mpuStatusPort); }
  void drainInput(Clock::TimePoint giveUpAt);
  void waitForRoom(Clock::TimePoint giveUpAt);

  PortIo& ports_;
  Clock& clock_;
};

}  // namespace vorquill
