/*
 * Drives an emulated MPU-401 through its command, status and data ports and checks what the
 * MidiStream behind it gets and what the ports read back. Port-level cases use a fake stream whose
 * input and failures the test sets by hand. Timed cases put a simulated K1 behind the emulation
 * and measure sends and block dumps against the wire. The emulation owns its stream, so the tests
 * keep a plain pointer or reference, taken before the move and good only while the emulation
 * lives. Emulation, stream and core code share one manual clock wherever time matters.
 */
#include "link/mpu401_emulation.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <vector>

#include "k1/exchange.h"
#include "k1/sysex.h"
#include "k1/transfer.h"
#include "midi/mpu401.h"
#include "sim/simulated_k1.h"
#include "support/library_fixture.h"
#include "support/manual_clock.h"

namespace vorquill {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using testing::byteString;

// A stream played by the test; every write is kept as the piece it was.
class FakeStream final : public MidiStream {
 public:
  // With takesNothing set, the first write still gets through: the answer stays yes until
  // something has been written, and from then on it is no.
  bool canWrite() override { return writable && !(takesNothing && !written.empty()); }
  // The piece is recorded whole even if the stream is broken or breaks partway, while written
  // holds only the bytes that got through. With failAfterBytes at 10, the tenth byte is still kept
  // and the eleventh is not; 0 means no failure by count.
  void write(std::string_view bytes) override {
    pieces.emplace_back(bytes);
    for (const char byte : bytes) {
      if (broken) break;
      written += byte;
      if (failAfterBytes > 0 && --failAfterBytes == 0) broken = true;
    }
  }
  bool hasInput() override {
    ++inputChecks;
    return !input.empty();
  }
  std::uint8_t read() override {
    // Popping an empty deque is undefined behaviour, so an empty stream gives 0xFF instead.
    if (input.empty()) return 0xFF;
    const std::uint8_t byte = input.front();
    input.pop_front();
    return byte;
  }
  std::size_t inputWaiting() override { return input.size(); }
  bool failed() override { return broken; }
  // What comes in while the stream is waited on: a driver's buffer at once.
  void waitForInput(Clock::Duration) override {
    // The bytes come in one wait only, as they are cleared after it. The limit is ignored and no
    // clock moves here, so any sleep a test measures was made outside this stream.
    arrive(arrivesInWait);
    arrivesInWait.clear();
  }

  void arrive(const Bytes& bytes) {
    for (const char byte : bytes) input.push_back(static_cast<std::uint8_t>(byte));
  }

  std::deque<std::uint8_t> input;
  Bytes arrivesInWait;
  std::vector<Bytes> pieces;
  Bytes written;
  int inputChecks = 0;
  bool writable = true;
  bool takesNothing = false;  // a driver that keeps every byte back
  bool broken = false;
  int failAfterBytes = 0;
};

// The emulation in front of a fake stream, with the port accesses a test needs.
struct Link {
  Link() {
    auto owned = std::make_unique<FakeStream>();
    stream = owned.get();
    mpu = std::make_unique<Mpu401Emulation>(std::move(owned), clock);
  }
  std::uint8_t status() { return mpu->readPort(mpuStatusPort); }
  void command(std::uint8_t value) { mpu->writePort(mpuCommandPort, value); }
  void data(const Bytes& bytes) {
    for (const char byte : bytes) mpu->writePort(mpuDataPort, static_cast<std::uint8_t>(byte));
  }
  // What the data port gives while status bit 7 says a byte waits.
  Bytes waiting() {
    Bytes bytes;
    // The status bit is set when nothing waits, hence the negation. The cap of 100 ends the loop
    // should the port keep reporting input.
    for (int i = 0; i < 100 && !(status() & mpuInputEmpty); ++i) bytes += static_cast<char>(mpu->readPort(mpuDataPort));
    return bytes;
  }

