#include "k1/exchange.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "k1/sysex.h"
#include "support/k1_dumps.h"
#include "support/library_fixture.h"
#include "support/manual_clock.h"
#include "support/scripted_ports.h"

namespace vorquill {
namespace {

using namespace std::chrono_literals;
using testing::byteString;
using testing::ManualClock;
using testing::ScriptedPorts;

const Bytes kRequest = sysex::blockDumpRequest(0, 0x00, 1);
const Bytes kBlock = testing::singleBlockDump(testing::blockRecords("Rec"), 0, 0x00);
const Bytes kWriteComplete = sysex::writeAnswer(0x40, 1);

bool blockOnChannel1(const sysex::Header& header) {
  return header.kind == sysex::Kind::singleBlockDump && header.midiChannel == 1;
}

// The MPU-401 is played by the test; it takes each byte at once, as a driver
// with a buffer does.
class ExchangeTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(link.open()); }
  // When the request's last byte has left the wire, sent from the start.
  Clock::TimePoint requestLeft() const { return start + static_cast<long>(kRequest.size()) * midi::kByteTime; }
  Answer askForBlock() { return link.exchange(kRequest, blockOnChannel1); }

  ManualClock clock;
  ScriptedPorts ports{clock};
  K1Link link{ports, clock};
  Clock::TimePoint start = clock.current();
};

TEST_F(ExchangeTest, TheAnswerMustBeginWithinASecondOfTheRequestLeavingTheWire) {
  const struct {
    Clock::Duration after;  // from the request's last byte on the wire to the answer's first
    Reception reception;
  } cases[] = {
      {10ms, Reception::received},
      {999ms, Reception::received},
      {1001ms, Reception::noAnswer},
  };
  for (const auto& c : cases) {
    ManualClock localClock;
    ScriptedPorts localPorts(localClock);
    K1Link local(localPorts, localClock);
    ASSERT_TRUE(local.open());
    const auto sent = localClock.current();
    localPorts.addInput(sent + static_cast<long>(kRequest.size()) * midi::kByteTime + c.after, kBlock, 320us);
    const Answer answer = local.exchange(kRequest, blockOnChannel1);
    EXPECT_EQ(answer.reception, c.reception) << std::chrono::duration<double>(c.after).count();
    if (c.reception == Reception::received) {
      EXPECT_EQ(answer.message, kBlock);
    }
  }
}

TEST_F(ExchangeTest, SilenceIsNoAnswerAfterTheBoundAndNoLater) {
  const Answer answer = askForBlock();
  EXPECT_EQ(answer.reception, Reception::noAnswer);
  EXPECT_GE(clock.current(), requestLeft() + kAnswerBound);
  EXPECT_LT(clock.current(), requestLeft() + kAnswerBound + 1ms);
}

TEST_F(ExchangeTest, TheRestOfABlockIsAwaitedAsOneOnceItsHeaderHasCome) {
  // Another K1's block comes first: it is passed over a byte at a time.
  Bytes other = kBlock;
  other[sysex::kChannelOffset] = 0x01;
  ports.addInput(requestLeft() + 20ms, other + kBlock, 320us);
  const Answer answer = askForBlock();
  ASSERT_EQ(answer.reception, Reception::received);
  EXPECT_EQ(answer.message, kBlock);
  const std::vector<std::size_t>& waits = ports.expectedAtEachRead();
  ASSERT_EQ(waits.size(), other.size() + kBlock.size());
  const auto header = waits.begin() + static_cast<long>(other.size() + sysex::kHeaderLength);
  EXPECT_EQ(std::count(waits.begin(), header, 1u), header - waits.begin()) << "until its header has told its length";
  for (std::size_t i = sysex::kHeaderLength; i < kBlock.size(); ++i) {
    ASSERT_EQ(waits[other.size() + i], kBlock.size() - i) << "then the rest of it, at byte " << i;
  }
}

TEST_F(ExchangeTest, ABlockThatStopsForASecondIsCutOffThere) {
  const auto firstByte = requestLeft() + 20ms;
  ports.addInput(firstByte, kBlock.substr(0, 1000), 320us);
  // A pause under the bound in the middle of a block is no end.
  ports.addInput(firstByte + 1000 * 320us + 900ms, kBlock.substr(1000, 500), 320us);
  const Answer answer = askForBlock();
  EXPECT_EQ(answer.reception, Reception::cutOff);
  const auto lastByte = firstByte + 1499 * 320us + 900ms;
  EXPECT_GE(clock.current(), lastByte + kAnswerBound);
  EXPECT_LT(clock.current(), lastByte + kAnswerBound + 1ms);
}

