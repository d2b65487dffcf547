#pragma once

// clang-format off
#include <windows.h>
#include <mmsystem.h>
// clang-format on

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "host/windows/midi/winmm_messages.h"
#include "host/windows/midi/winmm_ports.h"
#include "link/midi_stream.h"

namespace vorquill {

// A MIDI IN and OUT port pair of WinMM as a byte stream. Output goes a
// piece at a time (see WinMmOutput): short messages with midiOutShortMsg,
// System Exclusive with midiOutLongMsg from one prepared header, the next
// piece only once the driver has given that back. Input comes into several
// buffers kept queued with midiInAddBuffer; short messages are unpacked
// into bytes, and both reach one byte queue in the order they arrived.
// WinMM's callbacks only queue and set the event the waits sleep on; the
// buffers go back into the driver's queue from the program's own calls, as
// WinMM allows no midiIn call inside a callback.
//
// A piece the driver has not given back within its wire time and the bound
// of a wait means the interface has gone, even from a driver that keeps
// what was queued and fails nothing: the stream has failed then, and its
// close resets the port first, so that the driver lets go of the buffers
// and the port can be opened again.
class WinMmStream final : public MidiStream {
 public:
  static constexpr std::size_t kInBuffers = 16;
  static constexpr DWORD kInBufferSize = 1024;

  // Opens the ports of `ports` (WinMM's numbers, their names for messages)
  // and starts input. Throws MidiLinkError naming the cause.
  explicit WinMmStream(const WinMmPortPair& ports);
  ~WinMmStream() override;
  WinMmStream(const WinMmStream&) = delete;
  WinMmStream& operator=(const WinMmStream&) = delete;

  // The interface's name ("" for two ports given apart), and the ports'.
  const std::string& name() const { return ports_.name; }
  const std::string& inName() const { return ports_.inName; }
  const std::string& outName() const { return ports_.outName; }

  bool canWrite() override;
  void write(std::string_view bytes) override;
  bool hasInput() override;
  std::uint8_t read() override;
  std::size_t inputWaiting() override;
  bool failed() override;
  // Sleep on the callbacks' event, with 1 ms timer resolution, until it is
  // set or the limit has passed.
  void waitForInput(Clock::Duration limit) override;
  void waitForOutput(Clock::Duration limit) override;

 private:
  struct InBuffer {
    MIDIHDR header{};
    char data[kInBufferSize];
  };
  struct OutBuffer {
    MIDIHDR header{};
    Bytes data;
  };

  static void CALLBACK inCallback(HMIDIIN in, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR param2);
  static void CALLBACK outCallback(HMIDIOUT out, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR param2);

  void receive();
  void flush();
  void fail();
  void wait(Clock::Duration limit);
  void close();
  void closeOutput();

  WinMmPortPair ports_;
  HANDLE event_ = nullptr;
  HMIDIOUT out_ = nullptr;
  HMIDIIN in_ = nullptr;
  std::vector<std::unique_ptr<InBuffer>> inBuffers_;

  // Shared with the callbacks.
  std::mutex mutex_;
  std::deque<std::uint8_t> arrived_;
  std::vector<MIDIHDR*> returned_;  // in buffers back from the driver
  std::atomic<bool> gone_{false};   // WinMM closed a port behind the program's back
  std::atomic<bool> outDone_{false};
  std::atomic<bool> closing_{false};

  std::deque<std::uint8_t> input_;
  WinMmOutput framing_;
  std::deque<WinMmPiece> output_;  // pieces not yet handed to the driver
  std::size_t outputBytes_ = 0;
  std::unique_ptr<OutBuffer> outBuffer_;  // with the driver while outBusy_
  bool outBusy_ = false;
  std::chrono::steady_clock::time_point outDueBy_{};  // it is back by then, or the interface has gone
  bool failed_ = false;
};

// The message for a port that did not open, by the WinMM result; `name` is
// the interface's or the port's.
std::string winMmOpenFailure(const std::string& name, const char* direction, MMRESULT result);

}  // namespace vorquill
