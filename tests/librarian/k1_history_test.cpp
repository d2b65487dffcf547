// What the K1 commands keep of what they write over, and how they prove
// and pace their writes, in process: a simulated K1 that stays from one run
// to the next on a clock that moves only while the tool waits, and keys from
// the test for the audition.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <deque>
#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "console/keys.h"
#include "host/key_input.h"
#include "k1/location.h"
#include "k1/memory_image.h"
#include "k1/sysex.h"
#include "librarian/history/history_store.h"
#include "support/folder_names.h"
#include "support/json_value.h"
#include "support/k1_dumps.h"
#include "support/kept_k1.h"
#include "support/library_fixture.h"
#include "support/state_folder_for_test.h"
#include "support/temp_dir.h"
#include "support/tool_run.h"

namespace vorquill {
namespace {

using namespace std::chrono_literals;
using namespace vorquill::testing;
namespace fs = std::filesystem;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The K1 dumps in bytes from the wire, in order.
std::vector<Bytes> dumpsIn(const Bytes& wire) {
  // The result is cut from what the tool put on the wire, so tests can count and compare writes to
  // the K1 without the requests and program changes sent between them.
  std::vector<Bytes> dumps;
  // The search goes on one byte after each F0, not after the message, so a message that is no dump
  // needs no known length. Data bytes inside a SysEx message stay below 0x80, so an F0 can't turn
  // up in the middle of a dump.
  for (std::size_t at = wire.find('\xF0'); at != Bytes::npos; at = wire.find('\xF0', at + 1)) {
    const sysex::Header header = sysex::identify(std::string_view(wire).substr(at));
    const bool dump = header.kind == sysex::Kind::oneSingleDump || header.kind == sysex::Kind::singleBlockDump ||
                      header.kind == sysex::Kind::oneMultiDump || header.kind == sysex::Kind::multiBlockDump;
    // identify saw all the rest of the wire, so header.length is what ends the copy at this one
    // message.
    if (dump) dumps.push_back(wire.substr(at, header.length));
  }
  return dumps;
}

// Keys the test types, one after another; then the input is closed.
class ScriptedKeys final : public KeyInput {
 public:
  explicit ScriptedKeys(std::deque<TypedKey> keys) : keys_(std::move(keys)) {}
  TypedKey next() override {
    // An empty script answers closed on this and every later call, so a run that asks for more
    // keys than the test gave ends instead of waiting for input.
    if (keys_.empty()) return {TypedKey::Kind::closed, {}};
    // Copied out first, because pop_front destroys the element that front refers to.
    TypedKey key = keys_.front();
    keys_.pop_front();
#ifndef _WIN32
    // As Ctrl-C in a terminal: the signal, which the run's guard takes.
    if (key.kind == TypedKey::Kind::stopRequested) ::raise(SIGINT);
#endif
    // After the signal is handled, raise returns and the key is still handed over. On Windows,
    // where the raise is left out, the returned kind alone carries the stop request.
    return key;
  }

 private:
  std::deque<TypedKey> keys_;
};

TypedKey key(const Bytes& bytes) { return {TypedKey::Kind::key, bytes}; }
const TypedKey kStop{TypedKey::Kind::stopRequested, {}};

// GoogleTest makes a new fixture for each test, so each starts with its own history folder,
// library folder, clock and K1. Within a test all runs share them: what one run writes to the K1
// or the history is what the next one finds.
class KeptK1History : public ::testing::Test {
 protected:
  // A library "lib" of `count` patches named prefix + 1 ...
  std::vector<Bytes> library(int count, const std::string& prefix = "P") {
    std::vector<std::string> names;
    std::vector<Bytes> records;
    Bytes data;
    // Patch numbers start at 1 and the returned vector at 0, so patch n is records[n - 1]. Besides
    // its name each record gets a byte of its own, from 0x21 for P1 to 0x48 for P40. Keep count
    // below 96: at 96 that byte would be 0x80, too large for SysEx data.
    for (int i = 1; i <= count; ++i) {
      names.push_back(prefix + std::to_string(i));
      records.push_back(k1Record(names.back(), static_cast<char>(0x20 + i)));
      data += records.back();
    }
    fs::create_directories(dir.path() / "lib");
    dir.write("lib/k1Index.dat", data);
    // The names go into the index in the order in which their records were joined above; the two
    // files have to agree on that order.
    dir.write("lib/k1Index.txt", fixtureIndexFile(fixturePatches(names)));
    return records;
  }
  // Every run through here goes to the fixture's K1, named on the command line as the MIDI port
  // "kept". Tests that need another K1, or none, call runLibraryToolOn themselves.
  ToolOutcome run(std::vector<std::string> arguments, std::deque<TypedKey> keys = {}) {
    arguments.insert(arguments.end(), {"--midi", "kept"});
    // The factory holds its own copy of the script and copies it again for each ScriptedKeys, so
    // every input it makes starts at the first key.
    return runLibraryToolOn(arguments, clock, false, k1.opener(),
                            [keys] { return std::make_unique<ScriptedKeys>(keys); });
  }
  // No MIDI port and no opener are passed: listing works from the history folder alone.
  ToolOutcome history(const std::string& format = "text") {
    return runLibraryToolOn({"history", "--format", format}, clock);
  }
  // Singles come first, so an index below K1Model::kSlots is the slot number itself: 0 is IA1, 24
  // is ID1, 31 is ID8, 32 is iA1, 63 is iD8 and 96 is eA1. The multis follow, so comparing two
  // results also shows a multi changed by mistake.
  std::vector<Bytes> memory() {
    std::vector<Bytes> records;
    for (int slot = 0; slot < K1Model::kSlots; ++slot) records.push_back(k1.model().singleRecord(slot));
    for (int slot = 0; slot < K1Model::kMultiSlots; ++slot) records.push_back(k1.model().multiRecord(slot));
    return records;
  }