  // Declared before mpu, so the clock is built before the emulation that is given it and destroyed
  // after it.
  testing::ManualClock clock;
  FakeStream* stream;
  std::unique_ptr<Mpu401Emulation> mpu;
};

// Counts the writes and the waits for input a stream gets and notes when the
// first answer byte is read, in front of a simulated K1.
class CountingStream final : public MidiStream {
 public:
  CountingStream(std::unique_ptr<SimulatedK1> k1, Clock& clock) : k1_(std::move(k1)), clock_(clock) {}
  bool canWrite() override { return k1_->canWrite(); }
  void write(std::string_view bytes) override {
    pieces.emplace_back(bytes);
    // Noted before the K1 takes the bytes, so writtenAt[i] is when pieces[i] was handed over, not
    // when it reached the other end of the wire.
    writtenAt.push_back(clock_.now());
    k1_->write(bytes);
  }
  bool hasInput() override { return k1_->hasInput(); }
  std::uint8_t read() override {
    // A default time point stands for "nothing read yet", so later reads leave the first time
    // alone.
    if (firstReadAt == Clock::TimePoint{}) firstReadAt = clock_.now();
    return k1_->read();
  }
  bool failed() override { return false; }
  void waitForInput(Clock::Duration limit) override {
    ++inputWaits;
    k1_->waitForInput(limit);
  }
  void waitForOutput(Clock::Duration limit) override { k1_->waitForOutput(limit); }

  SimulatedK1& k1() { return *k1_; }

  int inputWaits = 0;
  std::vector<Bytes> pieces;
  std::vector<Clock::TimePoint> writtenAt;
  Clock::TimePoint firstReadAt{};

 private:
  std::unique_ptr<SimulatedK1> k1_;
  Clock& clock_;
};

TEST(Mpu401Emulation, Acknowledges) {
  struct Step {
    std::uint8_t command;
    Bytes arrivesAfter;  // MIDI input that comes in after the command
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    Bytes expected;  // what waits at the data port at the end
    bool uart;
  };
  const Case cases[] = {
      {"UART mode from normal", {{0x3F, ""}}, "\xFE", true},
      {"reset from normal", {{0xFF, ""}}, "\xFE", false},
      {"reset leaving UART mode: none", {{0x3F, ""}, {0xFF, ""}}, "", false},
      {"UART mode again: ignored", {{0x3F, ""}, {0x3F, ""}}, "\xFE", true},
      {"each command in normal mode", {{0xFF, ""}, {0x3F, ""}}, "\xFE\xFE", true},
      {"ahead of input", {{0x3F, "\xF0\x40"}}, "\xFE\xF0\x40", true},
      // Outside UART mode input is dropped.
      {"input before UART mode", {{0xFF, "\xF8\x12"}, {0x3F, ""}}, "\xFE\xFE", true},
      {"input after leaving UART mode", {{0x3F, ""}, {0xFF, "\x12"}}, "", false},
      {"reset clears unread input", {{0x3F, "\x12\x34"}, {0xFF, ""}, {0x3F, ""}}, "\xFE", true},
      {"another command in normal mode", {{0xAC, ""}}, "\xFE", false},
      {"another command in UART mode: ignored", {{0x3F, ""}, {0xAC, ""}}, "\xFE", true},
  };
  // In "reset clears unread input", the first 0x3F queues 0xFE and 0x12 0x34 come in. The 0xFF
  // drops all three and, since it leaves UART mode, adds no acknowledge, so the last 0x3F leaves a
  // single 0xFE.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Link link;
    for (const auto& step : c.steps) {
      link.command(step.command);
      // The input sits in the fake stream until the next port access. For input before UART mode
      // that access is the 0x3F itself, so the emulation must have dropped the old bytes by the
      // time the mode changes.
      link.stream->arrive(step.arrivesAfter);
    }
    EXPECT_EQ(link.waiting(), c.expected);
    EXPECT_EQ(link.mpu->uartMode(), c.uart);
  }
}

