// The K1 commands over the real device path: a MIDI device file that is a
// pseudo-terminal, with a K1 model at its far end that listens on one
// channel and takes and sends bytes at the wire's rate.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>

#include "host/interrupts.h"
#include "host/posix/posix_files.h"
#include "k1/sysex.h"
#include "librarian/commands/run_tool.h"
#include "librarian/content/library_check.h"
#include "patch_library/library.h"
#include "sim/k1_model.h"
#include "support/k1_dumps.h"
#include "support/library_fixture.h"
#include "support/pty_k1.h"
#include "support/shared_names.h"
#include "support/state_folder_for_test.h"
#include "support/temp_dir.h"

namespace vorquill {
namespace {

using namespace std::chrono_literals;
using namespace vorquill::testing;
namespace fs = std::filesystem;

struct Outcome {
  int status;
  std::string out;
  std::string err;
  double seconds;
};

Outcome run(std::vector<std::string> arguments, const std::string& device) {
  arguments.insert(arguments.end(), {"--midi", device});
  std::ostringstream out;
  std::ostringstream err;
  const auto start = std::chrono::steady_clock::now();
  const int status = tool::runTool(arguments, out, err);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return {status, out.str(), err.str(), took.count()};
}

Outcome run(std::vector<std::string> arguments, const PtyK1& k1) { return run(std::move(arguments), k1.slavePath()); }

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A run that has not ended by then hangs. How long a run takes is the
// benchmarks' (bench/), and the budgets are kept on a clock of the test's
// own in the tests of k1/ and of the commands in process: on a loaded
// machine a real run takes longer.
constexpr double kHangs = 20.0;

PtyK1::Options atWireRate(K1Settings settings = {}) { return PtyK1::Options{settings, 10ms, true}; }

K1Settings onChannel(int channel) {
  K1Settings settings;
  settings.channel = channel;
  return settings;
}

// The block a K1 holds for bank kk of a memory, on `channel`.
Bytes heldBlock(const PtyK1& k1, int memory, int bank, int channel) {
  std::vector<Bytes> records;
  for (int i = 0; i < 32; ++i) {
    records.push_back(bank == 0x40 ? k1.multiRecord(memory * 32 + i)
                                   : k1.singleRecord(sysex::firstLocationOf(memory, bank) + i));
  }
  return sysex::blockDump(records, memory, bank, channel);
}

Bytes programChange(int program, int channel = 1) { return byteString({0xC0 + channel - 1, program}); }

// The machine ID request on channels 1 to 16, as find sends it.
Bytes everyChannelAsked() {
  Bytes requests;
  for (int channel = 1; channel <= 16; ++channel) requests += sysex::machineIdRequest(channel);
  return requests;
}

class K1OverAPty : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return dir.file(name); }
  std::vector<Bytes> libraryOf(int count, const std::string& prefix) {
    std::vector<std::string> names;
    std::vector<Bytes> records;
    Bytes data;
    for (int i = 1; i <= count; ++i) {
      names.push_back(prefix + std::to_string(i));
      records.push_back(k1Record(names.back(), static_cast<char>(0x10 + i)));
      data += records.back();
    }
    fs::create_directories(dir.path() / "lib");
    dir.write("lib/k1Index.dat", data);
    dir.write("lib/k1Index.txt", fixtureIndexFile(fixturePatches(names)));
    return records;
  }

  TempDir dir;
};

TEST_F(K1OverAPty, BackupFindsTheK1OnItsChannelAndKeepsItsBlocksAsSent) {
  PtyK1 k1(atWireRate(onChannel(3)));
  const Outcome result = run({"backup", "-o", path("bk")}, k1);
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(has(result.err, "K1 found on MIDI channel 3\n")) << result.err;
  EXPECT_EQ(dir.read("bk/k1-backup.syx"),
            heldBlock(k1, 0, 0x00, 3) + heldBlock(k1, 0, 0x20, 3) + heldBlock(k1, 0, 0x40, 3));
  PosixFileSystem files(path("bk"));
  EXPECT_EQ(tool::checkLibrary(files).problemCount, 0);
  EXPECT_LT(result.seconds, kHangs);
}

TEST_F(K1OverAPty, AK1OnAnotherChannelIsNamedAndNothingIsWrittenOnTheOneGiven) {
  libraryOf(2, "W");
  const struct {
    std::vector<std::string> arguments;
    std::string says;
    Bytes asked;  // all the K1 receives: the first request on channel 5, then the search
  } cases[] = {
      // A write is preceded by the machine ID request on the channel given.
      {{"send", "1-2", "--to", "IA1", "--library", path("lib")},
       "no K1 answered on channel 5; a K1 answered on channel 3: use --channel 3; nothing was written\n",
       sysex::machineIdRequest(5)},
      // A read is its own first request.
      {{"backup", "-o", path("bk")},
       "no K1 answered on channel 5; a K1 answered on channel 3: use --channel 3\n",
       sysex::blockDumpRequest(0, 0x00, 5)},
  };
  for (const auto& c : cases) {
    PtyK1 k1(atWireRate(onChannel(3)));
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.end(), {"--channel", "5"});
    const Outcome result = run(arguments, k1);
    EXPECT_EQ(result.status, 1) << c.arguments[0];
    EXPECT_EQ(result.err, "vorquill-library: " + c.says) << c.arguments[0];
    EXPECT_EQ(k1.received(), c.asked + everyChannelAsked()) << c.arguments[0];
    EXPECT_FALSE(k1.single(0).has_value()) << c.arguments[0];
    EXPECT_EQ(k1.programChange(), std::nullopt) << c.arguments[0];
  }
  EXPECT_FALSE(fs::exists(path("bk")));
}

