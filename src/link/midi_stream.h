#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/clock.h"

namespace vorquill {

// One MIDI connection as a byte stream: MIDI OUT to the far end, MIDI IN
// from it. Only the two waits block.
class MidiStream {
 public:
  virtual ~MidiStream() = default;

  // Whether the stream holds no bytes back: bytes written now go out
  // without waiting behind earlier ones.
  virtual bool canWrite() = 0;
  // Hands bytes on to the far end, in one piece where the device takes
  // them so. What it cannot take yet is kept and goes out before any bytes
  // written later; nothing is lost while canWrite() is false.
  virtual void write(std::string_view bytes) = 0;
  // Whether a received byte waits to be read.
  virtual bool hasInput() = 0;
  // The next received byte; 0xFF when none waits.
  virtual std::uint8_t read() = 0;
  // How many received bytes wait to be read now: a device that hands input
  // over in buffers (WinMM) may have many at once.
  virtual std::size_t inputWaiting() { return hasInput() ? 1 : 0; }
  // The stream has gone for good (read or write error, hang-up, unplugged).
  virtual bool failed() = 0;

  // Block until a byte may wait to be read, or bytes held back may go out,
  // or `limit` has passed; they may return sooner, but a stream that has
  // failed sleeps out the limit, as nothing can end its wait.
  virtual void waitForInput(Clock::Duration /*limit*/) {}
  virtual void waitForOutput(Clock::Duration /*limit*/) {}
};

}  // namespace vorquill
