// What the K1 commands keep of what they write over, and the proof of their
// writes, over the real device path: a pseudo-terminal with a K1 model at
// its far end that takes and sends bytes at the wire's rate, and K1s that
// store a wrong byte, lose the end of a block or listen on another channel.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "k1/sysex.h"
#include "support/child_process.h"
#include "support/k1_dumps.h"
#include "support/library_fixture.h"
#include "support/pty_k1.h"
#include "support/state_folder_for_test.h"
#include "support/temp_dir.h"
#include "support/tool_run.h"

namespace vorquill {
namespace {

using namespace std::chrono_literals;
using namespace vorquill::testing;
namespace fs = std::filesystem;

const std::string kLibraryTool = VORQUILL_LIBRARY_TOOL;

using Outcome = ToolOutcome;

Outcome run(std::vector<std::string> arguments, const PtyK1& k1) {
  arguments.insert(arguments.end(), {"--midi", k1.slavePath()});
  return runLibraryTool(arguments);
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

PtyK1::Options atWireRate(int channel = 1) {
  K1Settings settings;
  settings.channel = channel;
  return PtyK1::Options{settings, 10ms, true};
}

// How often `part` is in `text`.
std::size_t count(const Bytes& text, const Bytes& part) {
  std::size_t found = 0;
  for (std::size_t at = text.find(part); at != Bytes::npos; at = text.find(part, at + 1)) ++found;
  return found;
}

class HistoryOverAPty : public ::testing::Test {
 protected:
  std::vector<Bytes> library(int count) {
    std::vector<std::string> names;
    std::vector<Bytes> records;
    Bytes data;
    for (int i = 1; i <= count; ++i) {
      names.push_back("H" + std::to_string(i));
      records.push_back(k1Record(names.back(), static_cast<char>(0x30 + i % 40)));
      data += records.back();
    }
    fs::create_directories(dir.path() / "lib");
    dir.write("lib/k1Index.dat", data);
    dir.write("lib/k1Index.txt", fixtureIndexFile(fixturePatches(names)));
    return records;
  }

  StateFolderForTest state;
  TempDir dir;
};

TEST_F(HistoryOverAPty, SendOrRestoreThenUndoGivesBackTheK1sMemoryByteForByte) {
  const std::vector<Bytes> records = library(40);
  const Bytes multi(sysex::kMultiDataLength, '\x15');
  dir.write("back.syx",
            sysex::blockDump(std::vector<Bytes>(32, multi), 0, 0x40, 3) + oneSingleDump(records[39], 70, 3));
  const struct {
    const char* what;
    int channel;  // the K1's
    std::vector<std::string> arguments;
    std::vector<int> written;  // singles that then hold a library record
  } cases[] = {
      {"a bank", 1, {"send", "1-32", "--to", "IA1", "--library", dir.file("lib"), "--channel", "1"}, {0, 31}},
      // Found on its channel, which the entry keeps for undo.
      {"across banks on channel 5", 5, {"send", "30-40", "--to", "ID6", "--library", dir.file("lib")}, {29, 39}},
      {"a restore with multis", 1, {"restore", dir.file("back.syx")}, {70}},
  };
  for (const auto& c : cases) {
    PtyK1 k1(atWireRate(c.channel));
    const std::vector<Bytes> before = k1.memory();
    const Outcome written = run(c.arguments, k1);
    ASSERT_EQ(written.status, 0) << c.what << ": " << written.err;
    EXPECT_TRUE(has(written.out, "(read back as written)")) << c.what << ": " << written.out;
    for (const int slot : c.written) EXPECT_NE(k1.singleRecord(slot), before[static_cast<std::size_t>(slot)]) << c.what;
    const Outcome undone = run({"undo"}, k1);
    ASSERT_EQ(undone.status, 0) << c.what << ": " << undone.err;
    EXPECT_TRUE(has(undone.out, "on MIDI channel " + std::to_string(c.channel))) << c.what << ": " << undone.out;
    EXPECT_EQ(k1.memory(), before) << c.what;
  }
}

TEST_F(HistoryOverAPty, AWrongByteStoredIsCaughtByTheReadBackAndNotCalledWritten) {
  library(3);
  PtyK1 k1(atWireRate());
  k1.storeWrongByte();
  const Outcome sent = run({"send", "1-3", "--to", "IA1", "--library", dir.file("lib"), "--channel", "1"}, k1);
  EXPECT_EQ(sent.status, 1);
  // The entry's number is where a script finds it, however the read-back went.
  EXPECT_EQ(sent.out,
            "vorquill-library: wrote patches 1-3 to IA1-IA3 on MIDI channel 1 (3 one-program dumps); IA1 is "
            "selected\n"
            "vorquill-library: history entry 1 keeps what IA1-IA3 held; 'vorquill-library undo 1' puts it back\n");
  EXPECT_EQ(sent.err,
            "vorquill-library: read back: IA1-IA3 differed from what was sent; written again at a pace of 30 ms\n"
            "vorquill-library: written but not verified: IA1-IA3 (read back, it differs from what was sent, also "
            "after writing it again)\n");
  // Each location written twice, and read three times: before, after, and after again.
  EXPECT_TRUE(k1.waitForBytes(k1.received().size()));
  const Bytes wire = k1.received();
  for (int slot = 0; slot < 3; ++slot) {
    const Bytes dump = oneSingleDump(k1Record("H" + std::to_string(slot + 1), static_cast<char>(0x31 + slot)), slot);
    EXPECT_EQ(count(wire, dump), 2u) << slot;
    EXPECT_EQ(count(wire, sysex::oneDumpRequest(0, slot, 1)), 3u) << slot;
  }
  EXPECT_TRUE(has(state.read("000001.entry"), "check: not verified\n"));
}

// The interface goes away while the K1 sends back what was written: every
// place is written but not verified, the interface is what to check, and
// the history says the same.
TEST_F(HistoryOverAPty, AnInterfaceGoneDuringTheReadBackLeavesThePlacesWrittenButNotVerified) {
  library(32);
  const struct {
    const char* what;
    const char* patches;
    std::size_t sentBefore;  // bytes the K1 sends, then the interface has gone
    std::string wrote;
    std::string places;
  } cases[] = {
      // The machine ID answer, what IA1 held, the write answer, then ten
      // bytes of the read-back.
      {"one dump", "1", 7 + 97 + 7 + 10, "wrote patch 1 to IA1 on MIDI channel 1 (1 one-program dump)", "IA1"},
      {"a bank", "1-32", 7 + 2825 + 7 + 1000, "wrote patches 1-32 to IA1-ID8 on MIDI channel 1 (1 block dump)",
       "IA1-ID8"},
  };
  int entry = 0;
  for (const auto& c : cases) {
    PtyK1 k1(atWireRate());
    k1.hangUpAfterSending(c.sentBefore);
    const Outcome sent = run({"send", c.patches, "--to", "IA1", "--library", dir.file("lib"), "--channel", "1"}, k1);
    const std::string id = std::to_string(++entry);
    EXPECT_EQ(sent.status, 1) << c.what;
    EXPECT_EQ(sent.out, "vorquill-library: " + c.wrote + "\nvorquill-library: history entry " + id + " keeps what " +
                            c.places + " held; 'vorquill-library undo " + id + "' puts it back\n")
        << c.what;
    EXPECT_EQ(sent.err, "vorquill-library: written but not verified: " + c.places +
                            " (reading back: MIDI interface not responding; check that the MIDI interface is plugged "
                            "in and works)\n"
                            "vorquill-library: MIDI interface not responding before IA1 could be selected\n")
        << c.what;
    EXPECT_TRUE(has(state.read("00000" + id + ".entry"), "state: written\ncheck: not verified\n")) << c.what;
  }
}

// A run that memory protect stops reads back what it wrote before, ahead of
// the closing program change, and says what it found.
TEST_F(HistoryOverAPty, ARunStoppedByMemoryProtectReadsBackWhatItHadWritten) {
  library(8);
  const std::string kept =
      "vorquill-library: history entry 1 keeps what IA1-IA8 held; 'vorquill-library undo 1' puts "
      "it back\n";
  const struct {
    const char* what;
    bool wrongByte;  // the K1 keeps every dump with a byte changed
    std::string out;
    std::string notVerified;
    const char* check;
  } cases[] = {
      {"as written", false, "vorquill-library: verified: IA1-IA3 (read back as written)\n" + kept, "", "verified"},
      {"kept wrong", true, kept,
       "vorquill-library: written but not verified: IA1-IA3 (read back, it differs from what was sent)\n",
       "not verified"},
  };
  for (const auto& c : cases) {
    StateFolderForTest own;
    PtyK1 k1(atWireRate());
    if (c.wrongByte) k1.storeWrongByte();
    // The machine ID request, the program change away, the eight requests
    // for what is there and three dumps: the fourth is refused.
    const std::size_t fourth = sysex::kMachineIdRequestLength + 2 + 8 * sysex::kRequestLength + 3 * 97;
    k1.atByteCount(fourth + 1, [&k1] { k1.setMemoryProtect(true); });
    const Outcome sent = run({"send", "1-8", "--to", "IA1", "--library", dir.file("lib"), "--channel", "1"}, k1);
    EXPECT_EQ(sent.status, 1) << c.what;
    EXPECT_EQ(sent.out, c.out) << c.what;
    EXPECT_TRUE(has(sent.err,
                    "vorquill-library: K1 memory protect on: the K1 did not write patch 4 'H4        ' to IA4; turn "
                    "INT PROTECT off among the K1's SYSTEM settings to write its internal memory\n"
                    "vorquill-library: written: patches 1-3 to IA1-IA3\n"
                    "vorquill-library: not written: patches 4-8 to IA4-IA8\n"
                    "vorquill-library: IA1 is selected\n" +
                        c.notVerified))
        << c.what << ": " << sent.err;
    // After the refused dump: IA1-IA3 asked for, then IA1 selected.
    const Bytes readBack = sysex::oneDumpRequest(0, 0, 1) + sysex::oneDumpRequest(0, 1, 1) +
                           sysex::oneDumpRequest(0, 2, 1) + byteString({0xC0, 0x00});
    ASSERT_TRUE(k1.waitForBytes(fourth + 97 + readBack.size())) << c.what;
    EXPECT_EQ(k1.received().substr(fourth + 97), readBack) << c.what;
    EXPECT_TRUE(has(own.read("000001.entry"), std::string("state: stopped\ncheck: ") + c.check + "\n")) << c.what;
  }
}

TEST_F(HistoryOverAPty, ABlockThatLostItsEndIsWrittenAgainPacedAndThenVerified) {
  const std::vector<Bytes> records = library(32);
  PtyK1 k1(atWireRate());
  k1.loseBlockTails(1);
  const Outcome sent = run({"send", "1-32", "--to", "iA1", "--library", dir.file("lib"), "--channel", "1"}, k1);
  ASSERT_EQ(sent.status, 0) << sent.err;
  EXPECT_TRUE(
      has(sent.err, "vorquill-library: read back: iD8 differed from what was sent; written again at a pace of 30 ms\n"))
      << sent.err;
  EXPECT_TRUE(has(sent.out, "vorquill-library: verified: iA1-iD8 (read back as written)\n")) << sent.out;
  for (int i = 0; i < 32; ++i) EXPECT_EQ(k1.singleRecord(32 + i), records[static_cast<std::size_t>(i)]) << i;
  const Bytes wire = k1.received();
  const std::size_t block = wire.find(sysex::blockDump(records, 0, 0x20, 1));
  const std::size_t again = wire.find(oneSingleDump(records[31], 63));
  ASSERT_NE(block, Bytes::npos);
  ASSERT_NE(again, Bytes::npos);
  EXPECT_LT(block, again) << "iD8 alone, after the block";
}

TEST_F(HistoryOverAPty, TheEntryIsOnDiskBeforeTheFirstByteOfTheDump) {
  library(1);
  PtyK1 k1(atWireRate());
  const Bytes held = oneSingleDump(k1.singleRecord(9), 9);
  // The machine ID request, the program change away, the request for IB2,
  // then the dump's F0.
  std::atomic<bool> kept{false};
  std::string seen;
  k1.atByteCount(sysex::kMachineIdRequestLength + 2 + sysex::kRequestLength + 1, [&] {
    seen = state.read("000001.entry");
    kept = has(seen, "state: writing\n") && state.read("000001-before.syx") == held;
  });
  const Outcome sent = run({"send", "1", "--to", "IB2", "--library", dir.file("lib"), "--channel", "1"}, k1);
  ASSERT_EQ(sent.status, 0) << sent.err;
  EXPECT_TRUE(kept) << "what the K1 saw as the dump began: " << seen;
  EXPECT_TRUE(has(state.read("000001.entry"), "state: written\ncheck: verified\n"));
}

TEST_F(HistoryOverAPty, AKilledSendLeavesAnUnfinishedEntryThatUndoPutsBack) {
  library(32);
  PtyK1 k1(atWireRate());
  const std::vector<Bytes> before = k1.memory();
  std::atomic<pid_t> pid{0};
  // In the middle of the block, after what the bank held was read.
  k1.atByteCount(sysex::kMachineIdRequestLength + 2 + sysex::kRequestLength + 1500, [&] {
    while (pid == 0) std::this_thread::yield();
    ::kill(pid, SIGKILL);
  });
  ChildProcess child(kLibraryTool, {"send", "1-32", "--to", "IA1", "--library", dir.file("lib"), "--channel", "1",
                                    "--midi", k1.slavePath()});
  pid = child.pid();
  EXPECT_EQ(child.endingSignal(), SIGKILL);
  k1.programGone();
  // The device had taken the whole block: the K1 writes it, and its answer
  // goes to no one.
  const std::size_t sent = sysex::kMachineIdRequestLength + 2 + sysex::kRequestLength + sysex::kSingleBlockLength;
  ASSERT_TRUE(k1.waitForBytes(sent));
  for (int i = 0; i < 200 && k1.sent().size() < 2 * sysex::kAnswerLength + sysex::kSingleBlockLength; ++i) {
    std::this_thread::sleep_for(10ms);
  }
  const Outcome listed = runLibraryTool({"history"});
  ASSERT_EQ(listed.status, 0) << listed.err;
  EXPECT_TRUE(has(listed.out, "  send on MIDI channel 1  IA1-ID8  cut off while writing\n")) << listed.out;
  const Outcome undone = run({"undo"}, k1);
  ASSERT_EQ(undone.status, 0) << undone.err;
  EXPECT_EQ(k1.memory(), before);
}

TEST_F(HistoryOverAPty, AKilledAuditionIsPutBackByUndo) {
  library(3);
  PtyK1 k1(atWireRate());
  const std::vector<Bytes> before = k1.memory();
  // Keys from a FIFO that the test holds open and never writes to.
  const std::string keys = dir.file("keys");
  ASSERT_EQ(::mkfifo(keys.c_str(), 0600), 0);
  const int holder = ::open(keys.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ChildProcess child(kLibraryTool,
                     {"audition", "2-3", "--library", dir.file("lib"), "--channel", "1", "--midi", k1.slavePath()},
                     dir.file("out.txt"), dir.file("err.txt"), keys);
  // The machine ID request, the program change away, the request for iD8,
  // the dump of patch 2 and the program change to iD8.
  ASSERT_TRUE(
      k1.waitForBytes(sysex::kMachineIdRequestLength + 2 + sysex::kRequestLength + sysex::kOneSingleLength + 2, 10s))
      << dir.read("err.txt");
  for (int i = 0; i < 500 && !has(dir.read("out.txt"), "1/2"); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(dir.read("out.txt"), "1/2  patch 2 'H2        ' in iD8\n");
  EXPECT_NE(k1.singleRecord(63), before[63]) << "patch 2 plays in iD8";
  child.signal(SIGKILL);
  EXPECT_EQ(child.endingSignal(), SIGKILL);
  k1.programGone();
  ::close(holder);

  const Outcome listed = runLibraryTool({"history"});
  ASSERT_EQ(listed.status, 0) << listed.err;
  EXPECT_TRUE(has(listed.out, "  audition on MIDI channel 1  iD8  audition not finished\n")) << listed.out;
  const Outcome undone = run({"undo"}, k1);
  ASSERT_EQ(undone.status, 0) << undone.err;
  EXPECT_TRUE(has(undone.out, "put back what history entry 1 wrote over: iD8 on MIDI channel 1")) << undone.out;
  EXPECT_EQ(k1.memory(), before);
}

}  // namespace
}  // namespace vorquill
