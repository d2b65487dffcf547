#include "midi/mpu401.h"

#include <algorithm>

#include "midi/midi_status.h"

namespace vorquill {

void Mpu401::mpuDrainInput() { drainInput(clock_.now() + kPortWaitBound); }

void Mpu401::drainInput(Clock::TimePoint giveUpAt) {
  while (!(status() & mpuInputEmpty)) {
    if (clock_.now() >= giveUpAt) throw MidiInterfaceTimeout("the MIDI input does not run dry");
    ports_.readPort(mpuDataPort);
  }
}

void Mpu401::mpuWaitForRoom() { waitForRoom(clock_.now() + kPortWaitBound); }

void Mpu401::waitForRoom(Clock::TimePoint giveUpAt) {
  while (status() & mpuOutputBusy) {
    const auto now = clock_.now();
    if (now >= giveUpAt) throw MidiInterfaceTimeout("the MIDI interface takes no byte");
    ports_.waitForOutput(giveUpAt - now);
  }
}

void Mpu401::mpuCommand(int command) {
  mpuDrainInput();
  ports_.writePort(mpuCommandPort, static_cast<std::uint8_t>(command & 0xFF));
  mpuDrainInput();
}

void Mpu401::mpuSendBytes(const Bytes& bytes) {
  const std::size_t length = bytes.size();
  // Each wait has its bound, and the message one more: an interface that
  // takes every byte just in time is given up on all the same.
  const auto giveUpAt = clock_.now() + longestSend(length);
  for (std::size_t i = 0; i < length; ++i) {
    drainInput(std::min(clock_.now() + kPortWaitBound, giveUpAt));
    waitForRoom(std::min(clock_.now() + kPortWaitBound, giveUpAt));
    ports_.writePort(mpuDataPort, static_cast<std::uint8_t>(bytes[i]));
  }
  mpuDrainInput();
}

void Mpu401::mpuSendKeepingInput(const Bytes& bytes, Bytes& received) {
  for (const char byte : bytes) {
    const auto start = clock_.now();
    for (;;) {
      const std::uint8_t now = status();
      const auto waited = clock_.now() - start;
      if (!(now & mpuInputEmpty)) {
        if (waited >= kPortWaitBound) throw MidiInterfaceTimeout("the MIDI input does not run dry");
        const std::uint8_t in = ports_.readPort(mpuDataPort);
        if (received.size() < kMaxReplyLength) received += static_cast<char>(in);
        continue;
      }
      if (!(now & mpuOutputBusy)) break;
      if (waited >= kPortWaitBound) throw MidiInterfaceTimeout("the MIDI interface takes no byte");
      ports_.waitForOutput(kPortWaitBound - waited);
    }
    ports_.writePort(mpuDataPort, static_cast<std::uint8_t>(byte));
  }
}

Bytes Mpu401::mpuReceiveReply() {
  Bytes replyText;
  int lastByte = 0;
  Clock::Duration spent{};  // the budget clock: counts only while waiting
  std::optional<Clock::TimePoint> began;
  while (lastByte != midi::kSysexEnd) {
    if (replyText.size() >= kMaxReplyLength) return replyText;
    const auto start = clock_.now();
    if (!began) began = start;
    for (;;) {
      const auto now = clock_.now();
      const auto left = kReplyBudget - spent - (now - start);
      if (left <= Clock::Duration::zero()) return replyText;
      // The time between the waits is not spent of the budget; a far end
      // that always has a byte, each slow to read, meets this bound.
      const auto overall = *began + kLongestReply - now;
      if (overall <= Clock::Duration::zero()) return replyText;
      if (!(status() & mpuInputEmpty)) break;
      // Woken a little before the budget ends, so that its end is kept to a poll.
      if (left > kWakeMargin) ports_.waitForInput(std::min(left - kWakeMargin, overall), 1);
    }
    const auto waited = clock_.now() - start;
    if (spent + waited >= kReplyBudget) return replyText;  // a byte waits, but the budget is gone
    spent += waited;
    const std::uint8_t byte = ports_.readPort(mpuDataPort);
    if (midi::leftOutOfAnswers(byte)) continue;
    lastByte = byte;
    replyText += static_cast<char>(lastByte);
  }
  return replyText;
}

std::optional<std::uint8_t> Mpu401::mpuReadByte(Clock::TimePoint deadline, std::size_t expected) {
  // The wait comes first: it returns at once when a byte is there, and
  // otherwise saves a status read that would find none.
  for (;;) {
    const auto now = clock_.now();
    if (now < deadline) ports_.waitForInput(deadline - now, expected);
    if (!(status() & mpuInputEmpty)) return ports_.readPort(mpuDataPort);
    if (clock_.now() >= deadline) return std::nullopt;
  }
}

}  // namespace vorquill
