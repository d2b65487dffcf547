#include "k1/exchange.h"

#include <algorithm>

#include "midi/midi_framer.h"

namespace vorquill {
namespace {

// Sent in pieces of this many bytes, so a long dump can show its progress.
constexpr std::size_t kSendPiece = 64;
// The longest message kept: a single block.
constexpr std::size_t kLongestKept = sysex::kSingleBlockLength;
// Messages of up to this many bytes are remembered once heard: the answers.
constexpr std::size_t kShortMessage = sysex::kAnswerLength;
constexpr std::size_t kShortMessagesKept = 64;

// Whether the bytes of a message begun may still be a K1's: nothing yet
// after the F0, or Kawai's ID.
bool mayBeKawai(const Bytes& message) {
  return message.size() < 2 || static_cast<unsigned char>(message[1]) == sysex::kKawaiId;
}

}  // namespace

bool K1Link::open() {
  if (open_) return !failed_;
  open_ = true;
  try {
    mpu_.mpuCommand(mpuReset);
    mpu_.mpuCommand(mpuUartMode);
  } catch (const MidiInterfaceTimeout&) {
    failed_ = true;
  }
  return !failed_;
}

void K1Link::close() {
  if (!open_) return;
  open_ = false;
  if (!failed_) {
    try {
      mpu_.mpuCommand(mpuReset);
      return;
    } catch (const MidiInterfaceTimeout&) {
    }
  }
  // The drains around a command could run into their bound again.
  ports_.writePort(mpuCommandPort, mpuReset);
}

bool K1Link::send(const Bytes& bytes) { return sendInPieces(bytes, nullptr); }

bool K1Link::sendInPieces(const Bytes& bytes, const ByteCount& sent) {
  // Its drains drop what came before: so does this.
  kept_.clear();
  keptBy_.clear();
  keptRead_ = 0;
  if (!open_ || failed_) return false;
  const bool paced = pace_ > Clock::Duration::zero();
  const std::size_t piece = paced ? kPacedPiece : kSendPiece;
  try {
    for (std::size_t done = 0; done < bytes.size(); done += piece) {
      if (paced) waitOutPace();
      mpu_.mpuSendBytes(bytes.substr(done, piece));
      if (paced) handOnPiece();
      if (sent) sent(std::min(bytes.size(), done + piece));
    }
  } catch (const MidiInterfaceTimeout&) {
    failed_ = true;
  }
  return !failed_;
}

void K1Link::waitOutPace() {
  if (!lastPiece_) return;
  const auto due = *lastPiece_ + pace_;
  const auto now = clock_.now();
  if (now < due) clock_.sleepFor(due - now);
}

void K1Link::handOnPiece() {
  ports_.waitForOutput(Clock::Duration::zero());
  lastPiece_ = clock_.now();
}

bool K1Link::sendKeepingInput(const Bytes& message) {
  if (!open_ || failed_) return false;
  try {
    if (pace_ > Clock::Duration::zero()) waitOutPace();
    mpu_.mpuSendKeepingInput(message, kept_);
    if (pace_ > Clock::Duration::zero()) handOnPiece();
  } catch (const MidiInterfaceTimeout&) {
    failed_ = true;
  }
  keptBy_.resize(kept_.size(), clock_.now());
  return !failed_;
}

Answer K1Link::await(const Awaited& awaited, Clock::TimePoint startBy, Clock::TimePoint notBefore) {
  if (!open_ || failed_) return Answer{Reception::interfaceTimedOut, Bytes(), {}};
  return receive(startBy, notBefore, awaited, nullptr);
}

std::optional<std::uint8_t> K1Link::nextByte(Clock::TimePoint deadline, std::size_t expected,
                                             Clock::TimePoint& cameBy) {
  if (keptRead_ < kept_.size()) {
    cameBy = keptBy_[keptRead_];
    return static_cast<std::uint8_t>(kept_[keptRead_++]);
  }
  // Bounded before each byte too: a flood has one waiting at every read.
  if (clock_.now() >= deadline) return std::nullopt;
  const auto byte = mpu_.mpuReadByte(deadline, expected);
  cameBy = clock_.now();
  return byte;
}

Answer K1Link::exchange(const Bytes& message, const Awaited& awaited, Clock::Duration startBound, const ByteCount& sent,
                        const ByteCount& received) {
  const auto start = clock_.now();
  if (!sendInPieces(message, sent)) return Answer{Reception::interfaceTimedOut, Bytes(), {}};
  // A driver may take the bytes faster than they can leave.
  const auto left = std::max(clock_.now(), start + static_cast<long>(message.size()) * midi::kByteTime);
  Answer answer = receive(left + startBound, left, awaited, received);
  if (answer.reception == Reception::received) longestReaction_ = std::max(longestReaction_, answer.began - left);
  return answer;
}

std::vector<Answer> K1Link::listen(const Awaited& awaited, Clock::TimePoint until) {
  std::vector<Answer> answers;
  while (open_ && !failed_ && clock_.now() < until) {
    Answer answer = receive(until, {}, awaited, nullptr);
    if (answer.reception == Reception::received) {
      answers.push_back(std::move(answer));
    } else if (answer.reception != Reception::cutOff) {
      break;
    }
  }
  return answers;
}

bool K1Link::noteHeard(const Bytes& message) {
  if (message.size() > kShortMessage) return false;
  if (std::find(answersHeard_.begin(), answersHeard_.end(), message) != answersHeard_.end()) return true;
  // However many different ones come, what is not kept counts as heard.
  if (answersHeard_.size() >= kShortMessagesKept) return true;
  answersHeard_.push_back(message);
  return false;
}

Answer K1Link::receive(Clock::TimePoint startBy, Clock::TimePoint notBefore, const Awaited& awaited,
                       const ByteCount& received) {
  using namespace midi;
  const auto giveUpAt = startBy + kLongestAnswer;
  MidiFramer framer;
  Bytes message;
  bool inMessage = false;  // taking in a System Exclusive message
  bool decided = false;    // whether the message's header has been judged
  bool early = false;      // begun before what it would answer had crossed the wire
  bool ours = false;
  std::size_t announced = 0;    // the length our message's header gives
  Clock::TimePoint lastByte{};  // of the message; real-time bytes do not keep it going
  Clock::TimePoint began{};     // of the message
  for (;;) {
    const auto deadline = std::min(inMessage ? lastByte + kAnswerBound : startBy, giveUpAt);
    // The rest of a block is awaited as one: the link may take it in pieces.
    const std::size_t expected = ours && announced > message.size() ? announced - message.size() : 1;
    Clock::TimePoint cameBy{};
    const auto next = nextByte(deadline, expected, cameBy);
    if (!next) {
      if (ours) return unanswered(Reception::cutOff);
      // A K1 message that stopped before its header was whole began, at
      // least, to be the answer; another one that stopped is passed over,
      // and the wait for ours goes on, if in time.
      const bool begun = inMessage && !decided && !early && mayBeKawai(message);
      if (inMessage && !begun && clock_.now() < std::min(startBy, giveUpAt)) {
        inMessage = false;
        continue;
      }
      return unanswered(begun ? Reception::cutOff : Reception::noAnswer);
    }
    const std::uint8_t byte = *next;
    const FramedByte framed = framer.take(byte);
    if (framed.role == ByteRole::realTime) continue;  // left out of answers
    lastByte = clock_.now();
    if (framed.role == ByteRole::sysexStart) {
      if (ours) return unanswered(Reception::cutOff);
      message.assign(1, static_cast<char>(byte));
      inMessage = true;
      decided = false;
      early = cameBy < notBefore;
      began = cameBy;
      continue;
    }
    // Channel messages between the answers, and the rest of one passed over.
    if (!inMessage) continue;
    if (framed.cut == CutOff::sysex) {
      if (ours) return unanswered(Reception::cutOff);
      inMessage = false;
      continue;
    }
    if (message.size() < kLongestKept) {
      message += static_cast<char>(byte);
    } else if (ours) {
      return unanswered(Reception::cutOff);
    }
    if (!decided && (message.size() >= sysex::kHeaderLength || byte == kSysexEnd)) {
      decided = true;
      const sysex::Header header = sysex::identify(message);
      ours = !early && awaited(header);
      announced = header.length;
    }
    if (ours && received) received(message.size());
    if (framed.role == ByteRole::sysexEnd) {
      const bool heardBefore = noteHeard(message);
      if (ours) return Answer{Reception::received, message, sysex::identify(message), began, heardBefore};
      inMessage = false;
    }
  }
}

Answer K1Link::unanswered(Reception reception) {
  // The interface may be what failed: one whose input never runs dry
  // floods, one that has gone (unplugged) reads as no card and takes no
  // byte. A silent K1 costs two status reads here.
  try {
    mpu_.mpuDrainInput();
    mpu_.mpuWaitForRoom();
  } catch (const MidiInterfaceTimeout&) {
    failed_ = true;
    reception = Reception::interfaceTimedOut;
  }
  return Answer{reception, Bytes(), {}};
}

}  // namespace vorquill
