#pragma once

// clang-format off
#include <windows.h>
#include <mmsystem.h>
#include <mmddk.h>
#include <mmreg.h>
// clang-format on

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "common/clock.h"
#include "k1_driver/driver_settings.h"
#include "k1_driver/k1_driver.h"
#include "midi/midi_framer.h"
#include "sim/simulated_k1.h"

namespace vorquill::k1driver {

// A USB MIDI interface with one in and one out port, and a K1 on its cable:
// what the computer writes crosses the wire to the K1 at the MIDI byte rate
// (SimulatedK1 times it), the K1's answer comes back the same way after its
// answer delay, and the in port hands it to the program as a Windows driver
// does: short messages one by one (MIM_DATA), System Exclusive in the
// program's queued buffers (MIM_LONGDATA), each buffer when it is full or at
// F7. One thread of the driver moves time on: it sleeps until the next byte
// is due and makes the callbacks of the data, never holding the lock while it
// does. Only opening, closing, stopping and resetting call back from the
// program's own call, as Windows drivers do.
class K1Interface {
 public:
  // The program at the other end of an open port, as MIDIOPENDESC gave it.
  struct Client {
    bool open = false;
    HMIDI handle = nullptr;
    DWORD_PTR callback = 0;
    DWORD_PTR instance = 0;
    DWORD callbackFlags = 0;
    unsigned plugging = 0;  // which plugging-in of the interface it opened
  };
  struct Callback {
    Client client;
    UINT message;
    DWORD_PTR param1;
    DWORD_PTR param2;
  };

  static K1Interface& instance();

  // modMessage and midMessage: the calls are made under the lock, the
  // callbacks they bring after it.
  DWORD outMessage(UINT message, DWORD_PTR user, DWORD_PTR param1, DWORD_PTR param2);
  DWORD inMessage(UINT message, DWORD_PTR user, DWORD_PTR param1, DWORD_PTR param2);

 private:
  struct OutBuffer {
    MIDIHDR* header;
    Clock::TimePoint done;  // its last byte has left the wire
  };

  // Time for the K1 behind the wire; the driver's thread sleeps in it, and
  // any byte from the program cuts the sleep short.
  class WireClock final : public Clock {
   public:
    TimePoint now() override;
    void sleepFor(Duration duration) override;
    std::unique_lock<std::mutex>* sleeper = nullptr;  // the thread's lock, while it sleeps
    std::condition_variable wake;
  };

  K1Interface() = default;

  // Reads the settings (false when they cannot be read) and plugs in the
  // interface and K1 they name, unless those are in already.
  bool plugIn();
  // Back at the same place after it went (back-after), the same K1 behind it.
  void plugInAgain(Clock::TimePoint now);
  bool pluggedIn() const;
  bool usable(const Client& client);
  DWORD open(Client& client, const MIDIOPENDESC* description, DWORD flags, DWORD_PTR user);
  void waitForCallbacks(std::unique_lock<std::mutex>& lock);

  DWORD sendShort(DWORD message);
  DWORD sendLong(MIDIHDR* header, DWORD_PTR size);
  void write(const std::uint8_t* bytes, std::size_t count);
  void returnOutBuffers(bool all, Clock::TimePoint now, std::vector<Callback>& callbacks);

  // keeps-buffers: what was queued on the ports when the interface went,
  // with the program that queued it, until a reset gives it back.
  void keepBuffers();
  void returnKeptOut(std::vector<Callback>& callbacks);
  void returnKeptIn(Clock::TimePoint now, std::vector<Callback>& callbacks);

  DWORD addBuffer(MIDIHDR* header, DWORD_PTR size);
  void received(std::uint8_t byte, Clock::TimePoint now, std::vector<Callback>& callbacks);
  void sysexByte(std::uint8_t byte, Clock::TimePoint now, std::vector<Callback>& callbacks);
  void returnInBuffer(UINT message, Clock::TimePoint now, std::vector<Callback>& callbacks);
  DWORD_PTR timestamp(Clock::TimePoint now) const;

  // Brings the interface up to `now`: the K1's bytes that have arrived,
  // the buffers that have gone out, the unplugging when it is due.
  void step(Clock::TimePoint now, std::vector<Callback>& callbacks);
  void unplug(Clock::TimePoint now, std::vector<Callback>& callbacks);
  void run();

  std::mutex mutex_;
  WireClock clock_;
  DriverSettings settings_;
  std::unique_ptr<SimulatedK1> k1_;
  bool gone_ = false;  // unplugged, until the settings have it back
  unsigned plugging_ = 0;
  std::size_t bytesToK1_ = 0;
  std::size_t bytesFromK1_ = 0;
  bool cameBack_ = false;  // it went and came back: it stays now
  Clock::TimePoint backAt_ = Clock::TimePoint::max();
  Clock::TimePoint nextClock_ = Clock::TimePoint::max();
  Clock::TimePoint unplugAt_ = Clock::TimePoint::max();
  Clock::TimePoint outWireFree_{};  // when the last byte written has left

  Client out_;
  std::deque<OutBuffer> outBuffers_;
  midi::MidiFramer outFramer_;  // what the K1 has been sent
  std::vector<MIDIHDR*> keptOut_;
  std::vector<MIDIHDR*> keptIn_;
  // What the computer's line did after the last long message, and the gaps
  // after the K1's answers (kQuietAfterDump, kAnswerGaps).
  Clock::TimePoint lastLongEnd_{};
  std::optional<Clock::Duration> quietAfterDump_;
  bool awaitingQuiet_ = false;
  std::optional<Clock::TimePoint> answerEndedAt_;
  AnswerGaps answerGaps_;

  Client in_;
  bool started_ = false;
  Clock::TimePoint startedAt_{};
  std::deque<MIDIHDR*> inBuffers_;
  midi::MidiFramer inFramer_;  // what the K1 sends
  DWORD inMessage_ = 0;        // the short message begun, packed

  std::thread thread_;
  DWORD threadId_ = 0;
  bool calling_ = false;  // the thread is making callbacks, without the lock
  std::condition_variable callingDone_;
};

}  // namespace vorquill::k1driver
