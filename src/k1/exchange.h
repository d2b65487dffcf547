#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "common/bytes.h"
#include "common/clock.h"
#include "k1/sysex.h"
#include "midi/mpu401.h"
#include "midi/port_io.h"

namespace vorquill {

// An answer that has not begun this long after the message that asks for it
// has left, or that stops arriving for this long, is no answer.
constexpr Clock::Duration kAnswerBound = std::chrono::seconds(1);
// A paced message goes out in pieces of at most this many bytes: the
// pieces a published K1 editor sends to interfaces that lose bytes of long
// messages.
constexpr std::size_t kPacedPiece = 16;

// However the far end dribbles, a wait for one answer ends this long after
// it should have begun: twice a block's wire time, and the bound once more.
constexpr Clock::Duration kLongestAnswer =
    2 * static_cast<long>(sysex::kSingleBlockLength) * midi::kByteTime + kAnswerBound;

enum class Reception {
  received,           // the awaited message, whole from 0xF0 to 0xF7
  noAnswer,           // nothing awaited began in time
  cutOff,             // it began, then stopped: silence, another message, or too long
  interfaceTimedOut,  // the interface took no byte, or its input never ran dry
};

struct Answer {
  Reception reception = Reception::noAnswer;
  Bytes message;  // when received: real-time bytes are left out
  sysex::Header header;
  Clock::TimePoint began{};  // when received: when its first byte had come, at the latest
  // When received: the same bytes had come on this link before, so this
  // may be that message heard again (known of short messages, answers).
  bool heardBefore = false;
};

// Which received messages a wait is for; all others are passed over.
using Awaited = std::function<bool(const sysex::Header&)>;
// Bytes of a message so far, as they go out or come in.
using ByteCount = std::function<void(std::size_t bytes)>;

// A conversation with a K1 through an MPU-401 in UART mode: a message out,
// then the answer it asks for. Every wait is bounded and sleeps through
// PortIo's waits. The interface is reset when the link closes.
class K1Link {
 public:
  K1Link(PortIo& ports, Clock& clock) : ports_(ports), clock_(clock), mpu_(ports, clock) {}
  ~K1Link() { close(); }
  K1Link(const K1Link&) = delete;
  K1Link& operator=(const K1Link&) = delete;

  // Reset and UART mode; false when the interface does not respond.
  bool open();
  // A reset, which takes the interface out of UART mode, as it was before
  // open(). Closing twice does nothing.
  void close();

  // Sends `message`, then waits for the first message that `awaited` takes.
  // It must begin within `startBound` after `message` has left the wire
  // (bytes a driver buffers leave at the wire's rate all the same), and keep
  // coming with no gap of kAnswerBound. A message that began before
  // `message` can have crossed the wire (its length at the wire's rate from
  // the start of the send, and no sooner than the send returned) answers
  // something else, such as a merger repeating the answer before: it is
  // passed over.
  Answer exchange(const Bytes& message, const Awaited& awaited, Clock::Duration startBound = kAnswerBound,
                  const ByteCount& sent = nullptr, const ByteCount& received = nullptr);
  // Sends bytes that get no answer; false when the interface did not take
  // them.
  bool send(const Bytes& bytes);

  // Questions to many at once: the message goes out, but what comes in
  // meanwhile is kept for await() instead of drained, as answers to the
  // first may come while the last are still going out. False when the
  // interface did not take it.
  bool sendKeepingInput(const Bytes& message);
  // The first message that `awaited` takes, from what came in since the
  // first sendKeepingInput() on and then from the interface: it must begin
  // by `startBy`, no sooner than `notBefore` (a message begun before is
  // passed over), and keep coming with no gap of kAnswerBound.
  Answer await(const Awaited& awaited, Clock::TimePoint startBy, Clock::TimePoint notBefore = {});
  // Sends nothing: takes every message that `awaited` takes and that begins
  // by `until`, each to its end, in the order they came. What is still
  // coming after a message broke off is passed over.
  std::vector<Answer> listen(const Awaited& awaited, Clock::TimePoint until);

  // The longest a far end has taken on this link from the moment a message
  // can have crossed the wire to the first byte of the answer that an
  // exchange took for it.
  Clock::Duration longestReaction() const { return longestReaction_; }

  Clock& clock() { return clock_; }

  // From now on each message goes out in pieces of at most kPacedPiece
  // bytes, handed to the interface at least `pace` apart, and at least
  // `pace` after the last piece of the message before; zero (the start)
  // sends them whole, at the wire's rate.
  void setPace(Clock::Duration pace) { pace_ = pace; }
  Clock::Duration pace() const { return pace_; }

 private:
  // Sleeps until `pace_` after the last piece handed on.
  void waitOutPace();
  // The piece just sent goes to the interface now, not with the rest.
  void handOnPiece();
  bool sendInPieces(const Bytes& bytes, const ByteCount& sent);
  Answer receive(Clock::TimePoint startBy, Clock::TimePoint notBefore, const Awaited& awaited,
                 const ByteCount& received);
  // No answer, or one that broke off; or the interface's fault, when it
  // floods its input or has gone.
  Answer unanswered(Reception reception);
  // Keeps a short message that has come whole; true when the same had come
  // before (or too many others to keep them all), false for a long one.
  bool noteHeard(const Bytes& message);
  // A byte kept by sendKeepingInput(), else the interface's next by
  // `deadline`; `cameBy` gets when it had come at the latest.
  std::optional<std::uint8_t> nextByte(Clock::TimePoint deadline, std::size_t expected, Clock::TimePoint& cameBy);

  PortIo& ports_;
  Clock& clock_;
  Mpu401 mpu_;
  bool open_ = false;
  bool failed_ = false;                   // the interface stopped responding
  Bytes kept_;                            // what came in while sendKeepingInput() sent
  std::vector<Clock::TimePoint> keptBy_;  // when each of those had come at the latest
  std::size_t keptRead_ = 0;
  Clock::Duration pace_{};
  std::optional<Clock::TimePoint> lastPiece_;  // when the last paced piece was handed on
  // Every short message that has come whole, taken or passed over, each
  // once: answers, which a merger may send again.
  std::vector<Bytes> answersHeard_;
  Clock::Duration longestReaction_{};
};

}  // namespace vorquill
