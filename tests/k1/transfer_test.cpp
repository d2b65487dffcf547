#include "k1/transfer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <numeric>
#include <optional>
#include <regex>
#include <string>

#include "flow/send_patch.h"
#include "k1/sysex.h"
#include "midi/mpu401.h"
#include "support/program_fixture.h"

namespace vorquill {
namespace {

using namespace std::chrono_literals;
using testing::byteString;
using testing::fixtureRecord;
using testing::ProgramFixture;

// Answers every dump (the data byte F7) after 10 ms with `reply`.
void answerDumps(ProgramFixture& fixture, const Bytes& reply) {
  fixture.ports.onWrite([&fixture, reply](std::uint16_t port, std::uint8_t value) {
    if (port == mpuDataPort && value == 0xF7) fixture.ports.addInput(fixture.clock.current() + 10ms, reply, 320us);
  });
}

TEST(DumpChecksum, AddsFullByteValuesTo0xA5) {
  EXPECT_EQ(dumpChecksum(Bytes(87, '\0')), 0x25);
  Bytes sum5B(87, '\0');
  sum5B[0] = 0x5B;
  EXPECT_EQ(dumpChecksum(sum5B), 0x00);
  Bytes sumDA(87, '\0');
  sumDA[0] = static_cast<char>(0x80);
  sumDA[1] = 0x5A;
  EXPECT_EQ(dumpChecksum(sumDA), 0x7F) << "bytes of 0x80 and more count as they are";
  EXPECT_EQ(dumpChecksum(Bytes(87, '\xFF')), (0xA5 + 87 * 255) & 0x7F);
}

TEST(ReplyCode, FoundAfterTheFirstHeaderOfTheChannel) {
  const struct {
    const char* what;
    Bytes reply;
    int channel;
    int code;
  } cases[] = {
      {"clean answer", byteString({0xF0, 0x40, 0x00, 0x40, 0x00, 0x03, 0xF7}), 1, 0x40},
      {"leading bytes", byteString({0xFE, 0xF0, 0x40, 0x00, 0x40, 0x00, 0x03, 0xF7}), 1, 0x40},
      {"channel 16", byteString({0xF0, 0x40, 0x0F, 0x42, 0x00, 0x03, 0xF7}), 16, 0x42},
      {"wrong channel: the third byte decides", byteString({0xF0, 0x40, 0x00, 0x40, 0x00, 0x03, 0xF7}), 2, 0x00},
      {"wrong channel, third byte not zero", byteString({0xF0, 0x40, 0x05, 0x40, 0x00, 0x03, 0xF7}), 2, 0x05},
      {"the header at the end, cut off", byteString({0x12, 0x34, 0x56, 0xF0, 0x40, 0x00}), 1, 0},
      {"one byte", byteString({0xF0}), 1, 0},
      {"two bytes", byteString({0xF0, 0x40}), 1, 0},
      {"empty", Bytes(), 1, 0},
      {"0x00 answer", byteString({0xF0, 0x40, 0x00, 0x00, 0xF7}), 1, 0},
      {"unknown code", byteString({0xF0, 0x40, 0x00, 0x55, 0xF7}), 1, 0x55},
      {"the first header wins", byteString({0xF0, 0x40, 0x00, 0x43, 0xF0, 0x40, 0x00, 0x40, 0xF7}), 1, 0x43},
  };
  for (const auto& c : cases) EXPECT_EQ(replyCode(c.reply, c.channel), c.code) << c.what;
}

class SendTest : public ::testing::Test {
 protected:
  void SetUp() override { fixture.load({"Fretless", "Brass", "Pad"}); }
  // Row 13 from column 6, 40 characters: what covers "Sending...".
  Bytes status() const { return fixture.at(13, 6, 40); }

