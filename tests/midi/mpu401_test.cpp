#include "midi/mpu401.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "midi/midi_status.h"
#include "support/library_fixture.h"
#include "support/manual_clock.h"
#include "support/scripted_ports.h"

namespace vorquill {
namespace {

using namespace std::chrono_literals;
using testing::byteString;
using testing::ManualClock;
using testing::ScriptedPorts;

const Bytes kAnswer = byteString({0xF0, 0x40, 0x00, 0x40, 0x00, 0x03, 0xF7});

// The accesses as text: "s80" a status read giving 0x80, "dFE" a data read,
// "C3F" a command write, "D90" a data write.
std::string trace(const ScriptedPorts& ports) {
  static const char* hex = "0123456789ABCDEF";
  std::string text;
  for (const auto& access : ports.accesses()) {
    if (!text.empty()) text += ' ';
    text += access.write ? (access.port == mpuCommandPort ? 'C' : 'D') : (access.port == mpuStatusPort ? 's' : 'd');
    text += hex[access.value >> 4];
    text += hex[access.value & 15];
  }
  return text;
}

class Mpu401Test : public ::testing::Test {
 protected:
  ManualClock clock;
  ScriptedPorts ports{clock};
  Mpu401 mpu{ports, clock};
  Clock::TimePoint start = clock.current();
};

TEST_F(Mpu401Test, CommandDrainsWritesAtOnceAndDrains) {
  ports.addInput(start, "\xFE");  // an acknowledge still waiting
  ports.setBusyReadsPerByte(5);
  ports.writePort(mpuDataPort, 0x00);  // leaves bit 6 set for the next reads
  mpu.mpuCommand(0x3F);
  EXPECT_EQ(trace(ports), "D00 s7F dFE sFF C3F sFF") << "bit 6 is not waited for";
}

TEST_F(Mpu401Test, SendBytesDrainsBeforeEachByteWaitsForBit6AndDrainsAfter) {
  ports.setBusyReadsPerByte(2);
  ports.addInput(start + 2us, "\x12");  // arrives while sending
  mpu.mpuSendBytes("\xC0\x01");
  // drain, bit 6 clear, write; the byte that came meanwhile is read and
  // dropped by the next drain; a drain after the last byte.
  EXPECT_EQ(trace(ports), "sBF sBF DC0 s7F d12 sFF sBF D01 sFF");
}

TEST_F(Mpu401Test, SendKeepingInputKeepsWhatComesWhileItSendsAndDrainsNothing) {
  ports.setBusyReadsPerByte(2);
  ports.addInput(start, "\xF0");        // there before the first byte
  ports.addInput(start + 4us, "\xF7");  // arrives while bit 6 is waited for
  Bytes kept;
  mpu.mpuSendKeepingInput("\xC0\x01", kept);
  EXPECT_EQ(trace(ports), "s3F dF0 sBF DC0 s7F dF7 sFF sBF D01");
  EXPECT_EQ(kept, "\xF0\xF7");

  // An input that never runs dry ends it within the bound, keeping no more
  // than a reply's worth.
  ScriptedPorts flooding(clock);
  flooding.setFlooding(true);
  Mpu401 flooded(flooding, clock);
  const auto before = clock.current();
  Bytes flood;
  EXPECT_THROW(flooded.mpuSendKeepingInput("\xF0", flood), MidiInterfaceTimeout);
  EXPECT_EQ(flood.size(), kMaxReplyLength);
  EXPECT_LT(clock.current() - before, kPortWaitBound + 1ms);
}

TEST_F(Mpu401Test, SendingNothingOnlyDrains) {
  mpu.mpuSendBytes("");
  EXPECT_EQ(trace(ports), "sBF");
}

TEST_F(Mpu401Test, ReplyStopsAtF7AndKeepsLeadingBytes) {
  ports.addInput(start + 10ms, byteString({0x12, 0xF0, 0x40, 0x00, 0x40, 0xF7, 0x12}), 1ms);
  Bytes reply = "old";
  reply = mpu.mpuReceiveReply();
  EXPECT_EQ(reply, byteString({0x12, 0xF0, 0x40, 0x00, 0x40, 0xF7}));
  EXPECT_EQ(ports.inputLeft(), 1u) << "the byte after F7 is not read";
}

TEST_F(Mpu401Test, RealTimeBytesAreLeftOutOfTheReplyWhereverTheyCome) {
  ports.addInput(start + 10ms, byteString({0xFE, 0xF0, 0xF8, 0x40, 0x00, 0xFE, 0xFE, 0x42, 0xFF, 0xF7, 0x12}), 1ms);
  EXPECT_EQ(mpu.mpuReceiveReply(), byteString({0xF0, 0x40, 0x00, 0x42, 0xF7}));
  EXPECT_EQ(ports.inputLeft(), 1u);
}

TEST_F(Mpu401Test, RealTimeBytesAloneEndAfterTheBudgetAsSilenceDoes) {
  for (int i = 0; i < 40; ++i) ports.addInput(start + i * 50ms, "\xFE");  // active sensing, for two seconds
  EXPECT_EQ(mpu.mpuReceiveReply(), "");
  const auto waited = clock.current() - start;
  EXPECT_GE(waited, kReplyBudget);
  EXPECT_LT(waited, kReplyBudget + 100us) << "only the reads of the bytes are not counted";
}

TEST_F(Mpu401Test, NothingArrivingEndsAfterTheBudget) {
  Bytes reply = "old";
  reply = mpu.mpuReceiveReply();
  EXPECT_EQ(reply, "");
  const auto waited = clock.current() - start;
  EXPECT_GE(waited, kReplyBudget);
  EXPECT_LT(waited, kReplyBudget + 10us);
  EXPECT_NEAR(std::chrono::duration<double>(kReplyBudget).count(), 0.98866, 0.00001);
}

TEST_F(Mpu401Test, TheBudgetCoversTheWholeReply) {
  // The first byte after 0.8 s leaves about 0.19 s for the rest.
  ports.addInput(start + 800ms, kAnswer, 100ms);
  Bytes reply;
  reply = mpu.mpuReceiveReply();
  EXPECT_EQ(reply, "\xF0\x40");
  EXPECT_LT(clock.current() - start, kReplyBudget + 10us);
}

TEST_F(Mpu401Test, TimeBetweenWaitsIsNotCounted) {
  // Every port access takes 100 ms here: the status reads count towards the
  // budget, the data reads between the waits do not.
  ScriptedPorts slow(clock, 100ms);
  slow.addInput(clock.current(), kAnswer);
  Mpu401 slowMpu(slow, clock);
  Bytes reply;
  reply = slowMpu.mpuReceiveReply();
  EXPECT_EQ(reply.size(), 7u) << "7 status reads of 100 ms each stay within the budget";
}

TEST_F(Mpu401Test, AByteWaitingWhenTheBudgetIsFoundSpentIsNotRead) {
  // Every clock reading moves time by 0.6 budgets: the status read that shows
  // the byte comes after the budget has run out.
  clock.setStepPerReading(kReplyBudget * 6 / 10);
  ScriptedPorts instant(clock, Clock::Duration::zero());
  instant.addInput(clock.current() + kReplyBudget, "\x40");
  Mpu401 timed(instant, clock);
  Bytes reply;
  reply = timed.mpuReceiveReply();
  EXPECT_EQ(reply, "");
  EXPECT_EQ(instant.inputLeft(), 1u);
  EXPECT_EQ(instant.dataRead(), "");
}

TEST_F(Mpu401Test, LongRepliesAreCut) {
  ports.addInput(start, Bytes(5000, '\x01'));
  Bytes reply;
  reply = mpu.mpuReceiveReply();
  EXPECT_EQ(reply.size(), kMaxReplyLength);
  EXPECT_EQ(ports.inputLeft(), 5000 - kMaxReplyLength);
}

// A far end whose every byte takes long to read, and which always has one:
// none of that time is waiting, so only an overall bound ends the reply.
class SlowFlood final : public PortIo {
 public:
  SlowFlood(ManualClock& clock, Clock::Duration perRead, std::uint8_t byte)
      : clock_(clock), perRead_(perRead), byte_(byte) {}
  std::uint8_t readPort(std::uint16_t port) override {
    if (port == mpuStatusPort) return 0x3F;  // a byte waits, room to send
    clock_.advance(perRead_);
    ++reads;
    return byte_;
  }
  void writePort(std::uint16_t, std::uint8_t) override {}
  int reads = 0;