// Bit 7 set means no input and bit 6 set means no byte can be taken. So 0xBF is empty and ready,
// 0xFF empty and not ready, 0x7F input and not ready, 0x3F input and ready.
TEST(Mpu401Emulation, StatusBits) {
  Link link;
  EXPECT_EQ(link.status(), 0xBF);  // nothing waits, can take a byte; bits 0-5 read as 1
  link.stream->writable = false;
  EXPECT_EQ(link.status(), 0xFF);
  link.command(0x3F);
  EXPECT_EQ(link.status(), 0x7F);  // the acknowledge waits
  // Takes the acknowledge away, so that bit 7 in the last check can be clear only because of the
  // 0x90 from the stream.
  link.mpu->readPort(mpuDataPort);
  link.stream->writable = true;
  link.stream->arrive("\x90");
  EXPECT_EQ(link.status(), 0x3F);
}

// Distinct values show which bytes got through: 0x01 comes before UART mode and 0x03 after the
// reset that leaves it, and both are dropped, not kept for later.
TEST(Mpu401Emulation, DataReachesTheStreamOnlyInUartMode) {
  Link link;
  link.mpu->writePort(mpuDataPort, 0x01);
  link.command(0x3F);
  link.mpu->writePort(mpuDataPort, 0x02);
  link.mpu->writePort(mpuDataPort, 0xF7);
  link.command(0xFF);
  link.mpu->writePort(mpuDataPort, 0x03);
  EXPECT_EQ(link.stream->written, "\x02\xF7");
}