  ProgramFixture fixture;
  Program& program = fixture.program;
};

TEST_F(SendTest, OneSendAtThePortsForChannelsAndLocations) {
  const struct {
    int channel;
    int location;
    int bank;         // dump byte 6
    int number;       // dump byte 7
    int firstChange;  // the program change before the dump
  } cases[] = {
      {1, 0, 0, 0, 1},
      {1, 63, 0, 63, 64},
      {16, 64, 1, 0, 65},
      {16, 127, 1, 63, 0},
  };
  for (const auto& c : cases) {
    ProgramFixture local;
    local.load({"Fretless", "Brass"});
    local.program.selection.midiChannel = c.channel;
    local.program.selection.k1Program = c.location;
    local.program.selection.patchNo = 2;
    answerDumps(local, byteString({0xF0, 0x40, c.channel - 1, 0x40, 0x00, 0x03, 0xF7}));
    sendCurrentPatch(local.program);

    const int status = 0xC0 + c.channel - 1;
    const Bytes record = fixtureRecord("Brass");
    const Bytes dump = byteString({0xF0, 0x40, c.channel - 1, 0x20, 0x00, 0x03, c.bank, c.number}) + record +
                       byteString({dumpChecksum(record), 0xF7});
    ASSERT_EQ(dump.size(), 97u);
    EXPECT_EQ(local.ports.written(mpuDataPort),
              byteString({status, c.firstChange}) + dump + byteString({status, c.location}))
        << "channel " << c.channel << " location " << c.location;
    EXPECT_EQ(local.ports.written(mpuCommandPort), byteString({0xFF, 0x3F, 0xFF}));
    EXPECT_EQ(local.at(13, 6, 40), "...Sent to K1" + Bytes(27, ' '));
    EXPECT_EQ(local.bells(), 0);

    // The answer is read before the program change to the destination.
    const auto& accesses = local.ports.accesses();
    std::size_t lastReplyRead = 0;
    std::size_t lastChange = 0;
    for (std::size_t i = 0; i < accesses.size(); ++i) {
      if (!accesses[i].write && accesses[i].port == mpuDataPort && accesses[i].value == 0xF7) lastReplyRead = i;
      if (accesses[i].write && accesses[i].port == mpuDataPort && accesses[i].value == status) lastChange = i;
    }
    EXPECT_LT(lastReplyRead, lastChange);
  }
}

// The port accesses as text: "sBF" a status read giving 0xBF, "d40" a data
// read, "CFF" a command, "DF0" a data byte written; one space between.
std::string trace(const testing::ScriptedPorts& ports) {
  std::string text;
  char access[8];
  for (const auto& a : ports.accesses()) {
    const char kind = a.write ? (a.port == mpuCommandPort ? 'C' : 'D') : (a.port == mpuStatusPort ? 's' : 'd');
    std::snprintf(access, sizeof access, "%c%02X ", kind, a.value);
    text += access;
  }
  return text;
}

// The protocol as a pattern of port accesses. A drain reads the status until
// bit 7 shows nothing waiting; a data byte goes out after a drain and once
// bit 6 has cleared; each message and command ends with a drain.
std::string hex(int value) {
  char text[4];
  std::snprintf(text, sizeof text, "%02X", value & 0xFF);
  return text;
}
const std::string kDrain = "s[BF]F ";
const std::string kBit6Wait = "(?:sFF )*sBF ";
std::string commandPattern(int command) { return kDrain + "C" + hex(command) + " " + kDrain; }
std::string messagePattern(const Bytes& message) {
  std::string pattern;
  for (const char byte : message) pattern += kDrain + kBit6Wait + "D" + hex(static_cast<unsigned char>(byte)) + " ";
  return pattern + kDrain;
}
std::string replyPattern(const Bytes& reply) {
  std::string pattern;
  for (const char byte : reply) pattern += "(?:s[BF]F )*s[37]F d" + hex(static_cast<unsigned char>(byte)) + " ";
  return pattern;
}

TEST_F(SendTest, TheWholeSendAtThePorts) {
  const struct {
    int channel;
    int location;
  } cases[] = {{1, 0}, {1, 63}, {16, 64}, {16, 127}};
  for (const auto& c : cases) {
    ProgramFixture local;
    local.load({"Brass"});
    local.program.selection.midiChannel = c.channel;
    local.program.selection.k1Program = c.location;
    local.ports.setBusyReadsPerByte(2);  // bit 6 stays set for two reads after each byte
    const Bytes answer = byteString({0xF0, 0x40, c.channel - 1, 0x40, 0x00, 0x03, 0xF7});
    // The answer comes a few polls after the dump, a byte every 2 us.
    local.ports.onWrite([&local, answer](std::uint16_t port, std::uint8_t value) {
      if (port == mpuDataPort && value == 0xF7) local.ports.addInput(local.clock.current() + 3us, answer, 2us);
    });
    sendCurrentPatch(local.program);
    const int status = 0xC0 + c.channel - 1;
    const std::string expected =
        commandPattern(0xFF) + commandPattern(0x3F) + messagePattern(byteString({status, (c.location + 1) & 127})) +
        messagePattern(dumpMessage(fixtureRecord("Brass"), c.location, c.channel)) + kBit6Wait + replyPattern(answer) +
        messagePattern(byteString({status, c.location})) + commandPattern(0xFF);
    EXPECT_TRUE(std::regex_match(trace(local.ports), std::regex(expected)))
        << "channel " << c.channel << " location " << c.location << "\n"
        << trace(local.ports).substr(0, 400);
  }
}

TEST_F(SendTest, AnswersAreShownOnRow13) {
  const struct {
    int code;
    Bytes text;
  } cases[] = {
      {0x40, "...Sent to K1"},    {0x41, "...K1 write error"},    {0x42, "...K1 memory protect on"},
      {0x43, "...No card in K1"}, {0x00, "...K1 not responding"}, {0x55, "..."},
  };
  for (const auto& c : cases) {
    ProgramFixture local;
    local.load({"Pad"});
    answerDumps(local, byteString({0xF0, 0x40, 0x00, c.code, 0x00, 0x03, 0xF7}));
    sendCurrentPatch(local.program);
    EXPECT_EQ(local.at(13, 6, 40), c.text + Bytes(40 - c.text.size(), ' ')) << c.code;
    EXPECT_EQ(local.bells(), 0) << "answers are not beeped";
  }
}

// A clock or active sensing merged into the K1's answer changes nothing of
// what it says.
TEST_F(SendTest, RealTimeBytesInTheAnswerAreLeftOut) {
  const struct {
    Bytes reply;
    Bytes text;
  } cases[] = {
      {byteString({0xF0, 0xFE, 0x40, 0x00, 0x42, 0x00, 0x03, 0xF7}), "...K1 memory protect on"},
      {byteString({0xF0, 0x40, 0xFE, 0x00, 0xFE, 0x42, 0x00, 0x03, 0xF7}), "...K1 memory protect on"},
      {byteString({0xF8, 0xF0, 0xF8, 0x40, 0xF8, 0x00, 0xF8, 0x43, 0xF8, 0x00, 0x03, 0xF7}), "...No card in K1"},
      {byteString({0xFE, 0xF0, 0x40, 0x00, 0xFA, 0x40, 0x00, 0x03, 0xF7}), "...Sent to K1"},
  };
  for (const auto& c : cases) {
    ProgramFixture local;
    local.load({"Pad"});
    answerDumps(local, c.reply);
    sendCurrentPatch(local.program);
    EXPECT_EQ(local.at(13, 6, 40), c.text + Bytes(40 - c.text.size(), ' '));
    EXPECT_EQ(local.ports.written(mpuDataPort).size(), 101u) << "the same bytes went out";
  }
}

TEST_F(SendTest, SilenceShowsNotRespondingAfterTheBudgetAndStillFinishes) {
  const auto start = fixture.clock.current();
  sendCurrentPatch(program);
  EXPECT_EQ(status(), "...K1 not responding" + Bytes(20, ' '));
  EXPECT_EQ(fixture.ports.written(mpuCommandPort), byteString({0xFF, 0x3F, 0xFF}));
  EXPECT_EQ(fixture.ports.written(mpuDataPort).size(), 101u);
  EXPECT_GE(fixture.clock.current() - start, kReplyBudget);
  EXPECT_LT(fixture.clock.current() - start, kReplyBudget + 50ms);
}

// An interface that goes away once it has the dump: as it takes the last
// byte, during the wait for the answer, or in the middle of the answer. The
// send ends as the interface's fault alone; the K1 is never said to be
// silent, not even for a moment.
TEST(SendSingle, AnInterfaceThatGoesAwayAfterTheDumpIsNamedNotTheK1) {
  const struct {
    const char* what;
    Clock::Duration goneAfter;  // from the dump's last byte
    Bytes answerBegun;
  } cases[] = {
      {"as it takes the last byte", 0ms, ""},
      {"while the answer is awaited", 300ms, ""},
      {"in the middle of the answer", 50ms, byteString({0xF0, 0x40, 0x00})},
  };
  for (const auto& c : cases) {
    testing::ManualClock clock;
    testing::ScriptedPorts ports(clock);
    std::optional<Clock::TimePoint> goneAt;
    ports.onWrite([&](std::uint16_t port, std::uint8_t value) {
      if (port != mpuDataPort || value != 0xF7 || goneAt) return;
      goneAt = clock.current() + c.goneAfter;
      ports.addInput(clock.current() + 10ms, c.answerBegun, 320us);
    });
    clock.onReading([&](Clock::TimePoint now) {
      if (goneAt && now >= *goneAt) ports.setAbsent(true);
    });
    int answers = 0;
    const SendOutcome outcome =
        sendSingle(ports, clock, fixtureRecord("Gone"), Destination{1, 0}, [&](const SendOutcome&) { ++answers; });
    EXPECT_TRUE(outcome.interfaceTimedOut) << c.what;
    EXPECT_EQ(answers, 0) << c.what << ": an answer was shown";
  }
}

TEST_F(SendTest, RecordBytesGoOutAsTheyStand) {
  Bytes record = fixtureRecord("Fretless");
  record[40] = static_cast<char>(0x80);
  record[86] = static_cast<char>(0xFF);
  fixture.files.contents("k1Index.dat").replace(0, 87, record);
  sendCurrentPatch(program);
  EXPECT_EQ(fixture.ports.written(mpuDataPort).substr(2 + 8, 87), record);
  EXPECT_EQ(static_cast<unsigned char>(fixture.ports.written(mpuDataPort)[2 + 95]), dumpChecksum(record));
}

TEST_F(SendTest, ANameInNoRecordIsReportedAndNothingIsSent) {
  fixture.setLibrary(testing::fixtureDataFile({"fretless"}),
                     testing::fixtureIndexFile(testing::fixturePatches({"Fretless"})));
  fixture.load();
  sendCurrentPatch(program);
  EXPECT_EQ(fixture.at(13, 6, 26), "...Patch not in data file ") << "case counts";
  EXPECT_EQ(fixture.bells(), 1);
  EXPECT_TRUE(fixture.ports.accesses().empty()) << "the interface is not touched";
}

TEST_F(SendTest, EachLineOfANameSendsItsOwnRecordOfIt) {
  Bytes data = testing::fixtureDataFile({"Other"}) + fixtureRecord("Pad", 0x22) + fixtureRecord("Pad", 0x33);
  fixture.setLibrary(data, testing::fixtureIndexFile(testing::fixturePatches({"Pad", "Other", "Pad"})));
  fixture.load();
  sendCurrentPatch(program);
  EXPECT_EQ(fixture.ports.written(mpuDataPort).substr(10, 87), fixtureRecord("Pad", 0x22));
  ProgramFixture second;
  second.setLibrary(data, testing::fixtureIndexFile(testing::fixturePatches({"Pad", "Other", "Pad"})));
  second.load();
  second.program.selection.patchNo = 3;
  sendCurrentPatch(second.program);
  EXPECT_EQ(second.ports.written(mpuDataPort).substr(10, 87), fixtureRecord("Pad", 0x33));
}

TEST_F(SendTest, AnIncompleteLastRecordIsNotSent) {
  fixture.setLibrary(testing::fixtureDataFile({"Whole"}) + fixtureRecord("Part").substr(0, 50),
                     testing::fixtureIndexFile(testing::fixturePatches({"Whole", "Part"})));
  fixture.load();
  ASSERT_EQ(program.library.patchCount, 2);
  program.selection.patchNo = 2;
  sendCurrentPatch(program);
  EXPECT_EQ(fixture.at(13, 6, 27), "...Patch record incomplete ");
  EXPECT_EQ(fixture.bells(), 1);
  EXPECT_TRUE(fixture.ports.accesses().empty());
}

TEST_F(SendTest, AnInterfaceThatIsNotThereIsReportedWithinAboutASecond) {
  for (const bool flooding : {false, true}) {
    ProgramFixture local;
    local.load({"Pad"});
    local.ports.setAbsent(!flooding);
    local.ports.setFlooding(flooding);
    const auto start = local.clock.current();
    sendCurrentPatch(local.program);
    EXPECT_EQ(local.at(13, 6, 40), "...MIDI interface not responding" + Bytes(8, ' ')) << flooding;
    EXPECT_EQ(local.bells(), 1);
    ASSERT_FALSE(local.ports.accesses().empty());
    const auto& last = local.ports.accesses().back();
    EXPECT_TRUE(last.write && last.port == mpuCommandPort && last.value == 0xFF) << "the interface is reset";
    EXPECT_LT(local.clock.current() - start, 1100ms) << flooding;
  }
}

TEST_F(SendTest, ADeviceThatEchoesEveryByte) {
  // Echoes that come at once are drained while the dump goes out: no reply.
  // Late ones make the reply: the echoed program change and dump, whose
  // byte after the header is the dump's function code 0x20, no answer.
  const std::pair<Clock::Duration, Bytes> cases[] = {{0us, "...K1 not responding"}, {100us, "..."}, {2ms, "..."}};
  for (const auto& [delay, text] : cases) {
    ProgramFixture local;
    local.load({"Pad"});
    local.ports.onWrite([&local, delay = delay](std::uint16_t port, std::uint8_t value) {
      if (port == mpuDataPort) local.ports.addInput(local.clock.current() + delay, Bytes(1, static_cast<char>(value)));
    });
    sendCurrentPatch(local.program);
    EXPECT_EQ(local.at(13, 6, 40), text + Bytes(40 - text.size(), ' ')) << delay.count();
    EXPECT_EQ(local.ports.written(mpuCommandPort), byteString({0xFF, 0x3F, 0xFF})) << "the send went through";
  }
}

TEST_F(SendTest, ARecordCutShortWhileTheProgramRunsIsRefused) {
  fixture.files.contents("k1Index.dat").resize(87 + 50);  // the second record loses its tail
  program.selection.patchNo = 2;
  sendCurrentPatch(program);
  EXPECT_EQ(fixture.at(13, 6, 26), "...Patch record incomplete");
  EXPECT_TRUE(fixture.ports.accesses().empty());
  fixture.files.contents("k1Index.dat").clear();
  program.selection.patchNo = 1;
  sendCurrentPatch(program);
  EXPECT_EQ(fixture.at(13, 6, 26), "...Patch record incomplete") << "a data file emptied meanwhile";
}

TEST_F(SendTest, ADataFileGrownWhileTheProgramRunsIsReadAsItIsNow) {
  Bytes& data = fixture.files.contents("k1Index.dat");
  data.replace(87 + 40, 1, "");  // patch 2's record changed on disk
  data += fixtureRecord("Later");
  program.selection.patchNo = 2;
  answerDumps(fixture, byteString({0xF0, 0x40, 0x00, 0x40, 0x00, 0x03, 0xF7}));
  sendCurrentPatch(program);
  EXPECT_EQ(fixture.ports.written(mpuDataPort).substr(10, 87), data.substr(87, 87));
  EXPECT_EQ(fixture.at(13, 6, 13), "...Sent to K1");
}

TEST_F(SendTest, AnEmptyLibraryHasNothingToSend) {
  fixture.load({});
  sendCurrentPatch(program);
  EXPECT_EQ(fixture.at(13, 6, 25), "...Patch not in data file");
  EXPECT_EQ(fixture.bells(), 1);
}

}  // namespace
}  // namespace vorquill