TEST_F(K1OverAPty, FindAsksAllChannelsAtOnceAndTakesALateAnswer) {
  // A K1 that answers 30 ms after a request has reached it.
  for (const int channel : {1, 16}) {
    PtyK1 k1(PtyK1::Options{onChannel(channel), 30ms, true});
    const Outcome result = run({"find"}, k1);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "K1 found on MIDI channel " + std::to_string(channel) + "\n");
    EXPECT_TRUE(k1.waitForBytes(everyChannelAsked().size())) << channel << ": the K1 takes them in at the wire's rate";
    EXPECT_EQ(k1.received(), everyChannelAsked());
    EXPECT_LT(result.seconds, kHangs) << channel;
  }
}

TEST_F(K1OverAPty, ACorruptBlockIsAskedForAgainTwiceAtMost) {
  const Bytes askIA = byteString({0xF0, 0x40, 0x00, 0x01, 0x00, 0x03, 0x00, 0x00, 0xF7});
  const Bytes askiA = byteString({0xF0, 0x40, 0x00, 0x01, 0x00, 0x03, 0x00, 0x20, 0xF7});
  const Bytes askMultis = byteString({0xF0, 0x40, 0x00, 0x01, 0x00, 0x03, 0x00, 0x40, 0xF7});
  const struct {
    std::vector<int> corrupted;  // which of the dumps the K1 sends, from 1
    int status;
    Bytes asked;
  } cases[] = {
      // The i/e singles twice: the third comes whole.
      {{2, 3}, 0, askIA + askiA + askiA + askiA + askMultis},
      // Three times: given up, and the multis never asked.
      {{2, 3, 4}, 1, askIA + askiA + askiA + askiA},
  };
  for (const auto& c : cases) {
    const std::string what = std::to_string(c.corrupted.size()) + " corrupt";
    PtyK1 k1(atWireRate());
    for (const int dump : c.corrupted) k1.corruptDump(dump);
    fs::remove_all(path("bk"));
    const Outcome result = run({"backup", "--channel", "1", "-o", path("bk")}, k1);
    EXPECT_EQ(result.status, c.status) << what << ": " << result.err;
    EXPECT_EQ(k1.received(), c.asked) << what;
    const Bytes syx = dir.read("bk/k1-backup.syx");
    EXPECT_EQ(syx.substr(0, 2825), heldBlock(k1, 0, 0x00, 1)) << what;
    if (c.status == 0) {
      EXPECT_EQ(syx.substr(2825, 2825), heldBlock(k1, 0, 0x20, 1)) << what << ": the good copy";
    } else {
      EXPECT_EQ(syx.size(), 2825u) << what;
      EXPECT_TRUE(has(result.err,
                      "could not read the singles iA1-iD8: the checksum of record 1 (iA1) does not match (asked 3 "
                      "times)\n"))
          << what << ": " << result.err;
      EXPECT_TRUE(has(result.err, "not backed up: singles iA1-iD8 and multis of the internal memory"))
          << what << ": " << result.err;
    }
  }
}

TEST_F(K1OverAPty, ABackupWarnsOfEachNameWithAControlByteAndKeepsItAsTheK1HoldsIt) {
  std::vector<Bytes> internal = blockRecords("I");
  internal[2] = k1Record(Bytes("Bell\x07", 5), 0x21);
  std::vector<Bytes> other = blockRecords("i");
  other[9] = k1Record(Bytes("\x1b[2J\x1b[2J", 9), 0x22);  // twice, but one warning for the name
  PtyK1 k1(atWireRate());
  k1.load(singleBlockDump(internal, 0, 0x00) + singleBlockDump(other, 0, 0x20));
  const Outcome result = run({"backup", "--channel", "1", "-o", path("bk")}, k1);
  ASSERT_EQ(result.status, 0) << result.err;
  // After the progress lines, on stderr; the report on stdout.
  EXPECT_TRUE(has(result.err,
                  "\nvorquill-library: warning: patch 3 (IA3) has the control byte 0x07 in its name; it is kept as "
                  "the K1 holds it\n"
                  "vorquill-library: warning: patch 42 (iB2) has the control byte 0x1B in its name; it is kept as "
                  "the K1 holds it\n"))
      << result.err;
  EXPECT_EQ(result.out, "vorquill-library: backed up 64 singles and 32 multis from the K1 on MIDI channel 1 into " +
                            path("bk") + "\n");
  const Bytes data = dir.read("bk/k1Index.dat");
  EXPECT_EQ(data.substr(2 * 87, 87), internal[2]);
  EXPECT_EQ(data.substr(41 * 87, 87), other[9]);
}

TEST_F(K1OverAPty, ABankGoesAsOneBlockAndARangeAcrossBanksAsOneProgramDumps) {
  const std::vector<Bytes> records = libraryOf(40, "Pty");
  PtyK1 k1(atWireRate());
  // The writes alone: what is there is neither kept nor read back.
  const std::vector<std::string> unguarded = {"--no-history", "--no-verify"};
  std::vector<std::string> arguments = {"send", "1-32", "--to", "iA1", "--library", path("lib"), "--channel", "1"};
  arguments.insert(arguments.end(), unguarded.begin(), unguarded.end());
  const Outcome bank = run(arguments, k1);
  ASSERT_EQ(bank.status, 0) << bank.err;
  const std::vector<Bytes> first32(records.begin(), records.begin() + 32);
  const Bytes block = sysex::blockDump(first32, 0, 0x20, 1);
  // Before anything is written, one machine ID request makes sure that the
  // K1 answers on channel 1. The last bytes may still be on their way when
  // the command ends.
  const Bytes probe = sysex::machineIdRequest(1);
  EXPECT_TRUE(k1.waitForBytes(probe.size() + 2 + block.size() + 2));
  EXPECT_EQ(k1.received(), probe + programChange(0) + block + programChange(32));
  for (int i = 0; i < 32; ++i) EXPECT_EQ(k1.single(32 + i), records[static_cast<std::size_t>(i)]) << i;

  const std::size_t before = k1.received().size();
  arguments = {"send", "34-40", "--to", "ID6", "--library", path("lib"), "--channel", "1"};
  arguments.insert(arguments.end(), unguarded.begin(), unguarded.end());
  const Outcome across = run(arguments, k1);
  ASSERT_EQ(across.status, 0) << across.err;
  Bytes expected = probe + programChange(36);  // after iA4's number, 35
  for (int i = 0; i < 7; ++i) expected += oneSingleDump(records[static_cast<std::size_t>(33 + i)], 29 + i);
  expected += programChange(29);
  EXPECT_TRUE(k1.waitForBytes(before + expected.size()));
  EXPECT_EQ(k1.received().substr(before), expected);
  EXPECT_EQ(k1.single(31), records[35]) << "ID8";
  EXPECT_EQ(k1.single(35), records[39]) << "iA4";
  EXPECT_EQ(k1.programChange(), 29) << "ID6 plays";
}