 private:
  ManualClock& clock_;
  Clock::Duration perRead_;
  std::uint8_t byte_;
};

TEST_F(Mpu401Test, AReplyEndsByItsOverallBoundWhateverTheFarEndSends) {
  // Data bytes are the reply; active sensing is left out of it, and ends no
  // wait either.
  for (const std::uint8_t byte : {std::uint8_t{0x12}, midi::kActiveSensing}) {
    const auto begin = clock.current();
    SlowFlood flood(clock, 10ms, byte);
    Mpu401 flooded(flood, clock);
    const Bytes reply = flooded.mpuReceiveReply();
    EXPECT_LE(clock.current() - begin, kLongestReply + 10ms) << int{byte};
    EXPECT_GE(clock.current() - begin, kLongestReply - 10ms) << int{byte} << ": the budget alone did not end it";
    EXPECT_EQ(reply, byte == midi::kActiveSensing ? Bytes() : Bytes(static_cast<std::size_t>(flood.reads), '\x12'))
        << int{byte};
  }
}

TEST_F(Mpu401Test, AnInterfaceThatTakesEachByteJustInTimeIsGivenUpOnForTheWholeMessage) {
  // Bit 6 stays set 400 ms after each byte: under the bound of one wait,
  // 39 s for a dump.
  ScriptedPorts slow(clock, 1ms);
  slow.setBusyReadsPerByte(400);
  Mpu401 slowMpu(slow, clock);
  const Bytes dump(97, '\x01');
  EXPECT_THROW(slowMpu.mpuSendBytes(dump), MidiInterfaceTimeout);
  EXPECT_LE(clock.current() - start, longestSend(dump.size()) + 5ms);
  EXPECT_LT(slow.written(mpuDataPort).size(), dump.size());
}

TEST_F(Mpu401Test, BoundedWaits) {
  ports.setFlooding(true);
  EXPECT_THROW(mpu.mpuDrainInput(), MidiInterfaceTimeout);
  EXPECT_GE(clock.current() - start, kPortWaitBound);
  EXPECT_LT(clock.current() - start, kPortWaitBound + 1ms);

  ScriptedPorts absent(clock);
  absent.setAbsent(true);
  Mpu401 none(absent, clock);
  const auto before = clock.current();
  EXPECT_THROW(none.mpuSendBytes("\xF0"), MidiInterfaceTimeout);
  EXPECT_EQ(absent.written(mpuDataPort), "") << "no byte is written while bit 6 stays set";
  EXPECT_GE(clock.current() - before, kPortWaitBound);
  EXPECT_LT(clock.current() - before, kPortWaitBound + 1ms);
}

}  // namespace
}  // namespace vorquill