// Running status is cut by message length: after 0x90 two data bytes make a message, after 0xC1
// one does. A dump cut short is not sent when the new status byte comes; it goes out in one piece
// with the program change that follows. The s suffix keeps the zero bytes, at which a plain
// literal would end.
TEST(Mpu401Emulation, AMessageGoesToTheStreamInOnePieceWhenItEnds) {
  const Bytes dump = dumpMessage(testing::fixtureRecord("Strings"), 3, 1);
  const struct {
    const char* what;
    Bytes sent;  // to the data port, a byte at a time
    std::vector<Bytes> pieces;
  } cases[] = {
      {"a program change", "\xC0\x05"s, {"\xC0\x05"s}},
      {"a dump", dump, {dump}},
      {"running status: each message whole",
       "\x90\x40\x7F\x40\x00\xC1\x02\x03"s,
       {"\x90\x40\x7F"s, "\x40\x00"s, "\xC1\x02"s, "\x03"s}},
      {"real-time bytes inside a dump wait for its end", "\xF0\x40\xF8\x00\xF7"s, {"\xF0\x40\xF8\x00\xF7"s}},
      {"a real-time byte on its own", "\xFE"s, {"\xFE"s}},
      {"a real-time byte inside a channel message", "\xC0\xF8\x05"s, {"\xC0\xF8\x05"s}},
      {"a status byte ends a dump cut short", "\xF0\x40\x00\xC0\x05"s, {"\xF0\x40\x00\xC0\x05"s}},
      {"system common messages",
       "\xF3\x01\xF2\x01\x02\xF6\xF1\x00"s,
       {"\xF3\x01"s, "\xF2\x01\x02"s, "\xF6"s, "\xF1\x00"s}},
      {"no running status after them: stray bytes go at once", "\xF6\x01\x02"s, {"\xF6"s, "\x01"s, "\x02"s}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Link link;
    link.command(0x3F);
    link.data(c.sent);
    EXPECT_EQ(link.stream->pieces, c.pieces);
  }
}

TEST(Mpu401Emulation, WhatIsLeftGoesOnAtACommandAWaitOrAFullBuffer) {
  Link command;
  command.command(0x3F);
  command.data("\xF0\x40\x00"s);
  EXPECT_TRUE(command.stream->pieces.empty());
  command.command(0xFF);  // the bytes sent in UART mode go before it
  EXPECT_EQ(command.stream->pieces, std::vector<Bytes>{"\xF0\x40\x00"s});

  for (const bool input : {true, false}) {
    Link wait;
    wait.command(0x3F);
    wait.data("\xF0\x40"s);
    if (input) {
      wait.mpu->waitForInput(1ms, 1);  // an answer can only come to what has gone out
    } else {
      wait.mpu->waitForOutput(1ms);
    }
    EXPECT_EQ(wait.stream->pieces, std::vector<Bytes>{"\xF0\x40"s}) << input;
  }

  Link full;
  full.command(0x3F);
  // Two buffers' worth of data plus the start and end bytes make 2 * kBufferSize + 2 bytes, so two
  // full pieces go out and a last one of 2 bytes.
  const Bytes huge = "\xF0"s + Bytes(2 * Mpu401Emulation::kBufferSize, '\x01') + "\xF7"s;
  full.data(huge);
  ASSERT_EQ(full.stream->pieces.size(), 3u);
  EXPECT_EQ(full.stream->pieces[0].size(), Mpu401Emulation::kBufferSize);
  EXPECT_EQ(full.stream->written, huge);
}

TEST(Mpu401Emulation, InputThatComesWhileAMessageIsTakenInIsDrainedAfterIt) {
  Link link;
  testing::ManualClock& clock = link.clock;
  Mpu401 core(*link.mpu, clock);
  core.mpuCommand(mpuReset);
  core.mpuCommand(mpuUartMode);
  const Bytes dump = dumpMessage(testing::fixtureRecord("Strings"), 3, 1);
  core.mpuSendBytes(dump.substr(0, 40));
  // Counted from the middle of the dump, so that the limit of 10 below covers only the second part
  // and the drain after it, not the set-up.
  const int checks = link.stream->inputChecks;
  link.stream->arrive("\xFE\x12");  // active sensing and a stray byte
  core.mpuSendBytes(dump.substr(40));
  EXPECT_TRUE(link.stream->input.empty()) << "read and dropped by the drain after the dump";
  EXPECT_EQ(link.stream->pieces, std::vector<Bytes>{dump});
  EXPECT_LT(link.stream->inputChecks - checks, 10) << "not asked at every byte of the dump";
  // Comes in after the drain, so it must be read whole. Had 0xFE and 0x12 been left in the stream,
  // they would stand ahead of this answer.
  link.stream->arrive(sysex::writeAnswer(sysex::kWriteComplete, 1));
  EXPECT_EQ(core.mpuReceiveReply(), sysex::writeAnswer(sysex::kWriteComplete, 1));
}

TEST(Mpu401Emulation, ASendIsThreeWritesAndTheAnswerComesAfterTheDumpHasCrossedTheWire) {
  testing::ManualClock clock;
  clock.setStepPerReading(1us);  // polling takes time
  auto owned = std::make_unique<CountingStream>(std::make_unique<SimulatedK1>(clock), clock);
  CountingStream& stream = *owned;
  Mpu401Emulation mpu(std::move(owned), clock);
  const Bytes record = testing::fixtureRecord("Strings");
  const SendOutcome outcome = sendSingle(mpu, clock, record, Destination{1, 5});
  EXPECT_FALSE(outcome.interfaceTimedOut);
  EXPECT_EQ(outcome.replyCode, sysex::kWriteComplete);
  // The bytes of the program changes count from 0 for the channel, so channel 1 gives 0xC0. Slot 6
  // is selected before the dump to slot 5, and slot 5 after it.
  const std::vector<Bytes> messages = {byteString({0xC0, 6}), dumpMessage(record, 5, 1), byteString({0xC0, 5})};
  EXPECT_EQ(stream.pieces, messages);
  EXPECT_LE(stream.pieces.size(), 8u);
  EXPECT_EQ(stream.k1().k1().single(5), record);
  // The dump went out whole once the program change had left the wire, and
  // its answer began the K1's delay after the dump's last byte arrived.
  ASSERT_EQ(stream.writtenAt.size(), 3u);
  EXPECT_GE(stream.writtenAt[1] - stream.writtenAt[0], 2 * kMidiByteTime);
  const auto dumpArrived = stream.writtenAt[1] + static_cast<long>(messages[1].size()) * kMidiByteTime;
  // The extra byte time is the first answer byte's own way across the wire. The lower bound
  // catches an answer read too early, the upper one a wait that oversleeps.
  EXPECT_GE(stream.firstReadAt, dumpArrived + kK1AnswerDelay + kMidiByteTime);
  EXPECT_LT(stream.firstReadAt, dumpArrived + kK1AnswerDelay + kMidiByteTime + 1ms);
}

TEST(Mpu401Emulation, ADeviceThatTakesNothingStopsTheSendWithinTheBound) {
  Link link;
  link.stream->takesNothing = true;
  testing::ManualClock& clock = link.clock;
  // Each reading moves the clock on, so a loop that polls it reaches its bound without real time
  // passing.
  clock.setStepPerReading(1ms);
  const auto start = clock.current();
  const SendOutcome outcome = sendSingle(*link.mpu, clock, testing::fixtureRecord("Strings"), Destination{1, 5});
  EXPECT_TRUE(outcome.interfaceTimedOut);
  EXPECT_EQ(link.stream->pieces, std::vector<Bytes>{byteString({0xC0, 6})}) << "held back; nothing more was sent";
  EXPECT_GE(clock.current() - start, kPortWaitBound);
  // The bound may be spent once only: a second full wait, for another byte or message, would break
  // this limit.
  EXPECT_LT(clock.current() - start, kPortWaitBound + 50ms);
}

TEST(Mpu401Emulation, ABlockComesInPiecesAndItsEndIsNotOverslept) {
  testing::ManualClock clock;
  auto owned = std::make_unique<CountingStream>(std::make_unique<SimulatedK1>(clock), clock);
  CountingStream& stream = *owned;
  Mpu401Emulation mpu(std::move(owned), clock);
  K1Link link(mpu, clock);
  ASSERT_TRUE(link.open());
  // Taken after open, so that the time spent opening the link stays out of the reckoning.
  const auto asked = clock.current();
  const Bytes request = sysex::blockDumpRequest(sysex::kInternal, sysex::kSinglesFirstBank, 1);
  const Answer answer =
      link.exchange(request, [](const sysex::Header& header) { return header.kind == sysex::Kind::singleBlockDump; });
  ASSERT_EQ(answer.reception, Reception::received);
  ASSERT_EQ(answer.message.size(), sysex::kSingleBlockLength);
  // On average a wait must bring more than about half a batch. Waits made during open count too,
  // since the counter is not set back.
  EXPECT_LT(stream.inputWaits, static_cast<int>(sysex::kSingleBlockLength / (Mpu401Emulation::kInputBatch / 2)))
      << "not a wake-up a byte";
  // Its last byte came after the request, the K1's delay and the block on the wire.
  const auto lastArrived =
      asked + static_cast<long>(request.size() + sysex::kSingleBlockLength) * kMidiByteTime + kK1AnswerDelay;
  EXPECT_GE(clock.current(), lastArrived);
  // Less than one byte time of slack: the last sleep has to be sized to what is left of the block,
  // not to a full batch.
  EXPECT_LT(clock.current(), lastArrived + kMidiByteTime);
}

// The expected sleep is the smaller of expected and kInputBatch, less the bytes that came in the
// stream's wait, in byte times and capped by the limit. A wait that brings nothing counts as one
// byte: three expected give 2 byte times, while ten arrived out of 1000 give kInputBatch - 10.
TEST(Mpu401Emulation, AWaitForManyBytesSleepsOnlyWithinItsLimit) {
  const auto batch = [](std::size_t bytes) { return static_cast<long>(bytes) * kMidiByteTime; };
  const struct {
    const char* what;
    std::size_t expected;
    bool byteWaits;
    std::size_t arriving;  // bytes that come at once during the stream's wait
    Clock::Duration limit;
    Clock::Duration slept;
  } cases[] = {
      {"one byte: no more than the stream's own wait", 1, false, 0, 5ms, {}},
      {"a block: until the next bytes are due, within the limit", 1000, false, 0, 5ms, 5ms},
      {"a block: until the next bytes are due", 1000, false, 0, 50ms, batch(Mpu401Emulation::kInputBatch - 1)},
      {"three: until the last of them is due", 3, false, 0, 5ms, batch(2)},
      {"a byte there already is read first", 1000, true, 0, 5ms, {}},
      {"a driver's buffer at once: nothing more to sleep for", 1000, false, 700, 50ms, {}},
      {"the end of a message at once: no more", 6, false, 6, 50ms, {}},
      {"ten at once: until the rest of the batch is due", 1000, false, 10, 50ms,
       batch(Mpu401Emulation::kInputBatch - 10)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Link link;
    link.command(0x3F);
    // Left unread, it would count as a byte already there, and no case would sleep.
    link.mpu->readPort(mpuDataPort);  // the acknowledge
    if (c.byteWaits) link.stream->arrive("\x12");
    link.stream->arrivesInWait = Bytes(c.arriving, '\x12');
    link.mpu->waitForInput(c.limit, c.expected);
    EXPECT_EQ(link.clock.slept(), c.slept);
  }
}

TEST(Mpu401Emulation, ADeadStreamReadsAsNoCardFromThenOn) {
  Link link;
  link.command(0x3F);
  link.stream->arrive("\xF0");
  link.stream->broken = true;
  // The port has to be used while the stream is broken: the emulation learns of the failure here
  // and must remember it once the flag is cleared below.
  EXPECT_EQ(link.status(), 0xFF);
  EXPECT_EQ(link.mpu->readPort(mpuDataPort), 0xFF);
  link.stream->broken = false;  // gone is gone, whatever the stream says later
  // A stray data byte in UART mode would go to the stream at once, and the stream would take it
  // again by now, so an empty written shows that the emulation held it back.
  link.mpu->writePort(mpuDataPort, 0x12);
  EXPECT_EQ(link.status(), 0xFF);
  EXPECT_EQ(link.mpu->readPort(mpuDataPort), 0xFF);
  EXPECT_EQ(link.stream->written, "");
}

TEST(Mpu401Emulation, TheCoresWaitsEndWhenTheStreamDiesMidDump) {
  Link link;
  testing::ManualClock& clock = link.clock;
  clock.setStepPerReading(1ms);
  Mpu401 core(*link.mpu, clock);
  core.mpuCommand(mpuReset);
  core.mpuCommand(mpuUartMode);
  link.stream->failAfterBytes = 10;
  // With no status byte before them, these bytes go out one by one. Ten get through, the stream
  // breaks, and the wait to send the next one runs out.
  EXPECT_THROW(core.mpuSendBytes(Bytes(97, '\x11')), MidiInterfaceTimeout);
  EXPECT_EQ(link.stream->written.size(), 10u);
  Bytes reply = "old";
  reply = core.mpuReceiveReply();
  EXPECT_EQ(reply, "");
  core.mpuCommand(mpuReset);  // returns: nothing waits on a dead link
}

TEST(Mpu401Emulation, AStreamThatDiesWithAWholeDumpEndsTheSendWithinTheBounds) {
  Link link;
  testing::ManualClock& clock = link.clock;
  clock.setStepPerReading(10us);
  // The dump reaches the stream in one piece, so the core has already handed over its last byte
  // when the stream breaks. The failure shows only later: the wait for an answer brings nothing,
  // then the closing program change finds the port never ready. That is why the time limit below
  // adds both bounds.
  link.stream->failAfterBytes = 2 + 10;  // the program change, then part of the dump
  const auto start = clock.current();
  const SendOutcome outcome = sendSingle(*link.mpu, clock, testing::fixtureRecord("Strings"), Destination{1, 5});
  EXPECT_TRUE(outcome.interfaceTimedOut) << "at the program change after the answer's budget";
  EXPECT_EQ(link.stream->written.size(), 12u);
  EXPECT_LT(clock.current() - start, kReplyBudget + kPortWaitBound + 50ms);
}

}  // namespace
}  // namespace vorquill