TEST_F(K1OverAPty, ASendThatWritesEverySingleNumberMovesTheK1ToAMultiFirst) {
  const std::vector<Bytes> records = libraryOf(66, "M");
  PtyK1 k1(atWireRate());
  // The writes alone, so that the last bytes are the closing program change.
  const Outcome sent = run(
      {"send", "1-66", "--to", "iD7", "--library", path("lib"), "--channel", "1", "--no-history", "--no-verify"}, k1);
  ASSERT_EQ(sent.status, 0) << sent.err;
  EXPECT_EQ(k1.received().substr(5, 2), programChange(64)) << "multi 1: iD7 to eD8 take every number";
  EXPECT_TRUE(k1.waitForBytes(5 + 2 + 2 * 97 + 2 * 2825 + 2));
  EXPECT_EQ(k1.received().substr(k1.received().size() - 2), programChange(62)) << "iD7 plays";
  EXPECT_EQ(k1.single(127), records[65]);
}

TEST_F(K1OverAPty, AnInterruptStopsASendBetweenTwoDumpsAndSaysWhatWasWritten) {
  libraryOf(12, "S");
  PtyK1 k1(atWireRate());
  // Ctrl-C while the K1 takes the fourth dump (after the machine ID request,
  // 5 bytes): that one is finished first.
  k1.atByteCount(5 + 2 + 3 * 97 + 50, [] { ::kill(::getpid(), SIGINT); });
  const Outcome result = run(
      {"send", "1-12", "--to", "IA1", "--library", path("lib"), "--channel", "1", "--no-history", "--no-verify"}, k1);
  EXPECT_EQ(result.status, 130);
  EXPECT_EQ(interruptingSignal(), SIGINT);
  EXPECT_TRUE(has(result.err,
                  "vorquill-library: interrupted\n"
                  "vorquill-library: written: patches 1-4 to IA1-IA4\n"
                  "vorquill-library: not written: patches 5-12 to IA5-IB4\n"
                  "vorquill-library: IA1 is selected\n"))
      << result.err;
  EXPECT_TRUE(k1.waitForBytes(5 + 2 + 4 * 97 + 2));
  EXPECT_EQ(k1.programChange(), 0);
  EXPECT_FALSE(k1.single(4).has_value());
}

TEST_F(K1OverAPty, TheK1sRefusalsAndSilenceStopTheRun) {
  libraryOf(3, "F");
  const K1Settings protect = K1Settings::memoryProtected();
  const K1Settings noCard = K1Settings::withoutCard();
  const K1Settings silent = K1Settings::midiOutUnplugged();
  const struct {
    const char* what;
    K1Settings settings;
    bool history;
    std::size_t mutedAfter;  // bytes sent, then its MIDI OUT is pulled out; 0: never
    const char* to;
    const char* says;
    std::vector<int> written;  // what the K1 holds afterwards
  } cases[] = {
      {"protect",
       protect,
       true,
       0,
       "IA1",
       "K1 memory protect on: the K1 did not write patch 1 'F1        ' to IA1; turn INT PROTECT off among the "
       "K1's SYSTEM settings to write its internal memory",
       {}},
      // What is there cannot be read, so nothing is written.
      {"no card",
       noCard,
       true,
       0,
       "iD8",
       "could not read what EA1 holds, to keep it before writing over it: No card in K1; check that a card is in "
       "the K1's card slot; nothing was written",
       {}},
      // Nothing is written on a channel where no K1 answered.
      {"silent",
       silent,
       true,
       0,
       "IA1",
       "no K1 answered on channel 1, nor on any other channel; check that the K1's MIDI OUT is connected to the "
       "interface's MIDI IN",
       {}},
      // It answered the machine ID request, then nothing more: what is there
      // cannot be read (it is asked twice), or with the writes alone, the
      // dump goes unanswered and the run stops all the same.
      {"silent after its first answer",
       {},
       true,
       sysex::kAnswerLength,
       "IA1",
       "could not read what IA1 holds, to keep it before writing over it: K1 not responding; check",
       {}},
      {"no card, unguarded",
       noCard,
       false,
       0,
       "iD8",
       "No card in K1: the K1 did not write patch 2 'F2        ' to EA1; check that a card is in the K1's card slot",
       {63}},
      {"silent after its first answer, unguarded",
       {},
       false,
       sysex::kAnswerLength,
       "IA1",
       "K1 not responding after patch 1 'F1        ' to IA1; whether the K1 wrote it is not known",
       {0}},
  };
  for (const auto& c : cases) {
    PtyK1 k1(atWireRate(c.settings));
    if (c.mutedAfter > 0) k1.muteAfterSending(c.mutedAfter);
    std::vector<std::string> arguments = {"send", "1-3", "--to", c.to, "--library", path("lib"), "--channel", "1"};
    if (!c.history) arguments.push_back("--no-history");
    const Outcome result = run(arguments, k1);
    EXPECT_EQ(result.status, 1) << c.what;
    EXPECT_TRUE(has(result.err, c.says)) << c.what << ": " << result.err;
    EXPECT_LT(result.seconds, kHangs) << c.what;
    for (const int slot : {0, 1, 2, 63, 64, 65}) {
      const bool written = std::find(c.written.begin(), c.written.end(), slot) != c.written.end();
      EXPECT_EQ(k1.single(slot).has_value(), written) << c.what << ", slot " << slot;
    }
  }
}

