#include "k1/memory_transfer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "k1/location.h"
#include "k1/program_change.h"
#include "k1/sysex.h"
#include "link/mpu401_emulation.h"
#include "sim/simulated_k1.h"
#include "support/k1_dumps.h"
#include "support/library_fixture.h"
#include "support/manual_clock.h"
#include "support/merged_k1.h"
#include "support/scripted_ports.h"

namespace vorquill {
namespace {

using namespace std::chrono_literals;
using testing::byteString;
using testing::ManualClock;

// The ports in front of a simulated K1; changes the answers of the first
// `corrupt` dumps it passes on (a data byte of their first record) and
// records the MIDI bytes written.
class WatchedPorts final : public PortIo {
 public:
  WatchedPorts(std::unique_ptr<PortIo> ports, Clock& clock) : ports_(std::move(ports)), clock_(clock) {}
  std::uint8_t readPort(std::uint16_t port) override {
    std::uint8_t value = ports_->readPort(port);
    if (port != mpuDataPort) return value;
    if (value == midi::kSysexStart) position_ = 0;
    if (position_ == sysex::kHeaderLength + 20 && corrupt_ > 0) {
      value ^= 0x01;
      --corrupt_;
    }
    ++position_;
    return value;
  }
  void writePort(std::uint16_t port, std::uint8_t value) override {
    if (port == mpuDataPort) {
      written_ += static_cast<char>(value);
      writtenAt_.push_back(clock_.now());
    }
    ports_->writePort(port, value);
  }
  void waitForInput(Clock::Duration limit, std::size_t expected) override { ports_->waitForInput(limit, expected); }
  void waitForOutput(Clock::Duration limit) override { ports_->waitForOutput(limit); }

  void corruptAnswers(int count) { corrupt_ = count; }
  const Bytes& written() const { return written_; }
  // When the i-th MIDI byte was written.
  Clock::TimePoint writtenAt(std::size_t i) const { return writtenAt_.at(i); }

 private:
  std::unique_ptr<PortIo> ports_;
  Clock& clock_;
  std::vector<Clock::TimePoint> writtenAt_;
  int corrupt_ = 0;
  std::size_t position_ = 0;
  Bytes written_;
};

// A K1 at the wire's rate on a clock that moves only while the link sleeps.
struct SimulatedLink {
  explicit SimulatedLink(K1Settings settings = {}) {
    auto stream = std::make_unique<SimulatedK1>(clock, settings);
    k1 = stream.get();
    ports = std::make_unique<WatchedPorts>(std::make_unique<Mpu401Emulation>(std::move(stream), clock), clock);
    link = std::make_unique<K1Link>(*ports, clock);
    EXPECT_TRUE(link->open());
  }
  double seconds() const { return std::chrono::duration<double>(clock.current().time_since_epoch()).count(); }

  ManualClock clock;
  SimulatedK1* k1 = nullptr;
  std::unique_ptr<WatchedPorts> ports;
  std::unique_ptr<K1Link> link;
};

// The K1 behind a merger that repeats each write answer, through a link.
struct MergedLink {
  MergedLink(Clock::Duration delay, Clock::Duration repeat, K1Settings settings = {})
      : k1(clock, delay, repeat, settings) {
    ports = std::make_unique<WatchedPorts>(std::make_unique<Mpu401Emulation>(k1.stream(), clock), clock);
    link = std::make_unique<K1Link>(*ports, clock);
    EXPECT_TRUE(link->open());
  }