  StateFolderForTest state;
  TempDir dir;
  // Declared before k1, which is built from it. Members are initialised in the order of
  // declaration, so swapping the two would hand the K1 a clock not yet constructed.
  ManualClock clock;
  KeptK1 k1{clock};
};

TEST_F(KeptK1History, PacedMessagesGoInPiecesOf16BytesThePaceApart) {
  library(32);
  const struct {
    const char* pace;
    Clock::Duration apart;
  } cases[] = {{"30", 30ms}, {"5", 5ms}};
  for (const auto& c : cases) {
    // k1.writes() grows over all runs of the test, so each run's own writes are found by
    // remembering the count before it.
    const std::size_t first = k1.writes().size();
    const ToolOutcome sent = run({"send", "1-32", "--to", "IA1", "--library", dir.file("lib"), "--pace", c.pace});
    ASSERT_EQ(sent.status, 0) << sent.err;
    // 177 pieces of 16 bytes hold up to 2832 bytes, and 176 only 2816. The comparison is strict
    // because the run sends other messages besides the block.
    const auto& writes = k1.writes();
    // The block in 177 pieces, and the requests and program changes around it.
    ASSERT_GT(writes.size() - first, 177u);
    for (std::size_t i = first; i < writes.size(); ++i) {
      EXPECT_LE(writes[i].bytes.size(), 16u) << c.pace << ", write " << i;
      // The first write of a run has no earlier one in the same run to keep its distance from. The
      // gaps are checked as a minimum, since the tool may also wait longer between messages, for
      // an answer for instance.
      if (i > first) {
        EXPECT_GE(writes[i].at - writes[i - 1].at, c.apart) << c.pace << ", write " << i;
      }
    }
  }
  // Without --pace the block goes whole.
  const ToolOutcome whole = run({"send", "1-32", "--to", "IA1", "--library", dir.file("lib"), "--channel", "1"});
  ASSERT_EQ(whole.status, 0) << whole.err;
  // Exactly two writes follow the block in this run, so it is the third from the end. A message
  // added after the block would move this index.
  EXPECT_EQ(k1.writes()[k1.writes().size() - 3].bytes.size(), sysex::kSingleBlockLength);
}

TEST_F(KeptK1History, APlaceThatDiffersWhenReadBackIsWrittenAgainPacedAndVerified) {
  const std::vector<Bytes> records = library(32);
  // The first send goes out whole when no pace is given, yet the repeat is still paced, at 30 ms.
  // A pace given by the user, 50 ms here, holds for the repeat too.
  const struct {
    std::vector<std::string> pace;
    Clock::Duration apart;
    const char* says;
  } cases[] = {{{}, 30ms, "30 ms"}, {{"--pace", "50"}, 50ms, "50 ms"}};
  for (const auto& c : cases) {
    // Has to be set again for each case, before its run: it covers one block only. The damage
    // shows in ID8, the last of the 32 places.
    k1.spoilNextBlock();
    std::vector<std::string> arguments = {"send",      "1-32",          "--to",      "IA1",
                                          "--library", dir.file("lib"), "--channel", "1"};
    arguments.insert(arguments.end(), c.pace.begin(), c.pace.end());
    const std::size_t first = k1.writes().size();
    const ToolOutcome sent = run(arguments);
    // A difference that the second write puts right is reported on stderr but does not make the
    // run fail.
    ASSERT_EQ(sent.status, 0) << sent.err;
    EXPECT_TRUE(
        has(sent.err, "vorquill-library: read back: ID8 differed from what was sent; written again at a pace of " +
                          std::string(c.says) + "\n"))
        << sent.err;
    EXPECT_TRUE(has(sent.out, "vorquill-library: verified: IA1-ID8 (read back as written)\n")) << sent.out;
    EXPECT_EQ(k1.model().singleRecord(31), records[31]) << "ID8 as sent";
    // The dump that wrote ID8 again, in paced pieces, and nothing else written.
    const std::vector<Bytes> dumps = dumpsIn(k1.wire());
    // The wire holds both cases' messages by the second round, so only the last dump is looked at.
    // It is a dump of one program for slot 31: the repeat covers just the place that differed, not
    // the whole block.
    ASSERT_FALSE(dumps.empty());
    EXPECT_EQ(dumps.back(), oneSingleDump(records[31], 31));
    // Its last pieces: the one with its F7, and those before it.
    const auto& writes = k1.writes();
    // Writes without an F7 at the end of the run, such as a program change, are stepped over.
    std::size_t end = writes.size() - 1;
    while (end > first && writes[end].bytes.find('\xF7') == Bytes::npos) --end;
    // Each write is compared with the one after it, so the pause before writes[end] is checked as
    // well.
    for (std::size_t i = end - 5; i < end; ++i) {
      EXPECT_LE(writes[i].bytes.size(), 16u) << i;
      EXPECT_GE(writes[i + 1].at - writes[i].at, c.apart) << i;
    }
  }
}

TEST_F(KeptK1History, WithoutTheReadBackAWrongByteGoesUnseenAndTheEntrySaysSo) {
  library(32);
  // The same damage as in the test before, but with --no-verify nothing reads ID8 back, so the run
  // can neither report it nor write again.
  k1.spoilNextBlock();
  const ToolOutcome sent =
      run({"send", "1-32", "--to", "IA1", "--library", dir.file("lib"), "--channel", "1", "--no-verify"});
  EXPECT_EQ(sent.status, 0) << "not read back, not known: " << sent.err;
  EXPECT_FALSE(has(sent.out + sent.err, "verified")) << sent.out;
  const ToolOutcome listed = history("json");
  const JsonValue entries = parseJson(listed.out);
  ASSERT_EQ(entries.items.size(), 1u) << listed.out;
  // The flag and the state are separate: the entry counts as written, while verified stays false
  // because no read-back took place.
  EXPECT_FALSE(entries[0]["verified"].boolean);
  EXPECT_EQ(entries[0]["state"].text, "written");
}

TEST_F(KeptK1History, SendThenUndoGivesBackWhatTheK1HeldByteForByte) {
  const std::vector<Bytes> records = library(40);
  const std::vector<Bytes> before = memory();
  // Forty patches from slot 24 end at slot 63, across the border between ID8 and iA1. That makes
  // the run use both forms of dump: eight single programs for ID1-ID8 and one block for the full
  // bank iA1-iD8.
  const ToolOutcome sent = run({"send", "1-40", "--to", "ID1", "--library", dir.file("lib"), "--channel", "1"});
  ASSERT_EQ(sent.status, 0) << sent.err;
  EXPECT_TRUE(has(sent.out,
                  "vorquill-library: history entry 1 keeps what ID1-iD8 held; 'vorquill-library undo 1' "
                  "puts it back\n"))
      << sent.out;
  EXPECT_EQ(k1.model().singleRecord(24), records[0]) << "ID1";
  EXPECT_EQ(k1.model().singleRecord(63), records[39]) << "iD8";
  // Its images are dumps as restore reads them: what ID1-ID8 and the
  // bank iA1-iD8 held, and what was written.
  std::vector<Bytes> bank(before.begin() + 32, before.begin() + 64);
  Bytes held;
  for (int i = 24; i < 32; ++i) held += oneSingleDump(before[static_cast<std::size_t>(i)], i);
  held += sysex::blockDump(bank, 0, 0x20, 1);
  // Compared as a whole file, so the order counts too: the eight one-program dumps in slot order,
  // then the block.
  EXPECT_EQ(state.read("000001-before.syx"), held);

  // Taken after the send, so that the loop below sees only what undo wrote.
  const std::size_t written = k1.writes().size();
  // Without an ID, undo takes the newest entry that is neither undone nor itself an undo; here
  // that is entry 1.
  const ToolOutcome undone = run({"undo"});
  ASSERT_EQ(undone.status, 0) << undone.err;
  EXPECT_TRUE(has(undone.out,
                  "put back what history entry 1 wrote over: ID1-iD8 on MIDI channel 1 (1 block dump "
                  "and 8 one-program dumps); ID1 is selected\n"))
      << undone.out;
  EXPECT_EQ(memory(), before) << "every single and multi as it was";
  // What undo wrote is what was there: nowhere else.
  Bytes after;
  for (std::size_t i = written; i < k1.writes().size(); ++i) after += k1.writes()[i].bytes;
  for (const Bytes& dump : dumpsIn(after)) {
    // A block dump stands for many places, so each place in it is checked, not just the first: 24
    // is ID1 and 63 is iD8.
    for (const MemoryPlace place : placesOf(dump)) {
      EXPECT_TRUE(!place.multi && place.number >= 24 && place.number <= 63) << placeCode(place);
    }
  }
}

TEST_F(KeptK1History, WhereTheHistoryCannotBeKeptNothingIsSent) {
  library(1);
  // A file where the history's folder would be.
  state.base().write(fs::path(state.history()).filename().string(), "in the way");
  // The channel is given, so the run has no need to search for the K1. The empty list of writes
  // below then shows that the history folder is tried before anything is asked of the K1.
  const ToolOutcome sent = run({"send", "1", "--to", "IA1", "--library", dir.file("lib"), "--channel", "1"});
  EXPECT_EQ(sent.status, 1);
  EXPECT_TRUE(has(sent.err, "cannot make the folder " + state.history() + " for the history: ")) << sent.err;
  EXPECT_TRUE(has(sent.err, "; nothing was sent (--no-history writes without keeping what is there)\n")) << sent.err;
  EXPECT_TRUE(k1.writes().empty()) << "not a byte to the K1";
  // The file is still in the way: with --no-history the run does not depend on the folder at all.
  const ToolOutcome unkept =
      run({"send", "1", "--to", "IA1", "--library", dir.file("lib"), "--channel", "1", "--no-history"});
  EXPECT_EQ(unkept.status, 0) << unkept.err;
}

TEST_F(KeptK1History, UndoRefusesPlacesChangedSinceUnlessForced) {
  library(5);
  const std::vector<Bytes> before = memory();
  // Entry 1 covers IA1-IA3. The next send leaves no entry, so the history knows nothing of the
  // patch 5 that now sits in IA2.
  ASSERT_EQ(run({"send", "1-3", "--to", "IA1", "--library", dir.file("lib"), "--channel", "1"}).status, 0);
  // Another run writes IA2 without keeping it.
  ASSERT_EQ(run({"send", "5", "--to", "IA2", "--library", dir.file("lib"), "--channel", "1", "--no-history"}).status,
            0);
  const Bytes changed = k1.model().singleRecord(1);
  const std::size_t checked = k1.writes().size();
  const ToolOutcome refused = run({"undo", "1"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_TRUE(has(refused.err,
                  "vorquill-library: IA2 no longer holds what history entry 1 wrote: changed on the K1 "
                  "or by another run since; nothing was written (--force writes what was there before "
                  "the entry over it)\n"))
      << refused.err;
  // These are all the bytes the refused undo sent: one machine ID request and one request for each
  // of the entry's three places. The check comes before any write, so one changed place holds back
  // the other two as well.
  Bytes asked;
  for (std::size_t i = checked; i < k1.writes().size(); ++i) asked += k1.writes()[i].bytes;
  EXPECT_EQ(asked, sysex::machineIdRequest(1) + sysex::oneDumpRequest(0, 0, 1) + sysex::oneDumpRequest(0, 1, 1) +
                       sysex::oneDumpRequest(0, 2, 1))
      << "it read, and wrote nothing";
  EXPECT_EQ(k1.model().singleRecord(1), changed);

  // The force goes back to the state before entry 1 in all three places. Patch 5 in IA2 is lost to
  // the K1 by this, though it never belonged to the entry.
  const ToolOutcome forced = run({"undo", "1", "--force"});
  ASSERT_EQ(forced.status, 0) << forced.err;
  EXPECT_EQ(memory(), before);
}

// A place of an entry whose write was never verified may never have taken
// it: undo says so, instead of blaming a change on the K1.
TEST_F(KeptK1History, UndoOfAWriteNeverVerifiedSaysSoInsteadOfBlamingAChange) {
  library(32);
  k1.spoilNextBlock();
  const ToolOutcome sent =
      run({"send", "1-32", "--to", "IA1", "--library", dir.file("lib"), "--channel", "1", "--no-verify"});
  ASSERT_EQ(sent.status, 0) << sent.err;
  // ID8 holds the spoiled record, which matches neither image of the entry. Since the entry is
  // marked as not verified, the message has to name a failed write as a possible cause along with
  // a later change.
  const ToolOutcome refused = run({"undo"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err,
            "vorquill-library: ID8 holds neither what history entry 1 wrote nor what was there before it, but that "
            "write was never verified: it may not have taken what was sent, or was changed on the K1 or by another "
            "run since; nothing was written (--force writes what was there before the entry over it)\n");
}

TEST_F(KeptK1History, UndoingAnUndoWritesTheSoundsAgain) {
  const std::vector<Bytes> records = library(2);
  const std::vector<Bytes> before = memory();
  // The entries of this test build on each other: 1 is the send, 2 the undo of 1, 3 the undo of 2.
  // The numbers in the messages and in the JSON below depend on that order.
  ASSERT_EQ(run({"send", "1-2", "--to", "eA1", "--library", dir.file("lib"), "--channel", "1"}).status, 0);
  ASSERT_EQ(run({"undo"}).status, 0);
  EXPECT_EQ(memory(), before);
  // Nothing but an undo is left to take without an ID.
  const ToolOutcome none = run({"undo"});
  EXPECT_EQ(none.status, 1);
  EXPECT_TRUE(has(none.err, "vorquill-library: every entry of the history in " + state.history() +
                                " is undone or an undo; nothing was written ('vorquill-library undo ID' of an undo "
                                "writes its entry's sounds again)\n"))
      << none.err;
  // An undo is an entry with its own images of before and after, so it can be undone by its ID.
  // What entry 2 wrote over is what the send had written.
  const ToolOutcome again = run({"undo", "2"});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_TRUE(has(again.out, "put back what history entry 2 wrote over: eA1-eA2")) << again.out;
  EXPECT_EQ(k1.model().singleRecord(96), records[0]);
  EXPECT_EQ(k1.model().singleRecord(97), records[1]);

  // An entry can be undone once. The refusal names the entry to undo instead, 3, which is the way
  // to get the same sounds back.
  const ToolOutcome twice = run({"undo", "2"});
  EXPECT_EQ(twice.status, 1);
  EXPECT_TRUE(has(twice.err,
                  "history entry 2 is undone already, by entry 3; nothing was written ('vorquill-library "
                  "undo 3' writes its sounds again)"))
      << twice.err;
  const JsonValue entries = parseJson(history("json").out);
  ASSERT_EQ(entries.items.size(), 3u);
  // Newest first: 3 undid 2, which undid 1, so the send's sounds are back.
  EXPECT_EQ(entries[0]["undoes"].number, 2);
  EXPECT_TRUE(entries[1]["undone"].boolean);
  EXPECT_EQ(entries[1]["undone_by"].number, 3);
  // Entry 1 was undone by entry 2, but entry 2 is undone in turn, so entry 1 counts as in force
  // again. That is why the plain undo below finds it.
  EXPECT_FALSE(entries[2]["undone"].boolean);
  EXPECT_EQ(run({"undo"}).status, 0) << "the send, whose sounds are back";
  EXPECT_EQ(memory(), before) << "and undone again";
}

// The first undo becomes entry 3. The second passes over 3, which is an undo, and over 2, which is
// undone, and takes entry 1. Without that rule two undos in a row would only swap the same two
// sounds.
TEST_F(KeptK1History, UndoAfterUndoStepsFurtherBack) {
  const std::vector<Bytes> records = library(2);
  const std::vector<Bytes> before = memory();
  ASSERT_EQ(run({"send", "1", "--to", "IA1", "--library", dir.file("lib"), "--channel", "1"}).status, 0);
  ASSERT_EQ(run({"send", "2", "--to", "IA1", "--library", dir.file("lib"), "--channel", "1"}).status, 0);
  const ToolOutcome first = run({"undo"});
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_TRUE(has(first.out, "put back what history entry 2 wrote over: IA1")) << first.out;
  EXPECT_EQ(k1.model().singleRecord(0), records[0]) << "what entry 2 wrote over";
  // No --force is needed: the first undo put patch 1 back into IA1, which is just what entry 1
  // wrote, so the check for later changes passes.
  const ToolOutcome second = run({"undo"});
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_TRUE(has(second.out, "put back what history entry 1 wrote over: IA1")) << second.out;
  EXPECT_EQ(memory(), before);
}

TEST_F(KeptK1History, HistoryListsTheEntriesNewestFirstAndItsSize) {
  library(3);
  ASSERT_EQ(run({"send", "1-2", "--to", "IA1", "--library", dir.file("lib"), "--channel", "1"}).status, 0);
  // Refused with status 2 and without an entry, so the next send is number 2 and not 3.
  ASSERT_EQ(run({"send", "3", "--to", "MA1", "--library", dir.file("lib"), "--channel", "1"}).status, 2);
  // No channel is given here, yet the listing below shows channel 1: the entry records the channel
  // the run found.
  ASSERT_EQ(run({"send", "3", "--to", "IB1", "--library", dir.file("lib"), "--no-verify"}).status, 0);
  ASSERT_EQ(run({"undo"}).status, 0);
  const ToolOutcome listed = history();
  ASSERT_EQ(listed.status, 0) << listed.err;
  const std::string time = R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)";
  // The whole output has to match, not a part of it. Names stand in quotes at their full ten
  // characters, padded with spaces, while the JSON further down gives them trimmed. The folder's
  // path goes into the expression with its dots and backslashes escaped, so that they are taken
  // literally.
  const std::regex expected("3  " + time +
                            "  undo of entry 2 on MIDI channel 1  IB1  verified\n"
                            "    IB1  'P3        ' -> 'EPiano 1  '\n"
                            "2  " +
                            time +
                            "  send on MIDI channel 1  IB1  written, not read back, undone by entry 3\n"
                            "    IB1  'EPiano 1  ' -> 'P3        '\n"
                            "1  " +
                            time +
                            "  send on MIDI channel 1  IA1-IA2  verified\n"
                            "    IA1  'Grand 1   ' -> 'P1        '\n"
                            "    IA2  'Bright 1  ' -> 'P2        '\n"
                            "3 entries, [0-9.]+ kB, in " +
                            std::regex_replace(state.history(), std::regex(R"([.\\])"), R"(\$&)") + "\n");
  EXPECT_TRUE(std::regex_match(listed.out, expected)) << listed.out;

  const JsonValue entries = parseJson(history("json").out);
  ASSERT_EQ(entries.items.size(), 3u);
  // Newest first, so index 2 is entry 1, the send to IA1-IA2.
  const JsonValue& send = entries[2];
  EXPECT_EQ(send["id"].number, 1);
  // JSON gives the time in ISO 8601 form, with a T and a closing Z for UTC; the text listing uses
  // a space and no zone.
  EXPECT_TRUE(std::regex_match(send["time"].text, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")))
      << send["time"].text;
  EXPECT_EQ(send["command"].text, "send");
  EXPECT_EQ(send["channel"].number, 1);
  ASSERT_EQ(send["locations"].items.size(), 2u);
  EXPECT_EQ(send["locations"][1].text, "IA2");
  EXPECT_EQ(send["names"][1]["before"].text, "Bright 1");
  EXPECT_EQ(send["names"][1]["after"].text, "P2");
  EXPECT_TRUE(send["verified"].boolean);
  EXPECT_FALSE(send["undone"].boolean);
  EXPECT_TRUE(send["finished"].boolean);
  EXPECT_EQ(entries[1]["verified"].boolean, false) << "not read back";
}

TEST_F(KeptK1History, ForgettingRemovesTheOlderEntries) {
  library(1);
  ASSERT_EQ(run({"send", "1", "--to", "IA1", "--library", dir.file("lib"), "--channel", "1"}).status, 0);
  ASSERT_EQ(run({"send", "1", "--to", "IA2", "--library", dir.file("lib"), "--channel", "1"}).status, 0);
  // The two dates lie on either side of the entries' own. Finding nothing to remove is a success
  // that reports 0, not an error.
  const ToolOutcome none = runLibraryToolOn({"history", "--forget-before", "2000-01-01"}, clock);
  EXPECT_EQ(none.status, 0) << none.err;
  EXPECT_TRUE(has(none.out, "removed 0 entries from before 2000-01-01; 2 entries left, ")) << none.out;
  const ToolOutcome all = runLibraryToolOn({"history", "--forget-before", "2999-12-31"}, clock);
  EXPECT_EQ(all.status, 0) << all.err;
  EXPECT_EQ(all.out, "vorquill-library: removed 2 entries from before 2999-12-31; 0 entries left, 0 bytes, in " +
                         state.history() + "\n");
  EXPECT_EQ(history().out, "no entries, in " + state.history() + "\n");
  // A date that can't be read is a mistake in the command line, status 2, unlike the status 1 of a
  // history that can't be read.
  const ToolOutcome wrong = runLibraryToolOn({"history", "--forget-before", "yesterday"}, clock);
  EXPECT_EQ(wrong.status, 2);
  EXPECT_TRUE(has(wrong.err, "--forget-before takes a date YYYY-MM-DD, not 'yesterday'")) << wrong.err;

  // The numbers go on: the next entry is not the 1 of an old hint.
  const ToolOutcome next = run({"send", "1", "--to", "IA3", "--library", dir.file("lib"), "--channel", "1"});
  // The history is empty by now, yet the count goes on from 2 to 3. Starting again at 1 would let
  // an undo command printed earlier act on a different entry.
  EXPECT_TRUE(has(next.out, "history entry 3 keeps what IA3 held; 'vorquill-library undo 3' puts it back\n"))
      << next.out;
}

TEST_F(KeptK1History, ForgettingKeepsAnUnfinishedAuditionAndNamesIt) {
  library(1);
  // What a killed audition leaves: the slot's own sound, and a patch played.
  tool::HistoryEntry killed;
  killed.command = "audition";
  killed.channel = 1;
  // This state is what marks the entry as unfinished. Its image of before may be the only copy of
  // the slot's own sound, so forgetting must not remove it.
  killed.state = tool::HistoryEntry::State::auditioning;
  killed.time = 1000;
  killed.before = {oneSingleDump(k1.model().singleRecord(63), 63)};
  killed.after = {oneSingleDump(k1Record("P1"), 63)};
  // Put straight into the store, since a run that ends by itself would finish its entry. It
  // becomes entry 1, and the send below entry 2.
  tool::HistoryStore(state.history()).add(killed);
  ASSERT_EQ(run({"send", "1", "--to", "IA1", "--library", dir.file("lib"), "--channel", "1"}).status, 0);

  // Only the finished send, entry 2, goes. Age alone would have taken both.
  const ToolOutcome forgot = runLibraryToolOn({"history", "--forget-before", "2999-12-31"}, clock);
  EXPECT_EQ(forgot.status, 0) << forgot.err;
  EXPECT_TRUE(has(forgot.out, "vorquill-library: removed 1 entry from before 2999-12-31; 1 entry left, "))
      << forgot.out;
  EXPECT_TRUE(has(forgot.out,
                  "vorquill-library: kept entry 1, from before 2999-12-31 but not finished (audition of "
                  "iD8, audition not finished): 'vorquill-library undo 1' puts back what iD8 held, then "
                  "it can be forgotten\n"))
      << forgot.out;
  // The simulated K1 never played the patch, so iD8 still holds the entry's image of before and
  // not that of after. Undo accepts this without --force.
  ASSERT_EQ(run({"undo", "1"}).status, 0);
  const ToolOutcome then = runLibraryToolOn({"history", "--forget-before", "2999-12-31"}, clock);
  // The two are entry 1, finished now, and the entry that its undo added.
  EXPECT_TRUE(has(then.out, "removed 2 entries from before 2999-12-31; 0 entries left")) << then.out;
}

TEST_F(KeptK1History, AHistoryThatCannotBeReadIsAnErrorWithItsReason) {
  state.base().write(fs::path(state.history()).filename().string(), "in the way");
  for (const char* format : {"text", "json"}) {
    const ToolOutcome listed = history(format);
    // Both formats fail alike: status 1, the reason on stderr and nothing on stdout, so a program
    // reading the JSON gets no half-made document.
    EXPECT_EQ(listed.status, 1) << format;
    EXPECT_EQ(listed.out, "") << format;
    EXPECT_EQ(listed.err,
              "vorquill-library: cannot read the history: " + state.history() + " is a regular file, not a folder\n")
        << format;
  }
  const ToolOutcome undone = run({"undo"});
  EXPECT_EQ(undone.status, 1);
  EXPECT_TRUE(has(undone.err, "is a regular file, not a folder")) << undone.err;
}

TEST_F(KeptK1History, AnAuditionPlaysInItsSlotAloneAndEveryWayOutPutsTheSlotBack) {
  const std::vector<Bytes> records = library(3);
  const Bytes own = k1.model().singleRecord(63);
  const Bytes enter = keyEnter;
  // Enter and the right arrow go to the next patch, the left arrow to the one before. In "walk and
  // keep" that gives 1, 2, 3, 2, and k keeps patch 2, which is records[1]. At either end a further
  // step stays put and prints no status line. A stop by Ctrl-C ends with 130, which is 128 plus
  // SIGINT's 2; q, Esc and the end of the keys give 0.
  const struct {
    const char* what;
    std::deque<TypedKey> keys;
    int status;
    std::optional<std::size_t> kept;  // the patch left in the slot; none: its own sound
    const char* played;               // the status lines
    const char* state;                // of the entry
  } cases[] = {
      {"walk and keep",
       {key(enter), key(keyRight), key(keyLeft), key("k")},
       0,
       1,
       "1/3  patch 1 'P1        ' in iD8\n2/3  patch 2 'P2        ' in iD8\n3/3  patch 3 'P3        ' in iD8\n"
       "2/3  patch 2 'P2        ' in iD8\n",
       "kept"},
      {"q",
       {key(keyRight), key("q")},
       0,
       std::nullopt,
       "1/3  patch 1 'P1        ' in iD8\n2/3  patch 2 'P2        ' in iD8\n",
       "put back"},
      {"Esc", {key(keyEsc)}, 0, std::nullopt, "1/3  patch 1 'P1        ' in iD8\n", "put back"},
      {"Ctrl-C as a key",
       {key(enter), key("\x03")},
       130,
       std::nullopt,
       "1/3  patch 1 'P1        ' in iD8\n2/3  patch 2 'P2        ' in iD8\n",
       "put back"},
      {"a stop request", {kStop}, 130, std::nullopt, "1/3  patch 1 'P1        ' in iD8\n", "put back"},
      {"the keys end",
       {key(enter)},
       0,
       std::nullopt,
       "1/3  patch 1 'P1        ' in iD8\n2/3  patch 2 'P2        ' in iD8\n",
       "put back"},
      {"past both ends",
       {key(keyLeft), key(keyRight), key(keyRight), key(keyRight), key("k")},
       0,
       2,
       "1/3  patch 1 'P1        ' in iD8\n2/3  patch 2 'P2        ' in iD8\n3/3  patch 3 'P3        ' in iD8\n",
       "kept"},
  };
  // The ID the newest entry should have. It goes up by one for each audition and for each undo
  // between the cases.
  int entry = 0;
  for (const auto& c : cases) {
    const std::vector<Bytes> before = memory();
    const std::size_t first = k1.writes().size();
    const ToolOutcome auditioned = run({"audition", "1-3", "--library", dir.file("lib"), "--channel", "1"}, c.keys);
    ++entry;
    EXPECT_EQ(auditioned.status, c.status) << c.what << ": " << auditioned.err;
    std::string played;  // its status lines, without what it says it did
    std::istringstream lines(auditioned.out);
    for (std::string line; std::getline(lines, line);) {
      // Lines with the tool's name in front tell what it did; the rest are the status lines, one
      // for each patch played.
      if (line.rfind("vorquill-library: ", 0) != 0) played += line + "\n";
    }
    EXPECT_EQ(played, c.played) << c.what;
    std::vector<Bytes> expected = before;
    if (c.kept) expected[63] = records[*c.kept];
    EXPECT_EQ(memory(), expected) << c.what << ": iD8 alone changes, and only when a patch is kept";
    Bytes wire;
    for (std::size_t i = first; i < k1.writes().size(); ++i) wire += k1.writes()[i].bytes;
    for (const Bytes& dump : dumpsIn(wire)) {
      // Holds for the patches played and for the slot's own sound put back: no dump goes to
      // another place, not even for a moment.
      EXPECT_EQ(placeCode(placesOf(dump).at(0)), "iD8") << c.what;
    }
    const JsonValue entries = parseJson(history("json").out);
    // One audition makes one entry, however many patches it plays.
    EXPECT_EQ(entries[0]["id"].number, entry) << c.what;
    EXPECT_EQ(entries[0]["command"].text, "audition") << c.what;
    EXPECT_EQ(entries[0]["state"].text, c.state) << c.what;
    // An audition that put the slot back has nothing left to undo, so its entry counts as undone
    // from the start. Only a kept patch leaves one that undo will take.
    EXPECT_EQ(entries[0]["undone"].boolean, !c.kept) << c.what;
    // The next case starts from the slot's own sound.
    if (c.kept) {
      ASSERT_EQ(run({"undo"}).status, 0) << c.what;
      ++entry;
    }
    EXPECT_EQ(k1.model().singleRecord(63), own) << c.what;
  }
  const ToolOutcome keep = run({"audition", "2", "--library", dir.file("lib"), "--slot", "IA5"}, {key("k")});
  EXPECT_EQ(keep.status, 0) << keep.err;
  // Seven cases and two undos have made nine entries, so this audition is entry 10 and the hint
  // says 'undo 10'.
  EXPECT_TRUE(has(keep.out, "vorquill-library: kept patch 2 'P2        ' in IA5; 'vorquill-library undo " +
                                std::to_string(entry + 1) + "' puts back its own sound 'Uprght 1  '\n"))
      << keep.out;
  EXPECT_EQ(k1.model().singleRecord(4), records[1]);
}

TEST_F(KeptK1History, AnAuditionWhoseFirstPatchTheK1RefusesPutsNothingBackAndKeepsNoEntry) {
  library(3);
  // A second K1 on the same clock with its memory protected. The fixture's k1 takes no part here,
  // and run() would go to it, so the tool is started directly with the opener of this one.
  KeptK1 guarded{clock, K1Settings::memoryProtected()};
  const Bytes own = guarded.model().singleRecord(63);
  const ToolOutcome auditioned =
      runLibraryToolOn({"audition", "1-3", "--library", dir.file("lib"), "--channel", "1", "--midi", "kept"}, clock,
                       false, guarded.opener(), [] { return std::make_unique<ScriptedKeys>(std::deque<TypedKey>{}); });
  EXPECT_EQ(auditioned.status, 1);
  EXPECT_TRUE(has(auditioned.err,
                  "vorquill-library: K1 memory protect on: the K1 did not write patch 1 'P1        ' in iD8; turn INT "
                  "PROTECT off among the K1's SYSTEM settings to write its internal memory\n"))
      << auditioned.err;
  EXPECT_TRUE(has(auditioned.err,
                  "vorquill-library: the K1 refused the first patch: iD8 still holds its own sound "
                  "'Wire 1    ', and nothing needs putting back; history entry 1, which kept it, is "
                  "removed\n"))
      << auditioned.err;
  EXPECT_FALSE(has(auditioned.err, "undo")) << auditioned.err;
  EXPECT_EQ(guarded.model().singleRecord(63), own);
  // The tool does not answer the refusal with a dump of the slot's own sound: the K1 would refuse
  // that as well, and the slot never changed.
  EXPECT_EQ(dumpsIn(guarded.wire()).size(), 1u) << "the patch alone: there was nothing to put back";
  // The entry was made before the patch was sent, so it has to be taken out again. Left in place
  // it would offer an undo for a change that never happened.
  EXPECT_EQ(history().out, "no entries, in " + state.history() + "\n");
}

TEST_F(KeptK1History, AnAuditionOfTheK1sOwnSinglesFindsTheK1Once) {
  const Bytes ia1 = k1.model().singleRecord(0);
  // The patches come from the K1 itself and no channel is given. Both reading IA1 and playing in
  // iD8 need the channel, and the search for it should run once for the two.
  const ToolOutcome auditioned = run({"audition", "k1:IA1"}, {key("k")});
  ASSERT_EQ(auditioned.status, 0) << auditioned.err;
  const std::string found = "vorquill-library: K1 found on MIDI channel 1\n";
  const std::size_t first = auditioned.err.find(found);
  ASSERT_NE(first, std::string::npos) << auditioned.err;
  // The line must not turn up a second time after its first place; a second search would print it
  // again.
  EXPECT_EQ(auditioned.err.find(found, first + 1), std::string::npos) << auditioned.err;
  EXPECT_EQ(k1.model().singleRecord(63), ia1) << "IA1's sound kept in iD8";
}

}  // namespace
}  // namespace vorquill