TEST_F(K1OverAPty, AnInterfaceUnpluggedInTheMiddleOfABlockEndsTheBackup) {
  PtyK1 k1(atWireRate());
  k1.hangUpAfterSending(2825 + 1500);  // the first block, then half the second
  const Outcome result = run({"backup", "--channel", "1", "-o", path("bk")}, k1);
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(has(result.err, "could not read the singles iA1-iD8: MIDI interface not responding")) << result.err;
  EXPECT_TRUE(has(result.err, "not backed up: singles iA1-iD8 and multis of the internal memory")) << result.err;
  EXPECT_EQ(dir.read("bk/k1-backup.syx"), heldBlock(k1, 0, 0x00, 1)) << "the block that came whole is kept";
  EXPECT_LT(result.seconds, kHangs);
}

TEST_F(K1OverAPty, ADeviceThatGoesAwayAfterADumpIsTheInterfaceNotTheK1) {
  libraryOf(3, "G");
  PtyK1 k1(atWireRate());
  k1.hangUpAfter(2 + 97);  // the program change and the first dump
  const Outcome result = run({"send", "1", "--to", "IA1", "--library", path("lib"), "--channel", "1"}, k1);
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(has(result.err, "MIDI interface not responding after patch 1 'G1        ' to IA1")) << result.err;
  EXPECT_TRUE(has(result.err, "check that the MIDI interface is plugged in and works")) << result.err;
  EXPECT_FALSE(has(result.err, "K1's MIDI OUT")) << result.err;
  EXPECT_LT(result.seconds, kHangs);
}

TEST_F(K1OverAPty, ADeviceThatFloodsItsInputEndsTheRunWithinASecond) {
  // Its input never runs dry however fast it is read, as a thread writing
  // into a pseudo-terminal cannot promise.
  const Outcome result = run({"backup", "--channel", "1", "-o", path("bk")}, std::string("/dev/zero"));
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(has(result.err, "MIDI interface not responding")) << result.err;
  EXPECT_LT(result.seconds, kHangs) << result.err;
  EXPECT_FALSE(fs::exists(path("bk")));
}

TEST_F(K1OverAPty, ARestoreOfABackupPutsEverythingBackWhereItCameFrom) {
  PtyK1 original(atWireRate());
  original.load(singleBlockDump(blockRecords("Int"), 0, 0x00) + singleBlockDump(blockRecords("Card"), 1, 0x20));
  ASSERT_EQ(run({"backup", "--card", "--channel", "1", "-o", path("bk")}, original).status, 0);

  PtyK1 other(atWireRate(onChannel(7)));  // another K1, as it came from the factory
  const Outcome restored = run({"restore", path("bk/k1-backup.syx")}, other);
  ASSERT_EQ(restored.status, 0) << restored.err;
  EXPECT_TRUE(has(restored.out,
                  "restored 6 dumps on MIDI channel 7: singles IA1-ID8, singles iA1-iD8, multis of "
                  "the internal memory, singles EA1-ED8, singles eA1-eD8, multis of the card"))
      << restored.out;
  for (int slot = 0; slot < 128; ++slot) EXPECT_EQ(other.singleRecord(slot), original.singleRecord(slot)) << slot;
  for (int slot = 0; slot < 64; ++slot) EXPECT_EQ(other.multiRecord(slot), original.multiRecord(slot)) << slot;
  EXPECT_EQ(other.singleRecord(0).substr(0, 4), "Int1");
  EXPECT_TRUE(other.waitForBytes(16 * 5 + 2 + 16182 + 2));  // the search first
  EXPECT_EQ(other.programChange(), 0) << "IA1 is selected";
}

