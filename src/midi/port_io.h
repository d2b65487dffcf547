#pragma once

#include <cstddef>
#include <cstdint>

#include "common/clock.h"

namespace vorquill {

// The MPU-401's two I/O ports.
constexpr std::uint16_t mpuDataPort = 0x330;     // read: a received byte; write: a byte to send
constexpr std::uint16_t mpuStatusPort = 0x331;   // read: status
constexpr std::uint16_t mpuCommandPort = 0x331;  // write: a command

// Status bits; the others mean nothing.
constexpr std::uint8_t mpuInputEmpty = 0x80;  // clear: a received byte waits at the data port
constexpr std::uint8_t mpuOutputBusy = 0x40;  // set: the interface cannot take a byte now

// Byte-wide port input and output, as a PC's in and out instructions.
class PortIo {
 public:
  virtual ~PortIo() = default;
  virtual std::uint8_t readPort(std::uint16_t port) = 0;
  virtual void writePort(std::uint16_t port, std::uint8_t value) = 0;

  // Block until the status may have changed (a byte to read; room for a
  // byte to send) or `limit` has passed, and may return sooner. The polling
  // loops call them between status reads, so a link that can sleep in the
  // kernel does; real ports and test doubles return at once and the loops
  // spin, as on the PC.
  //
  // `expected` is how many bytes the caller awaits at most: the rest of a
  // message whose header announced its length, 1 when nothing is known. A
  // link whose device keeps what it receives may then sleep on, within
  // `limit`, until about that many can have come at the wire's rate, so
  // that they are read in one piece; real ports, whose card holds a byte or
  // two, must not.
  virtual void waitForInput(Clock::Duration /*limit*/, std::size_t /*expected*/) {}
  virtual void waitForOutput(Clock::Duration /*limit*/) {}

  // Called before each send: a link whose device has gone opens it again if
  // it is back (a USB interface plugged in again); others do nothing.
  virtual void reopenIfGone() {}
};

}  // namespace vorquill