TEST_F(ExchangeTest, AnAnswerThatStopsBeforeItsHeaderIsWholeBrokeOff) {
  const struct {
    const char* what;
    Bytes bytes;
    Reception reception;
  } cases[] = {
      {"the first five bytes of the block", kBlock.substr(0, 5), Reception::cutOff},
      {"an F0 alone", kBlock.substr(0, 1), Reception::cutOff},
      {"another maker's message begun", byteString({0xF0, 0x43, 0x10}), Reception::noAnswer},
  };
  for (const auto& c : cases) {
    ManualClock localClock;
    ScriptedPorts localPorts(localClock);
    K1Link local(localPorts, localClock);
    ASSERT_TRUE(local.open());
    const auto sent = localClock.current();
    localPorts.addInput(sent + 20ms, c.bytes, 320us);
    EXPECT_EQ(local.exchange(kRequest, blockOnChannel1).reception, c.reception) << c.what;
  }
}

// An interface that has gone reads as no card at all: 0xFF at every port.
TEST_F(ExchangeTest, AnInterfaceThatGoesAwayAfterTheRequestIsNoSilentK1) {
  ports.onWrite([&](std::uint16_t port, std::uint8_t value) {
    if (port == mpuDataPort && value == 0xF7) ports.setAbsent(true);
  });
  const Answer answer = askForBlock();
  EXPECT_EQ(answer.reception, Reception::interfaceTimedOut);
  EXPECT_LE(clock.current(), requestLeft() + kAnswerBound + kPortWaitBound + 1ms);
  EXPECT_FALSE(link.send(byteString({0xC0, 0x00}))) << "the link is given up";
}

TEST_F(ExchangeTest, ALongMessageIsGivenItsWireTimeBeforeTheBoundStarts) {
  // The driver took the whole block at once; the K1 answers when it has
  // heard all of it, 0.9 s later, after half a second of its own.
  const Bytes block = sysex::blockDump(testing::blockRecords("W"), 0, 0x20, 1);
  ports.addInput(start + static_cast<long>(block.size()) * midi::kByteTime + 500ms, kWriteComplete, 320us);
  const Answer answer =
      link.exchange(block, [](const sysex::Header& header) { return header.kind == sysex::Kind::writeAnswer; });
  EXPECT_EQ(answer.reception, Reception::received);
  EXPECT_EQ(answer.header.number, 0x40);
}

TEST_F(ExchangeTest, AnAnswerBegunBeforeTheDumpCanHaveCrossedTheWireIsNotItsAnswer) {
  // A one-program dump takes 97 x 320 us = 31.04 ms on the wire from the
  // moment it is written; the K1 answers 10 ms after it has all come.
  const Bytes dump = sysex::oneSingleDump(testing::k1Record("Twice"), 1, 1);
  const Bytes complete = sysex::writeAnswer(0x40, 1);
  const Bytes protect = sysex::writeAnswer(0x42, 1);
  const struct {
    Clock::Duration repeatBegins;  // the answer to the dump before, heard again
    int answer;                    // the code taken
  } cases[] = {
      {20ms, 0x42},
      {31ms, 0x42},  // its first byte a moment before the dump's last has gone
      {32ms, 0x40},  // after: no wire timing tells it from an answer
  };
  for (const auto& c : cases) {
    ManualClock localClock;
    ScriptedPorts localPorts(localClock);
    K1Link local(localPorts, localClock);
    ASSERT_TRUE(local.open());
    const auto sent = localClock.current();
    localPorts.addInput(sent + c.repeatBegins, complete, 320us);
    localPorts.addInput(sent + 97 * 320us + 10ms, protect, 320us);
    const Answer answer =
        local.exchange(dump, [](const sysex::Header& header) { return header.kind == sysex::Kind::writeAnswer; });
    ASSERT_EQ(answer.reception, Reception::received) << std::chrono::duration<double>(c.repeatBegins).count();
    EXPECT_EQ(answer.header.number, c.answer) << std::chrono::duration<double>(c.repeatBegins).count();
  }
}

TEST_F(ExchangeTest, WhatIsNotTheAnswerIsPassedOver) {
  const struct {
    const char* what;
    Bytes before;  // arrives ahead of the block
    Bytes inside;  // arrives after its 100th byte
    Reception reception;
  } cases[] = {
      {"active sensing and a clock", byteString({0xFE, 0xF8}), byteString({0xFE, 0xF8, 0xFA}), Reception::received},
      {"a program change", byteString({0xC0, 0x05}), "", Reception::received},
      {"another channel's block", sysex::blockDump(testing::blockRecords("Ch2"), 0, 0, 2), "", Reception::received},
      {"another maker's message", byteString({0xF0, 0x43, 0x10, 0x01, 0xF7}), "", Reception::received},
      {"a message that stops short", byteString({0xF0, 0x40, 0x00, 0x21}), "", Reception::received},
      // Inside a System Exclusive message only real-time bytes may come.
      {"a note on inside", "", byteString({0x90, 0x40, 0x7F}), Reception::cutOff},
      {"a new message inside", "", byteString({0xF0}), Reception::cutOff},
  };
  for (const auto& c : cases) {
    ManualClock localClock;
    ScriptedPorts localPorts(localClock);
    K1Link local(localPorts, localClock);
    ASSERT_TRUE(local.open());
    const auto at = localClock.current() + 20ms;
    localPorts.addInput(at, c.before + kBlock.substr(0, 100) + c.inside + kBlock.substr(100), 320us);
    const Answer answer = local.exchange(kRequest, blockOnChannel1);
    EXPECT_EQ(answer.reception, c.reception) << c.what;
    if (c.reception == Reception::received) {
      EXPECT_EQ(answer.message, kBlock) << c.what;
    }
  }
}