// A merger repeats each write answer. The K1's memory protect goes on once
// the first dump is written: whenever the repeat of its answer comes (while
// the second dump crosses the wire, or after it and before the K1's own
// answer to it, or later) and however soon the K1 answers, the second dump
// is never called written, and the closing program change goes out only
// after the K1's own answer to it.
TEST_F(K1OverAPty, AnAnswerHeardTwiceIsNotTakenForTheNextDumps) {
  const std::vector<Bytes> records = libraryOf(33, "Twice");
  dir.write("three.syx", singleBlockDump(blockRecords("Int"), 0, 0x00) + singleBlockDump(blockRecords("Sec"), 0, 0x20) +
                             oneSingleDump(records[0], 5));
  constexpr std::size_t kBlock = 2825;
  const std::vector<std::string> three = {"send", "1-3", "--to", "IA1", "--library", path("lib")};
  const std::string second = "K1 memory protect on: the K1 did not write patch 2 'Twice2    ' to IA2";
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    std::size_t secondBegins;  // bytes the K1 has received when the second dump begins
    std::size_t received;      // all it receives: the second dump, and the closing program change
    int answerDelay;           // ms
    int repeat;                // ms after the answer began
    std::string says;
  };
  // The machine ID request, the program change away, the first dump.
  const std::size_t one = 5 + 2 + 97;
  const std::size_t block = 5 + 2 + kBlock;
  const Case cases[] = {
      // The second dump has crossed 33 ms after the first answer began; the
      // K1's own answer to it comes its answer delay later.
      {"during the second dump", three, 2 + 97, one + 97 + 2, 10, 5, second},
      {"during the second dump", three, 2 + 97, one + 97 + 2, 10, 20, second},
      {"as the second dump ends", three, 2 + 97, one + 97 + 2, 10, 33, second},
      {"before the K1's own", three, 2 + 97, one + 97 + 2, 10, 36, second},
      {"before the K1's own", three, 2 + 97, one + 97 + 2, 10, 39, second},
      {"after the K1's own", three, 2 + 97, one + 97 + 2, 10, 50, second},
      {"during the second dump", three, 2 + 97, one + 97 + 2, 40, 20, second},
      {"before the K1's own", three, 2 + 97, one + 97 + 2, 40, 36, second},
      {"before the K1's own", three, 2 + 97, one + 97 + 2, 40, 50, second},
      {"after the K1's own", three, 2 + 97, one + 97 + 2, 40, 80, second},
      {"a block, then a one-program dump",
       {"send", "1-33", "--to", "IA1", "--library", path("lib")},
       2 + kBlock,
       block + 97 + 2,
       10,
       36,
       "K1 memory protect on: the K1 did not write patch 33 'Twice33   ' to iA1"},
      // The second block has crossed 906 ms after the first answer began.
      {"restore: a block, then the next",
       {"restore", path("three.syx")},
       2 + kBlock,
       block + kBlock + 2,
       40,
       930,
       "K1 memory protect on: the K1 did not write the singles iA1-iD8 of " + path("three.syx") + " (offset 2825)"},
  };
  for (const auto& c : cases) {
    const std::string what = std::string(c.what) + ", answers after " + std::to_string(c.answerDelay) +
                             " ms, repeated after " + std::to_string(c.repeat) + " ms";
    PtyK1::Options options = atWireRate();
    options.answerDelay = std::chrono::milliseconds(c.answerDelay);
    options.repeatWriteAnswersAfter = std::chrono::milliseconds(c.repeat);
    PtyK1 k1(options);
    // The K1 is asked on its channel before the first write.
    const std::size_t asked = sysex::machineIdRequest(1).size();
    k1.atByteCount(asked + c.secondBegins + 1, [&k1] { k1.setMemoryProtect(true); });
    // The writes alone, one after another: nothing read in between.
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.end(), {"--channel", "1", "--no-history", "--no-verify"});
    const Outcome result = run(arguments, k1);
    EXPECT_EQ(result.status, 1) << what << ": " << result.err;
    EXPECT_TRUE(has(result.err, c.says)) << what << ": " << result.err;
    EXPECT_TRUE(has(result.err, "vorquill-library: not written: ")) << what << ": " << result.err;
    ASSERT_TRUE(k1.waitForBytes(c.received)) << what;
    const Bytes received = k1.received();
    ASSERT_EQ(received.size(), c.received) << what << ": nothing after the refused dump but the program change";
    ASSERT_EQ(received.substr(received.size() - 2), programChange(0)) << what << ": IA1 selected last";
    const auto arrivals = k1.arrivals();
    const auto answers = k1.answersDone();
    ASSERT_EQ(answers.size(), 3u) << what << ": the machine ID and the two dumps answered";
    EXPECT_GT(arrivals[received.size() - 2], answers.back())
        << what << ": the closing program change after the K1's answer to the second dump";
    EXPECT_NE(k1.sent().find(sysex::writeAnswer(0x42, 1)), Bytes::npos) << what;
  }
}

// While the dump that a request asks for is awaited, a write answer heard
// again is passed over: the read-back, the history's read and undo's check
// get their dumps, whether the merger repeats write answers alone or every
// answer.
TEST_F(K1OverAPty, AWriteAnswerHeardAgainIsPassedOverWhileADumpIsAwaited) {
  libraryOf(4, "Again");
  const struct {
    int repeat;  // ms
    bool everyAnswer;
  } cases[] = {{5, false}, {8, false}, {50, false}, {5, true}};
  for (const auto& c : cases) {
    const std::string what = std::to_string(c.repeat) + " ms" + (c.everyAnswer ? ", every answer" : "");
    StateFolderForTest state;
    PtyK1::Options options = atWireRate();
    options.repeatWriteAnswersAfter = std::chrono::milliseconds(c.repeat);
    options.repeatEveryAnswer = c.everyAnswer;
    PtyK1 k1(options);
    const std::vector<Bytes> before = k1.memory();
    const Outcome sent = run({"send", "1-4", "--to", "IA1", "--library", path("lib"), "--channel", "1"}, k1);
    EXPECT_EQ(sent.status, 0) << what << ": " << sent.err;
    EXPECT_TRUE(has(sent.out, "vorquill-library: verified: IA1-IA4 (read back as written)\n"))
        << what << ": " << sent.out;
    const Outcome undone = run({"undo"}, k1);
    EXPECT_EQ(undone.status, 0) << what << ": " << undone.err;
    EXPECT_EQ(k1.memory(), before) << what;
  }
}

// What came back is said, and said once: a dump for another location, or
// one whose checksum never matches, each asked for three times.
TEST_F(K1OverAPty, AReadThatGetsTheWrongAnswerSaysWhatCameBack) {
  const auto anotherLocation = [](const Bytes& answer) {
    Bytes moved = answer;
    if (moved.size() == 97) moved[7] = static_cast<char>(moved[7] + 1);  // pp: not in the checksum
    return moved;
  };
  const auto badChecksum = [](const Bytes& answer) {
    Bytes bad = answer;
    if (bad.size() > 7) bad[8 + 20] ^= 0x01;
    return bad;
  };
  const struct {
    const char* what;
    std::function<Bytes(const Bytes&)> rewrite;
    std::vector<std::string> arguments;
    std::string says;
  } cases[] = {
      {"show, another location",
       anotherLocation,
       {"show", "k1:IA1"},
       "vorquill-library: k1:IA1: could not read the single IA1: the K1 answered with another dump; it sent the "
       "single IA2 (asked 3 times)\n"},
      {"show, a checksum that never matches",
       badChecksum,
       {"show", "k1:IA1"},
       "vorquill-library: k1:IA1: could not read the single IA1: its checksum does not match (asked 3 times)\n"},
      {"backup, a checksum that never matches",
       badChecksum,
       {"backup", "-o", path("bk")},
       "vorquill-library: could not read the singles IA1-ID8: the checksum of record 1 (IA1) does not match (asked 3 "
       "times); nothing was written\n"},
  };
  for (const auto& c : cases) {
    PtyK1 k1(atWireRate());
    k1.rewriteAnswers(c.rewrite);
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.end(), {"--channel", "1"});
    const Outcome result = run(arguments, k1);
    EXPECT_EQ(result.status, 1) << c.what;
    // After the progress lines of a read that took a second or more.
    const std::size_t last = result.err.size() - std::min(result.err.size(), c.says.size());
    EXPECT_EQ(result.err.substr(last), c.says) << c.what << ": " << result.err;
    EXPECT_FALSE(has(result.err, "not responding")) << c.what << ": " << result.err;
  }
}

