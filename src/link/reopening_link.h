#pragma once

#include <functional>
#include <memory>

#include "common/clock.h"
#include "link/midi_stream.h"
#include "link/mpu401_emulation.h"
#include "midi/port_io.h"

namespace vorquill {

// An MPU-401 emulation in front of a device that can go away (a USB
// interface unplugged) and come back at the same place. Once its stream has
// failed, the next send opens the device again through `reopen`; until
// that succeeds every port reads as no card at all, and the waits sleep out
// their limits on the clock.
class ReopeningLink final : public PortIo {
 public:
  // Opens the same device once more; nothing while it is not back, and
  // nothing ever for one that cannot come back or a place that now holds
  // another device.
  using Reopen = std::function<std::unique_ptr<MidiStream>()>;

  ReopeningLink(std::unique_ptr<MidiStream> stream, Reopen reopen, Clock& clock);
  ReopeningLink(const ReopeningLink&) = delete;
  ReopeningLink& operator=(const ReopeningLink&) = delete;

  std::uint8_t readPort(std::uint16_t port) override { return mpu_->readPort(port); }
  void writePort(std::uint16_t port, std::uint8_t value) override { mpu_->writePort(port, value); }
  void waitForInput(Clock::Duration limit, std::size_t expected) override { mpu_->waitForInput(limit, expected); }
  void waitForOutput(Clock::Duration limit) override { mpu_->waitForOutput(limit); }
  void reopenIfGone() override;

  MidiStream& stream() { return mpu_->stream(); }

 private:
  Reopen reopen_;
  Clock& clock_;
  std::unique_ptr<Mpu401Emulation> mpu_;
};

}  // namespace vorquill