TEST_F(ExchangeTest, AFarEndThatDribblesIsGivenUpOnInBoundedTime) {
  // The header at once, then a byte every 0.9 s: 42 minutes for the block.
  ports.addInput(requestLeft() + 10ms, kBlock.substr(0, 8), 320us);
  ports.addInput(requestLeft() + 20ms, kBlock.substr(8), 900ms);
  const Answer answer = askForBlock();
  EXPECT_EQ(answer.reception, Reception::cutOff);
  EXPECT_LE(clock.current(), requestLeft() + kAnswerBound + kLongestAnswer + 1ms);
}

TEST(K1LinkFlood, AFloodEndsTheWaitByItsBoundsHoweverLongItLasts) {
  // Bytes come every millisecond and each takes 4 ms to read: the backlog
  // grows as long as the flood lasts.
  const Bytes header = kBlock.substr(0, sysex::kHeaderLength);
  const struct {
    const char* what;
    Bytes first;  // what comes before the flood
    char flood;
  } cases[] = {
      {"data bytes outside any message", "", '\x00'},
      {"active sensing", "", '\xFE'},
      {"another maker's message without an end", byteString({0xF0, 0x43}), '\x01'},
      {"a clock inside the block", header + kBlock.substr(sysex::kHeaderLength, 100), '\xF8'},
  };
  for (const auto& c : cases) {
    for (const int seconds : {5, 20, 60}) {
      const std::string what = std::string(c.what) + ", " + std::to_string(seconds) + " s";
      ManualClock clock;
      ScriptedPorts ports(clock, 2ms);
      K1Link link(ports, clock);
      ASSERT_TRUE(link.open());
      const auto sent = clock.current();
      constexpr auto kSending = 200ms;  // the request, at 2 ms an access, is out by then
      ports.addInput(sent + kSending, c.first, 320us);
      const auto flooding = sent + kSending + static_cast<long>(c.first.size()) * 320us;
      ports.addInput(flooding, Bytes(static_cast<std::size_t>(seconds) * 1000, c.flood), 1ms);
      const Answer answer = link.exchange(kRequest, blockOnChannel1);
      EXPECT_EQ(answer.reception, Reception::interfaceTimedOut) << what << ": its input never ran dry";
      const std::chrono::duration<double> took = clock.current() - sent;
      EXPECT_LE(took, kSending + kAnswerBound + kLongestAnswer + kPortWaitBound)
          << what << ": " << took.count() << " s";
    }
  }
}

TEST_F(ExchangeTest, ProgressCountsTheBytesAsTheyComeAndGo) {
  ports.addInput(requestLeft() + 5ms, kBlock, 320us);
  std::size_t sent = 0;
  std::size_t received = 0;
  std::size_t reports = 0;
  const Answer answer = link.exchange(
      kRequest, blockOnChannel1, kAnswerBound, [&](std::size_t bytes) { sent = bytes; },
      [&](std::size_t bytes) {
        EXPECT_GT(bytes, received) << "counts only grow";
        received = bytes;
        ++reports;
      });
  EXPECT_EQ(answer.reception, Reception::received);
  EXPECT_EQ(sent, kRequest.size());
  EXPECT_EQ(received, kBlock.size());
  EXPECT_GT(reports, 100u);
}

TEST(K1LinkInterface, AnInterfaceThatTakesNothingOrFloodsEndsTheExchange) {
  for (const bool flooding : {false, true}) {
    ManualClock clock;
    ScriptedPorts ports(clock);
    K1Link link(ports, clock);
    ASSERT_TRUE(link.open());
    if (flooding) {
      ports.setFlooding(true);
    } else {
      ports.setAbsent(true);
    }
    const auto start = clock.current();
    EXPECT_EQ(link.exchange(kRequest, blockOnChannel1).reception, Reception::interfaceTimedOut) << flooding;
    EXPECT_LT(clock.current() - start, 600ms) << flooding;
    EXPECT_FALSE(link.send(byteString({0xC0, 0x00}))) << "the link stays given up";
    link.close();
    EXPECT_EQ(ports.written(mpuCommandPort).back(), '\xFF') << "a reset straight to the command port";
  }
}

TEST(K1LinkInterface, OpensInUartModeAndClosesWithAReset) {
  ManualClock clock;
  ScriptedPorts ports(clock);
  {
    K1Link link(ports, clock);
    ASSERT_TRUE(link.open());
    EXPECT_EQ(ports.written(mpuCommandPort), byteString({0xFF, 0x3F}));
  }
  EXPECT_EQ(ports.written(mpuCommandPort), byteString({0xFF, 0x3F, 0xFF}));
}

}  // namespace
}  // namespace vorquill