// Every command that goes from a patch to its record takes the record the
// text-mode program sends: the n-th of the name for the n-th line of it.
TEST_F(K1OverAPty, EveryCommandTakesEachPatchsOwnRecordWhereNamesRepeat) {
  for (const SharedNamesLibrary& library : sharedNamesLibraries()) {
    SCOPED_TRACE(library.what);
    const std::string folder = "lib-" + std::to_string(&library - sharedNamesLibraries().data());
    fs::create_directories(dir.path() / folder);
    dir.write(folder + "/k1Index.dat", sharedNamesData(library));
    dir.write(folder + "/k1Index.txt", sharedNamesIndex(library));
    const int count = static_cast<int>(library.patches.size());

    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(tool::runTool({"check", path(folder)}, out, err), library.moreLinesThanRecords ? 1 : 0) << err.str();
    EXPECT_TRUE(has(err.str(), "note: records ")) << "records of one name that differ: " << err.str();

    std::ostringstream csv;
    ASSERT_EQ(tool::runTool({"list", "--format", "csv", path(folder)}, csv, err), 0) << err.str();
    std::istringstream rows(csv.str());
    std::string row;
    std::getline(rows, row);  // the header
    for (int k = 1; k <= count; ++k) {
      ASSERT_TRUE(std::getline(rows, row));
      // The record's filler, stored; the K1 shows one more.
      const int volume = 0x20 + library.sent[static_cast<std::size_t>(k - 1)] + 1;
      EXPECT_EQ(
          row.rfind(std::to_string(k) + ",Sect," + library.patches[k - 1] + "," + std::to_string(volume) + ",", 0), 0u)
          << "list, patch " << k << ": " << row;
    }

    for (int k = 1; k <= count; ++k) {
      const std::string file = path(folder + "/patch" + std::to_string(k) + ".syx");
      ASSERT_EQ(
          tool::runTool({"export", std::to_string(k), "--to", "IA1", "--library", path(folder), "-o", file}, out, err),
          0)
          << err.str();
      EXPECT_EQ(dir.read(folder + "/patch" + std::to_string(k) + ".syx"), oneSingleDump(sentRecord(library, k), 0))
          << "export, patch " << k;
    }

    PtyK1 k1(atWireRate());
    const Outcome sent =
        run({"send", "1-" + std::to_string(count), "--to", "IA1", "--library", path(folder), "--channel", "1"}, k1);
    ASSERT_EQ(sent.status, 0) << sent.err;
    EXPECT_TRUE(k1.waitForBytes(2 + static_cast<std::size_t>(count) * 97 + 2));
    for (int k = 1; k <= count; ++k) EXPECT_EQ(k1.single(k - 1), sentRecord(library, k)) << "send, patch " << k;

    // Each location now holds what its patch sends; compare names the
    // first patch that sends it.
    const Outcome compared = run({"compare", "--library", path(folder), "--channel", "1"}, k1);
    ASSERT_EQ(compared.status, 0) << compared.err;
    std::istringstream lines(compared.out);
    for (int k = 1; k <= count; ++k) {
      std::string line;
      ASSERT_TRUE(std::getline(lines, line));
      const auto first = std::find(library.sent.begin(), library.sent.end(), library.sent[k - 1]);
      EXPECT_EQ(line.substr(line.rfind(' ') + 1), std::to_string(first - library.sent.begin() + 1))
          << "compare, " << line;
    }
  }
}

// Two different sounds of one name in a K1: its backup sends each back to
// its own location.
TEST_F(K1OverAPty, ABackupWithRepeatedNamesGoesBackWhereItCameFrom) {
  std::vector<Bytes> records = blockRecords("Int");
  records[0] = k1Record("INIT", 0x21);
  records[1] = k1Record("INIT", 0x22);
  records[5] = k1Record("INIT", 0x23);
  PtyK1 original(atWireRate());
  original.load(singleBlockDump(records, 0, 0x00));
  const Outcome backup = run({"backup", "--channel", "1", "-o", path("bk")}, original);
  ASSERT_EQ(backup.status, 0) << backup.err;
  EXPECT_FALSE(has(backup.err, "warning")) << backup.err;

  PtyK1 other(atWireRate());
  const Outcome sent = run({"send", "1-64", "--to", "IA1", "--library", path("bk"), "--channel", "1"}, other);
  ASSERT_EQ(sent.status, 0) << sent.err;
  for (int slot = 0; slot < 64; ++slot) EXPECT_EQ(other.singleRecord(slot), original.singleRecord(slot)) << slot;
  EXPECT_EQ(other.singleRecord(1), records[1]) << "IA2 gets its own INIT";
}