  ManualClock clock;
  testing::MergedK1 k1;
  std::unique_ptr<WatchedPorts> ports;
  std::unique_ptr<K1Link> link;
};

// The block dump of the singles a K1 holds from `first`, on channel 1.
Bytes heldBlock(const K1Model& k1, int first) {
  std::vector<Bytes> records;
  for (int i = 0; i < 32; ++i) records.push_back(k1.singleRecord(first + i));
  return sysex::blockDump(records, sysex::memoryOf(first), sysex::numberOf(first), 1);
}

K1Settings onChannel(int channel) {
  K1Settings settings;
  settings.channel = channel;
  return settings;
}

Bytes allRequests() {
  Bytes requests;
  for (int channel = 1; channel <= 16; ++channel) requests += sysex::machineIdRequest(channel);
  return requests;
}

TEST(FindK1, AsksAllChannelsAtOnceAndNamesTheOneThatAnswers) {
  // On channel 1 the answer comes while the later requests still go out.
  for (const int channel : {1, 5, 16}) {
    SimulatedLink sim(onChannel(channel));
    const FoundK1 found = findK1(*sim.link);
    EXPECT_EQ(found.channels, std::vector<int>{channel});
    EXPECT_EQ(sim.ports->written(), allRequests()) << "one after another, each once";
    // 80 bytes on the wire (25.6 ms), then the time the answers are given.
    EXPECT_GE(sim.seconds(), 0.0256 + 0.3);
    EXPECT_LT(sim.seconds(), 0.0256 + 0.3 + 0.01);
  }
}

TEST(FindK1, NoneWhenTheK1IsSilentAndOneChannelOnlyWhenAsked) {
  const K1Settings silent = K1Settings::midiOutUnplugged();
  SimulatedLink sim(silent);
  EXPECT_TRUE(findK1(*sim.link).channels.empty());
  EXPECT_LT(sim.seconds(), 0.34);

  SimulatedLink one(onChannel(3));
  EXPECT_TRUE(findK1(*one.link, nullptr, 2).channels.empty());
  const double silentOne = one.seconds();
  EXPECT_EQ(findK1(*one.link, nullptr, 3).channels, std::vector<int>{3});
  EXPECT_EQ(one.ports->written(), sysex::machineIdRequest(2) + sysex::machineIdRequest(3));
  EXPECT_LT(one.seconds() - silentOne, 0.02) << "the one channel asked has answered: no more waiting";
}

TEST(FindK1, NamesEveryChannelOnWhichAK1Answers) {
  ManualClock clock;
  testing::ScriptedPorts ports(clock);
  K1Link link(ports, clock);
  ASSERT_TRUE(link.open());
  // Two K1s, on channels 2 and 5, and a K4 (machine 04) on channel 9.
  Bytes request;
  ports.onWrite([&](std::uint16_t port, std::uint8_t value) {
    if (port != mpuDataPort) return;
    request += static_cast<char>(value);
    if (value != 0xF7) return;
    const int channel = (static_cast<unsigned char>(request[2]) & 0x0F) + 1;
    Bytes answer = sysex::machineIdAnswer(channel);
    if (channel == 9) answer[5] = 0x04;
    if (channel == 2 || channel == 5 || channel == 9) ports.addInput(clock.current() + 5ms, answer, 320us);
    request.clear();
  });
  EXPECT_EQ(findK1(link).channels, (std::vector<int>{2, 5}));
}

TEST(FindK1, AskedOnOneChannelCountsOnlyAnAnswerFromIt) {
  ManualClock clock;
  testing::ScriptedPorts ports(clock);
  K1Link link(ports, clock);
  ASSERT_TRUE(link.open());
  // A K1 on channel 5 whose answers reach this input whatever is asked, as
  // through a merger.
  ports.onWrite([&](std::uint16_t port, std::uint8_t value) {
    if (port == mpuDataPort && value == 0xF7) ports.addInput(clock.current() + 5ms, sysex::machineIdAnswer(5), 320us);
  });
  EXPECT_TRUE(findK1(link, nullptr, 3).channels.empty());
  EXPECT_EQ(findK1(link, nullptr, 5).channels, std::vector<int>{5});
}

TEST(FindK1, TakesAnswersUntilTheirTimeAfterTheLastRequestHasLeft) {
  // The requests leave the wire 25.6 ms after the first byte is written;
  // answers are taken for 300 ms after that, from the time the first
  // request (1.6 ms) has crossed it: what began before answers none.
  const struct {
    std::chrono::microseconds begins;  // after the first request was written
    bool found;
  } cases[] = {{1500us, false}, {1700us, true}, {325ms, true}, {326ms, false}};
  for (const auto& c : cases) {
    ManualClock clock;
    testing::ScriptedPorts ports(clock);
    K1Link link(ports, clock);
    ASSERT_TRUE(link.open());
    bool scheduled = false;
    const auto first = clock.current();
    ports.onWrite([&](std::uint16_t port, std::uint8_t) {
      if (port != mpuDataPort || scheduled) return;
      scheduled = true;
      ports.addInput(first + c.begins, sysex::machineIdAnswer(7), 320us);
    });
    const FoundK1 found = findK1(link);
    EXPECT_EQ(found.channels, c.found ? std::vector<int>{7} : std::vector<int>{}) << c.begins.count() << " us";
    EXPECT_FALSE(found.interfaceTimedOut);
  }
}

TEST(FindK1, StopsWhenAskedAndKeepsWhatWasFound) {
  // Asked before each request: nothing more goes out.
  SimulatedLink sim;
  int asked = 0;
  const FoundK1 before = findK1(*sim.link, [&] { return ++asked > 3; });
  EXPECT_TRUE(before.stopped);
  EXPECT_EQ(sim.ports->written().size(), 3 * sysex::kMachineIdRequestLength);

  // Asked after each answer: the channels found so far are kept.
  SimulatedLink two(onChannel(4));
  int calls = 0;
  const FoundK1 after = findK1(*two.link, [&] { return ++calls > 16; });
  EXPECT_TRUE(after.stopped);
  EXPECT_EQ(after.channels, std::vector<int>{4});
  EXPECT_LT(two.seconds(), 0.1) << "it did not wait for more answers";
}

TEST(ReadBanks, ReadsTheInternalMemoryAsTheK1HoldsItAtTheWireRate) {
  SimulatedLink sim;
  const BankRead read = readBanks(*sim.link, 1, backupBanks(false));
  ASSERT_EQ(read.problem, Problem::none) << read.detail;
  ASSERT_EQ(read.blocks.size(), 3u);
  const K1Model& k1 = sim.k1->k1();
  EXPECT_EQ(read.blocks[0], heldBlock(k1, 0));
  const auto records = sysex::dumpRecords(read.blocks[1], sysex::identify(read.blocks[1]));
  ASSERT_EQ(records.size(), 32u);
  EXPECT_EQ(Bytes(records[31].data), k1.singleRecord(63)) << "iD8";
  EXPECT_EQ(sysex::identify(read.blocks[2]).kind, sysex::Kind::multiBlockDump);
  // 27 bytes asked, 8091 received, three answer delays, and the drains.
  const double wire = (27 + 8091) * 320e-6 + 3 * 0.010;
  EXPECT_GE(sim.seconds(), wire);
  EXPECT_LT(sim.seconds(), wire * 1.02);
}

TEST(ReadBanks, ABadBlockIsAskedForTwiceMoreAtMost) {
  const struct {
    int corrupted;
    Problem problem;
    int attempts;
  } cases[] = {{1, Problem::none, 0}, {2, Problem::none, 0}, {3, Problem::badChecksum, 3}};
  for (const auto& c : cases) {
    SimulatedLink sim;
    sim.ports->corruptAnswers(c.corrupted);
    const BankRead read = readBanks(*sim.link, 1, backupBanks(false));
    EXPECT_EQ(read.problem, c.problem) << c.corrupted;
    EXPECT_EQ(read.attempts, c.attempts) << c.corrupted;
    const std::size_t requests = sim.ports->written().size() / sysex::kRequestLength;
    EXPECT_EQ(requests, c.problem == Problem::none ? 3u + c.corrupted : 3u) << c.corrupted;
    if (c.problem != Problem::none) {
      EXPECT_TRUE(read.blocks.empty());
      EXPECT_EQ(read.detail, "the checksum of record 1 (IA1) does not match");
    } else {
      ASSERT_EQ(read.blocks.size(), 3u) << c.corrupted;
      EXPECT_EQ(read.blocks[0], heldBlock(sim.k1->k1(), 0)) << "the good one is kept";
    }
  }
}

TEST(ReadBanks, StopsAtOnceOnNoCardSilenceOrAStop) {
  const K1Settings noCard = K1Settings::withoutCard();
  SimulatedLink withoutCard(noCard);
  BankRead read = readBanks(*withoutCard.link, 1, backupBanks(true));
  EXPECT_EQ(read.problem, Problem::noCard);
  EXPECT_EQ(read.failedBank, 3u);
  EXPECT_EQ(read.blocks.size(), 3u);

  const K1Settings silent = K1Settings::midiOutUnplugged();
  SimulatedLink quiet(silent);
  read = readBanks(*quiet.link, 1, backupBanks(false));
  EXPECT_EQ(read.problem, Problem::noAnswer);
  EXPECT_EQ(quiet.ports->written().size(), sysex::kRequestLength) << "silence is not asked again";
  EXPECT_LT(quiet.seconds(), 1.1);

  SimulatedLink stopped;
  int asked = 0;
  read = readBanks(*stopped.link, 1, backupBanks(false), 2, nullptr, [&] { return ++asked > 1; });
  EXPECT_EQ(read.problem, Problem::stopped);
  EXPECT_EQ(read.blocks.size(), 1u);
}

TEST(ReadProgram, ASingleOrAMultiAsTheK1HoldsIt) {
  SimulatedLink sim(onChannel(3));
  const K1Model& k1 = sim.k1->k1();
  const struct {
    int memory;
    int number;
    Bytes expected;
  } cases[] = {
      {0, 0, sysex::oneSingleDump(k1.singleRecord(0), 0, 3)},       // IA1
      {1, 63, sysex::oneSingleDump(k1.singleRecord(127), 127, 3)},  // eD8
      {0, 64, sysex::oneMultiDump(k1.multiRecord(0), 0, 64, 3)},    // MA1
      {1, 95, sysex::oneMultiDump(k1.multiRecord(63), 1, 95, 3)},   // EMD8
  };
  for (const auto& c : cases) {
    const ProgramRead read = readProgram(*sim.link, 3, c.memory, c.number);
    EXPECT_EQ(read.problem, Problem::none) << c.number << ": " << read.detail;
    EXPECT_EQ(read.attempts, 1);
    EXPECT_EQ(read.dump, c.expected) << c.memory << " " << c.number;
  }
}

TEST(ReadProgram, ABadDumpIsAskedForAgainAndNoCardOrSilenceStopsAtOnce) {
  SimulatedLink sim;
  sim.ports->corruptAnswers(1);
  ProgramRead read = readProgram(*sim.link, 1, 0, 5);
  EXPECT_EQ(read.problem, Problem::none) << read.detail;
  EXPECT_EQ(read.attempts, 2);
  EXPECT_EQ(read.dump, sysex::oneSingleDump(sim.k1->k1().singleRecord(5), 5, 1));

  sim.ports->corruptAnswers(3);
  read = readProgram(*sim.link, 1, 0, 64);
  EXPECT_EQ(read.problem, Problem::badChecksum);
  EXPECT_EQ(read.attempts, 3);
  EXPECT_EQ(read.detail, "its checksum does not match");
  EXPECT_TRUE(read.dump.empty());

  SimulatedLink withoutCard(K1Settings::withoutCard());
  read = readProgram(*withoutCard.link, 1, 1, 0);
  EXPECT_EQ(read.problem, Problem::noCard);
  EXPECT_EQ(read.attempts, 1);

  SimulatedLink quiet(K1Settings::midiOutUnplugged());
  read = readProgram(*quiet.link, 1, 0, 0);
  EXPECT_EQ(read.problem, Problem::noAnswer);
  EXPECT_EQ(quiet.ports->written().size(), sysex::kRequestLength) << "silence is not asked again";
}

TEST(ReadBlockOnce, KeepsABadBlockAsItCameAndAsksOnce) {
  const Bank bank{0, 0x20};  // iA1-iD8
  SimulatedLink good;
  BlockAsReceived read = readBlockOnce(*good.link, 1, bank);
  EXPECT_EQ(read.problem, Problem::none) << read.detail;
  EXPECT_EQ(read.block, heldBlock(good.k1->k1(), 32));

  SimulatedLink damaged;
  damaged.ports->corruptAnswers(1);
  read = readBlockOnce(*damaged.link, 1, bank);
  EXPECT_EQ(read.problem, Problem::badChecksum);
  EXPECT_EQ(read.detail, "the checksum of record 1 (iA1) does not match");
  Bytes expected = heldBlock(damaged.k1->k1(), 32);
  expected[sysex::kHeaderLength + 20] ^= 0x01;
  EXPECT_EQ(read.block, expected) << "the block as it came, the changed byte in it";
  EXPECT_EQ(damaged.ports->written(), sysex::blockDumpRequest(0, 0x20, 1)) << "not asked again";

  SimulatedLink quiet(K1Settings::midiOutUnplugged());
  read = readBlockOnce(*quiet.link, 1, bank);
  EXPECT_EQ(read.problem, Problem::noAnswer);
  EXPECT_TRUE(read.block.empty());
}

TEST(WriteDump, OneDumpAndItsAnswerWithNoProgramChangeAround) {
  const Bytes dump = sysex::oneSingleDump(testing::k1Record("Same"), 70, 1);  // EB7
  const struct {
    const char* what;
    K1Settings k1;
    Problem problem;
  } cases[] = {
      {"written", {}, Problem::none},
      {"memory protect", K1Settings::memoryProtected(), Problem::writeProtected},
      {"no card", K1Settings::withoutCard(), Problem::noCard},
      {"silent", K1Settings::midiOutUnplugged(), Problem::noAnswer},
  };
  for (const auto& c : cases) {
    SimulatedLink sim(c.k1);
    EXPECT_EQ(writeDump(*sim.link, 1, dump), c.problem) << c.what;
    EXPECT_EQ(sim.ports->written(), dump) << c.what;
    EXPECT_EQ(sim.k1->k1().programChange(), std::nullopt) << c.what << ": what plays stays as it was";
  }
}

TEST(PlanSingleWrites, WholeBanksGoAsBlocksTheRestAsOneProgramDumps) {
  const struct {
    const char* first;
    int count;
    std::vector<std::pair<int, const char*>> dumps;  // count and first location of each dump
  } cases[] = {
      {"IA1", 32, {{32, "IA1"}}},
      {"iA1", 64, {{32, "iA1"}, {32, "EA1"}}},
      {"eA1", 32, {{32, "eA1"}}},
      {"ID7", 35, {{1, "ID7"}, {1, "ID8"}, {32, "iA1"}, {1, "EA1"}}},
      {"IA2", 32, {}},  // 32 one-program dumps: no bank is whole
      {"IA1", 31, {}},
      {"eD8", 1, {{1, "eD8"}}},
  };
  for (const auto& c : cases) {
    const int first = *parseLocation(c.first);
    std::vector<Bytes> records;
    for (int i = 0; i < c.count; ++i) records.push_back(testing::k1Record("P" + std::to_string(i), 0x20));
    const auto planned = planSingleWrites(records, first, 1);
    std::vector<std::pair<int, const char*>> expected = c.dumps;
    if (expected.empty()) {
      for (int i = 0; i < c.count; ++i) expected.push_back({1, nullptr});
    }
    ASSERT_EQ(planned.size(), expected.size()) << c.first << " " << c.count;
    int location = first;
    for (std::size_t i = 0; i < planned.size(); ++i) {
      const auto& dump = planned[i];
      EXPECT_EQ(dump.count, expected[i].first) << c.first << " dump " << i;
      if (expected[i].second) {
        EXPECT_EQ(formatLocation(dump.firstLocation), expected[i].second) << c.first;
      }
      EXPECT_EQ(dump.firstLocation, location) << "consecutive";
      const std::vector<int> locations = singleLocationsOf(dump.message);
      ASSERT_FALSE(locations.empty()) << c.first << " dump " << i;
      EXPECT_EQ(locations.front(), location) << "the message goes where the plan says";
      EXPECT_EQ(dump.message.size(), dump.count == 32 ? sysex::kSingleBlockLength : sysex::kOneSingleLength);
      location += dump.count;
    }
  }
}

TEST(WriteDumps, FramedByAProgramChangeAwayAndOneToTheFirstLocation) {
  SimulatedLink sim;
  std::vector<Bytes> records;
  for (int i = 0; i < 34; ++i) records.push_back(testing::k1Record("W" + std::to_string(i), 0x22));
  const auto plan = planSingleWrites(records, *parseLocation("ID8"), 1);  // ID8, iA1-iD8, EA1
  ASSERT_EQ(plan.size(), 3u);
  std::vector<Bytes> messages;
  for (const auto& dump : plan) messages.push_back(dump.message);
  const WriteRun run = writeDumps(*sim.link, 1, messages);
  EXPECT_EQ(run.problem, Problem::none);
  EXPECT_EQ(run.written, 3u);
  Bytes expected = byteString({0xC0, 1});  // IA2: after EA1's number, and no number written
  for (const Bytes& message : messages) expected += message;
  expected += byteString({0xC0, 31});  // ID8
  EXPECT_EQ(sim.ports->written(), expected);
  sim.clock.advance(1ms);  // the last program change is still on the wire
  const K1Model& k1 = sim.k1->k1();
  EXPECT_EQ(k1.single(31), records[0]);
  EXPECT_EQ(k1.single(32), records[1]);
  EXPECT_EQ(k1.single(63), records[32]);
  EXPECT_EQ(k1.single(64), records[33]);
  EXPECT_EQ(k1.programChange(), 31);
}

TEST(WriteDumps, WithEverySingleNumberWrittenTheFirstChangeSelectsAMulti) {
  SimulatedLink sim;
  std::vector<Bytes> records(64, testing::k1Record("All", 0x23));
  const auto plan = planSingleWrites(records, *parseLocation("iA1"), 1);  // iA1 .. ED8: numbers 0-63
  ASSERT_EQ(plan.size(), 2u);
  const WriteRun run = writeDumps(*sim.link, 1, {plan[0].message, plan[1].message});
  EXPECT_EQ(run.problem, Problem::none);
  EXPECT_EQ(sim.ports->written().substr(0, 2), byteString({0xC0, 64})) << "multi 1";
}

TEST(WriteDumps, TheK1IsGiven150MsAfterTheFirstProgramChangeAndNoMore) {
  SimulatedLink sim;
  const Bytes dump = sysex::oneSingleDump(testing::k1Record("Wait"), 5, 1);
  const WriteRun run = writeDumps(*sim.link, 1, {dump, dump});
  ASSERT_EQ(run.problem, Problem::none);
  const WatchedPorts& ports = *sim.ports;
  ASSERT_EQ(ports.written().size(), 2 + 2 * dump.size() + 2);
  const auto settled = ports.writtenAt(2) - ports.writtenAt(1);
  EXPECT_GE(settled, 150ms) << "before the first dump";
  EXPECT_LT(settled, 151ms);
  const auto between = ports.writtenAt(2 + dump.size()) - ports.writtenAt(2 + dump.size() - 1);
  EXPECT_LT(between, 100ms) << "the second dump waits only for the first's answer, about 43 ms";
}

// The program change before a run selects no location it writes.
TEST(ProgramChanges, AwayFromEveryLocationARunWrites) {
  const auto range = [](int first, int last) {
    std::vector<int> numbers;
    for (int n = first; n <= last; ++n) numbers.push_back(n);
    return numbers;
  };
  std::vector<int> everySingle = range(0, 127);
  const struct {
    const char* what;
    std::vector<int> singles;
    std::vector<int> multis;
    int away;
  } cases[] = {
      {"IA1-IA4: the number after the last", range(0, 3), {}, 4},
      {"iD8: round to IA1", {63}, {}, 0},
      {"IA6 and EA6 share a number", {5, 69}, {}, 6},
      {"send 1-66 --to iD7: every number", range(62, 127), {}, 64},
      {"every single and multis 1 and 2", everySingle, {64, 65}, 66},
      {"a full restore: every single and multi", everySingle, range(64, 95), 64},
  };
  for (const auto& c : cases) {
    const int away = programChanges::awayFrom(c.singles, c.multis);
    EXPECT_EQ(away, c.away) << c.what;
    if (away < 64) {
      for (const int location : c.singles) EXPECT_NE(away, location & 63) << c.what;
    }
  }
}

TEST(WriteDumps, TheFirstAnswerButWriteCompleteStopsTheRun) {
  const Bytes internal = sysex::oneSingleDump(testing::k1Record("In"), 5, 1);
  const Bytes card = sysex::oneSingleDump(testing::k1Record("Card"), 70, 1);
  const K1Settings protect = K1Settings::memoryProtected();
  const K1Settings noCard = K1Settings::withoutCard();
  const K1Settings silent = K1Settings::midiOutUnplugged();
  const struct {
    const char* what;
    K1Settings k1;
    std::size_t written;
    Problem problem;
    int code;
    bool selects;  // the closing program change to IA6
  } cases[] = {
      {"all well", {}, 3, Problem::none, 0x40, true},
      {"memory protect", protect, 0, Problem::writeProtected, 0x42, false},
      {"no card", noCard, 1, Problem::noCard, 0x43, true},
      {"silent", silent, 0, Problem::noAnswer, 0, false},
  };
  for (const auto& c : cases) {
    SimulatedLink sim(c.k1);
    const WriteRun run = writeDumps(*sim.link, 1, {internal, card, internal});
    EXPECT_EQ(run.written, c.written) << c.what;
    EXPECT_EQ(run.problem, c.problem) << c.what;
    EXPECT_EQ(run.answerCode, c.code) << c.what;
    const std::vector<Bytes> messages = {internal, card, internal};
    const std::size_t sent = c.problem == Problem::none ? 3 : c.written + 1;
    Bytes expected = byteString({0xC0, 7});  // 5 and 6 are written
    for (std::size_t i = 0; i < sent; ++i) expected += messages[i];
    if (c.selects) expected += byteString({0xC0, 5});
    EXPECT_EQ(sim.ports->written(), expected) << c.what << ": nothing after the message that stopped the run";
  }
}

// A merger repeats each write answer. A repeat that comes after the next
// dump has crossed the wire, and before the K1's own answer to it, is a
// "write complete" that comes where the K1 refused: the link listens on for
// its own. Whatever the timing, the refused dump is not counted as written,
// and the closing program change waits for the K1's own answer.
TEST(WriteDumps, AWriteAnswerHeardAgainIsNeverTakenForTheNextDumps) {
  std::vector<Bytes> records;
  for (int i = 0; i < 32; ++i) records.push_back(testing::k1Record("Rep" + std::to_string(i), 0x24));
  const Bytes block = planSingleWrites(records, 32, 1).front().message;      // iA1-iD8
  const Bytes otherBlock = planSingleWrites(records, 0, 1).front().message;  // IA1-ID8
  const auto one = [&](int location) { return sysex::oneSingleDump(records[0], location, 1); };
  const struct {
    const char* what;
    std::vector<Bytes> messages;
  } runs[] = {
      {"three one-program dumps", {one(1), one(2), one(3)}},
      {"a block, then a one-program dump", {block, one(64)}},
      {"two blocks", {otherBlock, block}},
  };
  // The repeat of the first answer falls after the second dump has crossed
  // and before the K1's own answer to it from 33 ms after the first answer
  // (after a one-program dump) or 906 ms (after a block), for as long as the
  // K1 takes to answer.
  const int delays[] = {10, 40, 100};
  const int repeats[] = {5, 20, 33, 36, 39, 50, 80, 120, 906, 910};
  for (const auto& run : runs) {
    for (const int delay : delays) {
      for (const int repeat : repeats) {
        const std::string what = std::string(run.what) + ", answers after " + std::to_string(delay) +
                                 " ms, repeated after " + std::to_string(repeat) + " ms";
        MergedLink refused{std::chrono::milliseconds(delay), std::chrono::milliseconds(repeat)};
        refused.k1.protectDumps({false, true});
        const WriteRun stopped = writeDumps(*refused.link, 1, run.messages);
        EXPECT_EQ(stopped.problem, Problem::writeProtected) << what;
        EXPECT_EQ(stopped.written, 1u) << what;
        const Bytes written = refused.ports->written();
        ASSERT_GE(refused.k1.answered().size(), 2u) << what;
        EXPECT_EQ(programChanges::message(singleLocationsOf(run.messages[0]).front(), 1),
                  written.substr(written.size() - 2))
            << what;
        EXPECT_GE(refused.ports->writtenAt(written.size() - 2), refused.k1.answered()[1])
            << what << ": the closing program change after the K1's answer to the second dump";

        MergedLink taken{std::chrono::milliseconds(delay), std::chrono::milliseconds(repeat)};
        const WriteRun whole = writeDumps(*taken.link, 1, run.messages);
        EXPECT_EQ(whole.problem, Problem::none) << what << ": answers heard again that agree";
        EXPECT_EQ(whole.written, run.messages.size()) << what;
      }
    }
  }
}

// The repeat of a refusal taken for the next write, with the K1's own
// "write complete" after it: two answers that differ, and which is the
// K1's is not known. A repeat that comes before the dump has crossed, or
// after the K1's own answer, changes nothing.
TEST(WriteDump, AnswersThatDisagreeMakeTheOutcomeNotKnown) {
  const Bytes first = sysex::oneSingleDump(testing::k1Record("First"), 0, 1);
  const Bytes second = sysex::oneSingleDump(testing::k1Record("Second"), 64, 1);
  const struct {
    int delay;   // ms, from a dump's last byte to the K1's answer
    int repeat;  // ms, from the first answer to the merger's repeat of it
    Problem problem;
  } cases[] = {
      // The second dump has crossed 33 ms after the first answer began.
      {10, 5, Problem::none},
      {10, 30, Problem::none},
      {10, 36, Problem::answersDisagree},
      {10, 39, Problem::answersDisagree},
      {10, 50, Problem::none},  // after the K1's own, at 43 ms
      {40, 50, Problem::answersDisagree},
      {40, 80, Problem::none},
      {100, 120, Problem::answersDisagree},
      {100, 140, Problem::none},
  };
  for (const auto& c : cases) {
    MergedLink sim{std::chrono::milliseconds(c.delay), std::chrono::milliseconds(c.repeat)};
    sim.k1.protectDumps({true, false});
    ASSERT_EQ(writeDump(*sim.link, 1, first), Problem::writeProtected) << c.delay << " " << c.repeat;
    EXPECT_EQ(writeDump(*sim.link, 1, second), c.problem) << c.delay << " " << c.repeat;
  }
}

// A K1 answers a request with the dump, or with "no card" for the card: a
// write answer heard again while a dump is awaited is passed over.
TEST(ReadProgram, AWriteAnswerHeardAgainIsNoAnswerToARequest) {
  const Bytes record = testing::k1Record("Heard");
  const Bytes block = planSingleWrites(std::vector<Bytes>(32, record), 0, 1).front().message;
  // The request has crossed 5 ms after the write answer began, the dump
  // comes 10 ms later.
  for (const int repeat : {8, 12}) {
    MergedLink sim{10ms, std::chrono::milliseconds(repeat)};
    ASSERT_EQ(writeDump(*sim.link, 1, sysex::oneSingleDump(record, 5, 1)), Problem::none);
    const ProgramRead read = readProgram(*sim.link, 1, 0, 5);
    EXPECT_EQ(read.problem, Problem::none) << repeat << ": " << read.detail;
    EXPECT_EQ(read.dump, sysex::oneSingleDump(record, 5, 1)) << repeat;

    ASSERT_EQ(writeDump(*sim.link, 1, block), Problem::none);
    const BankRead bank = readBanks(*sim.link, 1, {Bank{0, 0x00}});
    EXPECT_EQ(bank.problem, Problem::none) << repeat << ": " << bank.detail;
    ASSERT_EQ(bank.blocks.size(), 1u) << repeat;
    EXPECT_EQ(bank.blocks.front(), block) << repeat;

    // "No card" answers the card alone.
    MergedLink noCard{10ms, std::chrono::milliseconds(repeat), K1Settings::withoutCard()};
    ASSERT_EQ(writeDump(*noCard.link, 1, sysex::oneSingleDump(record, 70, 1)), Problem::noCard);
    EXPECT_EQ(readProgram(*noCard.link, 1, 0, 5).problem, Problem::none) << repeat;
    EXPECT_EQ(readProgram(*noCard.link, 1, 1, 6).problem, Problem::noCard) << repeat;
  }
}

}  // namespace
}  // namespace vorquill
