#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <string_view>

#include "common/clock.h"
#include "link/midi_stream.h"
#include "midi/midi_status.h"
#include "sim/k1_model.h"

namespace vorquill {

constexpr Clock::Duration kMidiByteTime = midi::kByteTime;
// How long the simulated K1 takes between the end of a dump and the start of
// its answer. No source gives the real K1's figure; a real answer comes well
// inside the sender's one-second budget.
constexpr Clock::Duration kK1AnswerDelay = std::chrono::milliseconds(10);

// A K1 at the far end of a MIDI cable: the K1 model behind the wire's timing.
// The bytes written go onto the wire one after another, each taking
// kMidiByteTime to reach the K1, and the stream can take more only when the
// last of them has left (there is no driver buffer in front of the wire);
// the answer starts kK1AnswerDelay after the byte that caused it and comes
// back at the same byte rate. All time comes from the clock. With `modelWire` false bytes take no time on
// the wire, but the answer still comes kK1AnswerDelay after the dump (an
// instant K1, for benchmarks).
class SimulatedK1 final : public MidiStream {
 public:
  SimulatedK1(Clock& clock, K1Settings settings = {}, bool modelWire = true)
      : clock_(clock), k1_(settings), byteTime_(modelWire ? kMidiByteTime : Clock::Duration::zero()) {}
  SimulatedK1(const SimulatedK1&) = delete;
  SimulatedK1& operator=(const SimulatedK1&) = delete;

  bool canWrite() override;
  void write(std::string_view bytes) override;
  bool hasInput() override;
  std::uint8_t read() override;
  bool failed() override { return false; }
  // Sleep on the clock until the next byte arrives or leaves.
  void waitForInput(Clock::Duration limit) override;
  void waitForOutput(Clock::Duration limit) override;

  // What the K1 has received so far (bytes still on the wire have not
  // arrived).
  const K1Model& k1();

 private:
  struct InFlight {
    Clock::TimePoint arrives;
    std::uint8_t byte;
  };

  void deliver(Clock::TimePoint now);
  void sleepUntil(Clock::TimePoint when, Clock::Duration limit);
  void answer(const Bytes& bytes, Clock::TimePoint from);

  Clock& clock_;
  K1Model k1_;
  Clock::Duration byteTime_;
  std::deque<InFlight> toK1_;
  std::deque<InFlight> fromK1_;
  Clock::TimePoint outWireFree_{};  // when the last byte sent has left
  Clock::TimePoint inWireFree_{};   // when the last answer byte has arrived
};

}  // namespace vorquill