// A K1 without a card that does not even say so: the internal memory is
// kept, and the card is named as missing.
TEST_F(K1OverAPty, ACardThatNeverAnswersLeavesTheInternalMemoryBackedUpAndCompared) {
  K1Settings settings = K1Settings::withoutCard();
  settings.saysNoCard = false;
  PtyK1 k1(atWireRate(settings));
  const Outcome backup = run({"backup", "--card", "--channel", "1", "-o", path("bk")}, k1);
  EXPECT_EQ(backup.status, 1);
  EXPECT_TRUE(has(backup.err, "could not read the singles EA1-ED8: K1 not responding; its internal memory answered"))
      << backup.err;
  EXPECT_TRUE(has(backup.err, "not backed up: singles EA1-ED8, singles eA1-eD8 and multis of the card\n"))
      << backup.err;
  EXPECT_EQ(dir.read("bk/k1-backup.syx"),
            heldBlock(k1, 0, 0x00, 1) + heldBlock(k1, 0, 0x20, 1) + heldBlock(k1, 0, 0x40, 1));
  PosixFileSystem files(path("bk"));
  EXPECT_EQ(loadLibrary(files).patchCount, 64);

  const Outcome compared = run({"compare", "--card", "--library", path("bk"), "--channel", "1"}, k1);
  EXPECT_EQ(compared.status, 1);
  EXPECT_TRUE(has(compared.out, "iD8  ")) << compared.out;
  EXPECT_TRUE(has(compared.out, "\n64 locations: 64 in the library, 0 not\n")) << compared.out;
  EXPECT_FALSE(has(compared.out, "EA1")) << compared.out;
  EXPECT_TRUE(has(compared.err, "not compared: singles EA1-ED8 and singles eA1-eD8\n")) << compared.err;
}

// A K1 that has answered on its channel but not for its card: send and
// show ask whether there is a card, as backup does, and do not send the
// owner to the cables; a K1 that answers nothing at all still does.
TEST_F(K1OverAPty, ACardThatNeverAnswersIsAskedAboutBySendAndShow) {
  libraryOf(2, "C");
  K1Settings noCard = K1Settings::withoutCard();
  noCard.saysNoCard = false;
  const std::string question =
      "K1 not responding; the K1 answered on its channel: is there a card in the K1? One "
      "without a card may not answer for it at all";
  const std::string cable = "K1 not responding; check that the K1's MIDI OUT is connected";
  const struct {
    const char* what;
    K1Settings settings;
    std::vector<std::string> arguments;
    std::string says;
  } cases[] = {
      {"show, the channel found", noCard, {"show", "k1:EA1"}, "could not read the single EA1: " + question},
      {"show on the channel given",
       noCard,
       {"show", "k1:EA1", "--channel", "1"},
       "could not read the single EA1: " + question},
      {"send",
       noCard,
       {"send", "1", "--to", "EA1", "--library", path("lib"), "--channel", "1"},
       "could not read what EA1 holds, to keep it before writing over it: " + question},
      {"show, nothing answers",
       K1Settings::midiOutUnplugged(),
       {"show", "k1:EA1", "--channel", "1"},
       "could not read the single EA1: " + cable},
  };
  for (const auto& c : cases) {
    PtyK1 k1(atWireRate(c.settings));
    const Outcome result = run(c.arguments, k1);
    EXPECT_EQ(result.status, 1) << c.what;
    EXPECT_TRUE(has(result.err, c.says)) << c.what << ": " << result.err;
  }
}

TEST_F(K1OverAPty, ABackupOfRealBlocksGivesBackExactlyThoseRecords) {
  const auto kk00 = k1TestFile("knobkraft-block-card-kk00-singles.syx");
  const auto kk20 = k1TestFile("knobkraft-block-card-kk20-singles.syx");
  const auto multis = k1TestFile("knobkraft-block-card-multis.syx");
  VORQUILL_NEEDS_K1_TESTDATA(kk00 && kk20 && multis);
  PtyK1 k1(atWireRate());
  k1.load(*kk00 + *kk20 + *multis);
  const Outcome result = run({"backup", "--card", "--channel", "1", "-o", path("bk")}, k1);
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(dir.read("bk/k1-backup.syx").substr(8091), *kk00 + *kk20 + *multis) << "byte for byte";

  PosixFileSystem files(path("bk"));
  const Library library = loadLibrary(files);
  ASSERT_EQ(library.patchCount, 128);
  std::size_t patch = 65;
  for (const Bytes* block : {&*kk00, &*kk20}) {
    for (const auto& record : sysex::dumpRecords(*block, sysex::identify(*block))) {
      EXPECT_EQ(library.readDataRecord(static_cast<int>(patch)), record.data) << patch;
      ++patch;
    }
  }
  EXPECT_EQ(Library::slotName(library.indexNames, 65), "Peace     ");
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(tool::runTool({"check", path("bk")}, out, err), 0) << err.str();
  EXPECT_EQ(out.str(), path("bk") + ": 128 patches, no problems found\n");
}

// What a K1 owner asks after editing on the instrument: what changed since
// the backup, with the K1's own patches (the real card block, put into the
// internal memory).
TEST_F(K1OverAPty, CompareDetailShowAndDiffSayWhatWasChangedOnTheK1SinceItsBackup) {
  auto kk00 = k1TestFile("knobkraft-block-card-kk00-singles.syx");
  VORQUILL_NEEDS_K1_TESTDATA(kk00);
  (*kk00)[sysex::kMemoryOffset] = 0x00;
  PtyK1 k1(PtyK1::Options{{}, 10ms, false});
  k1.load(*kk00);
  ASSERT_EQ(run({"backup", "--channel", "1", "-o", path("bk")}, k1).status, 0);
  Bytes fretless = k1.singleRecord(6);  // IA7
  ASSERT_EQ(fretless.substr(0, 10), "Fretless  ");
  ASSERT_EQ(fretless[48], 16) << "S2's attack";
  fretless[48] = 30;
  k1.load(oneSingleDump(fretless, 6));

  const Outcome compared = run({"compare", "--detail", "--library", path("bk"), "--channel", "1"}, k1);
  ASSERT_EQ(compared.status, 0) << compared.err;
  EXPECT_TRUE(has(compared.out,
                  "IA6  Breathe     6\n"
                  "IA7  Fretless    -\n"
                  "     patch 7 'Fretless  ' (its line names IA7) -> the K1:\n"
                  "     S2 envelope attack: 16 -> 30\n"
                  "IA8  SlaveLabor  8\n"))
      << compared.out;
  EXPECT_TRUE(has(compared.out,
                  "64 locations: 63 in the library, 1 not; 1 differs from the library's patch for it, "
                  "0 without one\n"))
      << compared.out;

  const Outcome diffed = run({"diff", "7", "k1:IA7", "--library", path("bk"), "--channel", "1"}, k1);
  EXPECT_EQ(diffed.status, 1) << diffed.err;
  EXPECT_EQ(diffed.out, "S2 envelope attack: 16 -> 30\n");

  const std::size_t before = k1.received().size();
  const Outcome shown = run({"show", "k1:IA7", "--channel", "1"}, k1);
  ASSERT_EQ(shown.status, 0) << shown.err;
  EXPECT_EQ(k1.received().substr(before), sysex::oneDumpRequest(0, 6, 1)) << "one request, nothing else";
  EXPECT_TRUE(has(shown.out, "Single IA7  Fretless\n")) << shown.out;
  EXPECT_TRUE(has(shown.out, "\n  attack                       12             30             14              7\n"))
      << shown.out;
}

