#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/bytes.h"
#include "link/midi_stream.h"
#include "midi/midi_framer.h"
#include "midi/port_io.h"

namespace vorquill {

// An MPU-401 at the two ports in front of a MIDI stream, as Roland documents
// it for UART mode:
// - status bit 7 is clear while a received byte or an acknowledge waits at
//   the data port, bit 6 clear while the stream can take a byte, bits 0-5
//   read as 1;
// - 0x3F enters UART mode and is acknowledged with 0xFE; in UART mode it is
//   ignored;
// - 0xFF resets: it clears unread input and is acknowledged from the normal
//   mode; leaving UART mode it is carried out without an acknowledge;
// - any other command is acknowledged in the normal mode (there is no
//   intelligent mode behind it) and ignored in UART mode;
// - an acknowledge is read ahead of unread input;
// - data bytes reach the stream only in UART mode.
// MIDI input that arrives outside UART mode is dropped, as a card that was
// not told to record drops it: a reply can only come from after the UART
// mode command. Once the stream has failed, every port reads 0xFF and
// writes do nothing, as with no card at all.
//
// The data port takes a byte at a time, but the stream gets a message at a
// time: the bytes are kept until they end a message, the buffer is full,
// a command comes or the protocol waits, and are then handed on in one
// write. Bit 6 is set while the stream holds back bytes handed on before
// (its driver has not taken them, or the wire is still busy with them), so
// a device that takes nothing stops the protocol at the next message as it
// did at the next byte; the buffer itself never holds a byte up. While a
// message is being taken in, the stream is not asked for input: what comes
// meanwhile is read and dropped by the drain after the message.
//
// A wait for many bytes (the rest of a block) sleeps until the first has
// come, and then on until the next kInputBatch of them are due at the
// wire's rate, so that a block is read in pieces instead of a wake-up and a
// read per byte; the end of a message is not overslept, and the waits keep
// their limits. What came at once (a driver's buffer) counts: only the
// bytes still to come are slept for.
class Mpu401Emulation final : public PortIo {
 public:
  // Bytes kept at most before they go to the stream: a single block dump
  // goes whole, and no driver is handed more than it is likely to take.
  static constexpr std::size_t kBufferSize = 4096;

  // While a long message comes in, a wait sleeps on until this many of its
  // bytes are due (20 ms of the wire), a small part of any driver's input
  // buffer.
  static constexpr std::size_t kInputBatch = 64;

  // `clock` is what the waits sleep on while a message comes in.
  Mpu401Emulation(std::unique_ptr<MidiStream> stream, Clock& clock) : stream_(std::move(stream)), clock_(clock) {}
  ~Mpu401Emulation() override;
  Mpu401Emulation(const Mpu401Emulation&) = delete;
  Mpu401Emulation& operator=(const Mpu401Emulation&) = delete;

  std::uint8_t readPort(std::uint16_t port) override;
  void writePort(std::uint16_t port, std::uint8_t value) override;
  void waitForInput(Clock::Duration limit, std::size_t expected) override;
  void waitForOutput(Clock::Duration limit) override;

  bool uartMode() const { return uart_; }
  MidiStream& stream() { return *stream_; }

 private:
  bool alive();
  void command(std::uint8_t value);
  void handOn();
  void dropInput();
  void acknowledge();

  std::unique_ptr<MidiStream> stream_;
  Clock& clock_;
  bool uart_ = false;
  int acknowledges_ = 0;  // 0xFE bytes waiting, ahead of any input
  bool dead_ = false;
  Bytes pending_;            // data bytes taken, not yet handed to the stream
  midi::MidiFramer framer_;  // where the messages in pending_ end
};

}  // namespace vorquill