TEST_F(K1OverAPty, DoctorABankThatComesBackOtherwiseTheSecondTimeIsAFaultOfTheLinkAndNothingIsWritten) {
  const std::string advice =
      "; the cable or the MIDI interface loses or changes bytes: try another cable or interface; an interface that "
      "loses bytes of long messages may take writes that go slower, in small pieces with pauses between them "
      "(--pace 30 on the commands that write)\n";
  const struct {
    const char* what;
    std::function<void(PtyK1&)> fault;
    std::string says;
  } cases[] = {
      // IA1's dump, the bank, then the bank again: one byte of its first record.
      {"a byte changed", [](PtyK1& k1) { k1.corruptDump(3); },
       "FAILED: the singles IA1-ID8, read twice, differ in 1 byte; the second time the checksum of record 1 (IA1) "
       "does not match" +
           advice},
      // The machine ID answer, IA1's dump, the bank, and a part of it again.
      {"the rest of a block lost", [](PtyK1& k1) { k1.muteAfterSending(7 + 97 + 2825 + 1000); },
       "FAILED: the singles IA1-ID8, read twice, did not come whole both times; the second time the block stopped "
       "coming" +
           advice},
  };
  for (const auto& c : cases) {
    PtyK1 k1(atWireRate(onChannel(3)));
    c.fault(k1);
    const Outcome result = run({"doctor"}, k1);
    EXPECT_EQ(result.status, 1) << c.what << ": " << result.out << result.err;
    EXPECT_TRUE(has(result.out, "ok: a K1 answers on MIDI channel 3\n")) << c.what << ": " << result.out;
    EXPECT_TRUE(has(result.out, c.says)) << c.what << ": " << result.out;
    EXPECT_TRUE(has(result.out, "\n1 check failed\n")) << c.what << ": the checks after it go on: " << result.out;
    // Requests only, each once: a bad block is not asked for again.
    EXPECT_EQ(k1.received(), everyChannelAsked() + sysex::oneDumpRequest(0, 0, 3) +
                                 sysex::blockDumpRequest(0, 0x00, 3) + sysex::blockDumpRequest(0, 0x00, 3) +
                                 sysex::oneDumpRequest(1, 0, 3))
        << c.what;
    EXPECT_EQ(k1.programChange(), std::nullopt) << c.what;
  }
}

TEST_F(K1OverAPty, DoctorTheWriteTestWritesBackExactlyWhatItReadAndNothingElse) {
  // Asked on channel 5, the K1 on channel 3 is found and checked.
  PtyK1 k1(atWireRate(onChannel(3)));
  const K1Model start(onChannel(3));
  const Outcome result = run({"doctor", "--channel", "5", "--write-test"}, k1);
  EXPECT_EQ(result.status, 1) << result.out << result.err;
  EXPECT_TRUE(has(result.out,
                  "FAILED: no K1 answered on channel 5; a K1 answered on channel 3: use --channel 3; the checks below "
                  "are of the K1 on channel 3\n"))
      << result.out;
  EXPECT_TRUE(has(result.out,
                  "ok: IA1 was written with the sound it held and reads back the same: memory protect is off for "
                  "the internal memory\n"
                  "ok: EA1 was written with the sound it held and reads back the same: memory protect is off for "
                  "the card\n"
                  "1 check failed\n"))
      << result.out;

  const Bytes ia1 = sysex::oneDumpRequest(0, 0, 3);
  const Bytes ea1 = sysex::oneDumpRequest(1, 0, 3);
  const Bytes ia1Dump = sysex::oneSingleDump(start.singleRecord(0), 0, 3);
  const Bytes ea1Dump = sysex::oneSingleDump(start.singleRecord(64), 64, 3);
  EXPECT_EQ(k1.received(), sysex::machineIdRequest(5) + everyChannelAsked() + ia1 +
                               sysex::blockDumpRequest(0, 0x00, 3) + sysex::blockDumpRequest(0, 0x00, 3) + ea1 + ia1 +
                               ia1Dump + ia1 + ea1 + ea1Dump + ea1)
      << "each location read, written with the very dump the K1 sent for it, and read again";
  EXPECT_EQ(k1.single(0), start.singleRecord(0));
  EXPECT_EQ(k1.single(64), start.singleRecord(64));
  EXPECT_EQ(k1.programChange(), std::nullopt) << "what plays stays as it was";
}

TEST_F(K1OverAPty, DoctorAK1ThatDoesNotAnswerForTheCardHasNone) {
  K1Settings settings = K1Settings::withoutCard();
  settings.saysNoCard = false;
  PtyK1 k1(atWireRate(settings));
  const Outcome result = run({"doctor", "--channel", "1"}, k1);
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_TRUE(has(result.out,
                  "note: no card in the K1, it seems: it did not answer for EA1, as a K1 without a card may not; check "
                  "that a card is in the K1's card slot to use EA1 to eD8\n"))
      << result.out;
  EXPECT_TRUE(has(result.out, "\nevery check passed\n")) << result.out;
  EXPECT_EQ(k1.received().substr(0, sysex::kMachineIdRequestLength), sysex::machineIdRequest(1))
      << "the channel given is asked alone";
}

}  // namespace
}  // namespace vorquill
