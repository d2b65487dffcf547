// The history of K1 writes: its entries as their files keep them, which of
// them are undone, and the folder of them on disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "k1/sysex.h"
#include "librarian/base/tool_error.h"
#include "librarian/history/history_entry.h"
#include "librarian/history/history_store.h"
#include "support/folder_names.h"
#include "support/k1_dumps.h"
#include "support/temp_dir.h"

#ifndef _WIN32
#include <unistd.h>

#include "support/as_user.h"
#endif

namespace vorquill {
namespace {

using namespace vorquill::testing;
using tool::HistoryEntry;
using tool::HistoryStore;
using State = HistoryEntry::State;
namespace fs = std::filesystem;

// The same name and location give the same bytes each time, so the tests build an expected image
// by calling this again and keep no copy of the first one.
Bytes dumpOf(const std::string& name, int location) { return oneSingleDump(k1Record(name), location); }

// Leaves `id`, `time` and `undoes` unset, so that a test can see what the store fills in. Both
// images are at one location, as imageFault asks of a send.
HistoryEntry sendEntry(int location, const std::string& before, const std::string& after) {
  HistoryEntry entry;
  entry.command = "send";
  entry.channel = 3;
  entry.state = State::written;
  entry.check = HistoryEntry::Check::verified;
  entry.before = {dumpOf(before, location)};
  entry.after = {dumpOf(after, location)};
  return entry;
}

TEST(HistoryEntry, ItsFileKeepsWhatItIsAndIsReadBackTheSame) {
  // Channel 3 and the check "verified" come from sendEntry. The other values of the text are set
  // below.
  HistoryEntry entry = sendEntry(5, "Old", "New");
  entry.id = 12;
  entry.time = 1798969122;
  entry.command = "undo";
  entry.undoes = 7;
  entry.state = State::stopped;
  const std::string text = tool::entryText(entry);
  // The whole text is compared, which fixes the order of the keys and the final newline. The
  // images have no line in it, as they are kept in dump files of their own.
  EXPECT_EQ(text,
            "vorquill-library history entry\n"
            "id: 12\n"
            "time: 1798969122\n"
            "command: undo\n"
            "channel: 3\n"
            "undoes: 7\n"
            "state: stopped\n"
            "check: verified\n");
  const HistoryEntry read = tool::parseEntryText(text);
  EXPECT_EQ(read.id, 12);
  EXPECT_EQ(read.time, 1798969122);
  EXPECT_EQ(read.command, "undo");
  EXPECT_EQ(read.channel, 3);
  EXPECT_EQ(read.undoes, 7);
  EXPECT_EQ(read.state, State::stopped);
  EXPECT_EQ(read.check, HistoryEntry::Check::verified);
}

TEST(HistoryEntry, AFileThatIsNotOneIsRefusedSayingWhy) {
  // Good as far as it goes, so a case that starts with it is refused for what follows it.
  const std::string head = "vorquill-library history entry\nid: 3\ntime: 5\n";
  const struct {
    std::string text;
    const char* says;
  } cases[] = {
      {"something else\n", "no history entry"},
      {head + "command: send\nchannel: 1\n", "no state"},
      {head + "command: send\nchannel: 17\nstate: written\n", "channel is not a number from 1 to 16"},
      {head + "command: backup\nchannel: 1\nstate: written\n", "command 'backup' is none that writes"},
      {head + "command: send\nchannel: 1\nstate: done\n", "state 'done' is not known"},
      {head + "command: send\nchannel: 1\nstate: written\nnonsense\n", "'nonsense' is not KEY: VALUE"},
      {"vorquill-library history entry\nid: x\n", "id is not a number"},
  };
  for (const auto& c : cases) {
    // A try block is used because the message matters as well as the throw. ADD_FAILURE is reached
    // when the parser returns, that is when it took the bad text.
    try {
      tool::parseEntryText(c.text);
      ADD_FAILURE() << c.says << ": taken";
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos) << error.what();
    }
  }
}

// Two steps are tested here: parseDumpsFile cuts a file into its dumps, and imageFault then
// compares the two images of an entry and returns what is wrong, or an empty string.
TEST(HistoryEntry, ImagesAreWholeDumpsThatWriteTheSamePlaces) {
  const Bytes block = singleBlockDump(blockRecords("B"), 0, 0x00);
  // The two dumps are joined with nothing between them, so the parser has to find where the first
  // one ends.
  EXPECT_EQ(tool::parseDumpsFile(block + dumpOf("A", 3)), (std::vector<Bytes>{block, dumpOf("A", 3)}));
  // A block of 32 singles is 2825 bytes long, so its first 100 hold the header and one record but
  // no end.
  EXPECT_THROW(tool::parseDumpsFile(block.substr(0, 100)), std::runtime_error) << "cut off";
  EXPECT_THROW(tool::parseDumpsFile(dumpOf("A", 3) + "x"), std::runtime_error) << "something after it";
  // This is a whole SysEx message, but it carries no record that could be written back.
  EXPECT_THROW(tool::parseDumpsFile(sysex::oneDumpRequest(0, 3, 1)), std::runtime_error) << "a request";

  Bytes damaged = dumpOf("Old", 5);
  // Byte 20 lies in the record, which follows the 8 header bytes. Flipping its lowest bit keeps it
  // a MIDI data byte but makes the record disagree with its checksum.
  damaged[20] ^= 0x01;
  const struct {
    const char* what;
    std::vector<Bytes> before;
    std::vector<Bytes> after;
    const char* fault;  // "" for none
  } cases[] = {
      {"the same places", {dumpOf("Old", 5), block}, {dumpOf("New", 5), block}, ""},
      {"another place", {dumpOf("Old", 6)}, {dumpOf("New", 5)}, "writes other places"},
      {"fewer", {dumpOf("Old", 5)}, {dumpOf("New", 5), dumpOf("New", 6)}, "keeps 1 dumps from before and 2"},
      {"a damaged record", {damaged}, {dumpOf("New", 5)}, "is damaged"},
      {"nothing", {}, {}, "keeps no dumps"},
  };
  for (const auto& c : cases) {
    HistoryEntry entry;
    entry.command = "send";
    entry.before = c.before;
    entry.after = c.after;
    const std::string fault = tool::imageFault(entry);
    // The empty case needs a comparison of its own: find("") succeeds in any string, so the search
    // below would pass whatever fault was reported.
    if (std::string(c.fault).empty()) {
      EXPECT_EQ(fault, "") << c.what;
    } else {
      EXPECT_NE(fault.find(c.fault), std::string::npos) << c.what << ": " << fault;
    }
  }
  // The command decides which rule holds. One dump before and three after is no fault for an
  // audition, while the send above with one before and two after is refused.
  HistoryEntry audition;
  audition.command = "audition";
  audition.before = {dumpOf("Own", 63)};
  audition.after = {dumpOf("P1", 63), dumpOf("P2", 63), dumpOf("P3", 63)};
  EXPECT_EQ(tool::imageFault(audition), "") << "every patch it tried in the one slot";
}

TEST(HistoryEntry, WhatIsUndoneAndWhatUndoTakesByDefault) {
  // The entries carry no images, since the cases differ just in number, command, undone entry and
  // state.
  const auto entry = [](int id, const char* command, int undoes = 0, State state = State::written) {
    HistoryEntry made;
    made.id = id;
    made.command = command;
    made.undoes = undoes;
    made.state = state;
    return made;
  };
  const struct {
    const char* what;
    std::vector<HistoryEntry> entries;
    // The key is the entry undone and the value the one that undid it: {1, 2} says that entry 2
    // undid entry 1. An audition that was put back stands as its own undoer, as in {2, 2}.
    std::map<int, int> undone;
    // Empty when no entry is left to undo. An undo is not offered here: after send 1, undo 2 of it
    // and undo 3 of that undo, the answer is 1 and not 3.
    std::optional<int> newest;
  } cases[] = {
      {"nothing yet", {}, {}, std::nullopt},
      {"a send", {entry(1, "send")}, {}, 1},
      {"a send undone", {entry(1, "send"), entry(2, "undo", 1)}, {{1, 2}}, std::nullopt},
      // Undo after undo steps further back.
      {"two sends, the newest undone", {entry(1, "send"), entry(2, "send"), entry(3, "undo", 2)}, {{2, 3}}, 1},
      {"both undone",
       {entry(1, "send"), entry(2, "send"), entry(3, "undo", 2), entry(4, "undo", 1)},
       {{2, 3}, {1, 4}},
       std::nullopt},
      // Undoing the undo (by its ID) wrote the send's sounds again.
      {"the undo undone", {entry(1, "send"), entry(2, "undo", 1), entry(3, "undo", 2)}, {{2, 3}}, 1},
      {"and again",
       {entry(1, "send"), entry(2, "undo", 1), entry(3, "undo", 2), entry(4, "undo", 3)},
       {{1, 2}, {3, 4}},
       std::nullopt},
      {"an undo that stopped undoes nothing", {entry(1, "send"), entry(2, "undo", 1, State::stopped)}, {}, 1},
      {"an audition put back", {entry(1, "send"), entry(2, "audition", 0, State::putBack)}, {{2, 2}}, 1},
      {"a killed audition", {entry(1, "audition", 0, State::auditioning)}, {}, 1},
      {"an older entry undone", {entry(1, "send"), entry(2, "restore"), entry(3, "undo", 1)}, {{1, 3}}, 2},
  };
  for (const auto& c : cases) {
    // An undo counts only while it is not undone itself. In "and again", entry 4 undoes 3, so 2
    // holds again and 1 is undone: {1, 2} and {3, 4}. Before entry 4 came, 3 had cancelled 2,
    // which left just {2, 3}.
    EXPECT_EQ(tool::undoneBy(c.entries), c.undone) << c.what;
    EXPECT_EQ(tool::newestToUndo(c.entries), c.newest) << c.what;
  }
}

TEST(HistoryEntry, DatesAreDaysOfTheLocalCalendar) {
  EXPECT_EQ(tool::utcTimeText(0), "1970-01-01T00:00:00Z");
  EXPECT_EQ(tool::utcTimeText(1798969122), "2027-01-03T09:38:42Z");
  const auto day = tool::parseLocalDate("2027-01-04");
  ASSERT_TRUE(day.has_value());
  // The day is compared as local text and not as a number of seconds, because the second at which
  // it begins depends on the time zone of the machine.
  EXPECT_EQ(tool::localTimeText(*day), "2027-01-04 00:00:00");
  EXPECT_EQ(*tool::parseLocalDate("2027-01-05") - *day, 24 * 3600) << "no clock change in January";
  // The first has the right shape but names a day that February lacks. Others lack digits or have
  // something after the date, so a parser that stops at the first ten characters would fail here.
  for (const char* wrong : {"2027-02-30", "2027-13-01", "27-01-04", "2027-1-4", "2027-01-04x", "yesterday", ""}) {
    EXPECT_FALSE(tool::parseLocalDate(wrong).has_value()) << wrong;
  }
}

// Gives each test a store on a folder that does not exist yet, two levels down in a temporary
// directory. The first add therefore has to make the folders too.
class HistoryFolder : public ::testing::Test {
 protected:
  std::string folder() const { return dir.file("state/vorquill"); }
  // Must stay declared before `store`: members are made in this order, and the initializer of
  // `store` calls folder(), which uses `dir`.
  TempDir dir;
  HistoryStore store{folder()};
};

TEST_F(HistoryFolder, EachEntryIsThreeFilesAndItsImagesAreDumpFiles) {
  HistoryEntry first = sendEntry(5, "Old", "New");
  EXPECT_EQ(store.add(first), 1);
  HistoryEntry second = sendEntry(6, "Was", "Is");
  second.time = 1798969122;
  EXPECT_EQ(store.add(second), 2);
  // The number is padded to six digits, and the three files of an entry share it. No next-entry
  // file is here yet; one is seen once entries have been forgotten.
  EXPECT_EQ(filesIn(folder()), (std::vector<std::string>{"000001-after.syx", "000001-before.syx", "000001.entry",
                                                         "000002-after.syx", "000002-before.syx", "000002.entry"}));
  EXPECT_EQ(dir.read("state/vorquill/000002-before.syx"), dumpOf("Was", 6)) << "as restore reads any dump file";
  EXPECT_EQ(dir.read("state/vorquill/000002-after.syx"), dumpOf("Is", 6));
#ifndef _WIN32
  // The mask keeps the permission bits alone, so the comparison demands 0700 exactly: a bit for
  // the group or for others fails it.
  EXPECT_EQ(fs::status(folder()).permissions() & fs::perms::all, fs::perms::owner_all) << "the owner's alone";
#endif

  const HistoryStore::Contents contents = store.read();
  ASSERT_EQ(contents.entries.size(), 2u);
  EXPECT_TRUE(contents.damaged.empty());
  EXPECT_EQ(contents.entries[0].id, 1);
  // `first` was added without a time, so the store stamped it from the clock. The exact second
  // cannot be known, hence a lower bound that lies in the past.
  EXPECT_GT(contents.entries[0].time, 1700000000) << "now, when it had no time";
  EXPECT_EQ(contents.entries[1].time, 1798969122);
  EXPECT_EQ(contents.entries[1].before, std::vector<Bytes>{dumpOf("Was", 6)});
  EXPECT_EQ(contents.entries[1].channel, 3);
  // The size reported has to cover the .entry files as well as the images, so the lengths of all
  // six files are added up.
  std::uint64_t bytes = 0;
  for (const std::string& name : filesIn(folder())) bytes += dir.read("state/vorquill/" + name).size();
  EXPECT_EQ(contents.bytes, bytes);

  second.state = State::stopped;
  second.after.push_back(dumpOf("More", 6));
  // The test never sets `second.id`: add() wrote the number into the entry, and update() finds the
  // files by it. Both the state and the added image must reach the disk.
  store.update(second);
  const HistoryEntry again = store.entry(2);
  EXPECT_EQ(again.state, State::stopped);
  EXPECT_EQ(again.after.size(), 2u);
  EXPECT_THROW(store.entry(3), tool::ToolError);
}

TEST_F(HistoryFolder, WhatACutOffWriteLeftIsNoEntryAndGoesAtTheNextOne) {
  HistoryEntry first = sendEntry(5, "Old", "New");
  store.add(first);
  // Killed between the images and the .entry file of entry 2, and while a
  // temporary file was written.
  dir.write("state/vorquill/000002-before.syx", dumpOf("Half", 5));
  dir.write("state/vorquill/.000002.entry.vorquill-Ab3dE9", "vorq");
  // An entry exists once its .entry file does. That is why the images are written first: a write
  // cut off earlier leaves files that no reader takes for an entry.
  EXPECT_EQ(store.read().entries.size(), 1u);
  HistoryEntry next = sendEntry(7, "A", "B");
  // Number 2 is free, as no entry ever had it, though an image with that number lies in the
  // folder. The next check makes sure that "Half" was replaced.
  EXPECT_EQ(store.add(next), 2);
  EXPECT_EQ(store.entry(2).before, std::vector<Bytes>{dumpOf("A", 7)});
  EXPECT_EQ(filesIn(folder()).size(), 6u) << "the leftovers went";
}

TEST_F(HistoryFolder, ADamagedEntryIsNamedAndTheOthersRead) {
  HistoryEntry first = sendEntry(5, "Old", "New");
  store.add(first);
  HistoryEntry second = sendEntry(6, "Was", "Is");
  store.add(second);
  // The .entry file and the other image stay good, so one bad image is enough to make the entry
  // damaged.
  dir.write("state/vorquill/000001-after.syx", "not a dump");
  const HistoryStore::Contents contents = store.read();
  ASSERT_EQ(contents.entries.size(), 1u);
  EXPECT_EQ(contents.entries[0].id, 2);
  ASSERT_EQ(contents.damaged.size(), 1u);
  EXPECT_EQ(contents.damaged[0].id, 1);
  EXPECT_NE(contents.damaged[0].reason.find("000001-after.syx is damaged"), std::string::npos)
      << contents.damaged[0].reason;
}

// Goes through read(), so the numbers of damaged entries are not among them.
std::vector<int> idsIn(const HistoryStore& store) {
  std::vector<int> ids;
  for (const HistoryEntry& entry : store.read().entries) ids.push_back(entry.id);
  return ids;
}

TEST_F(HistoryFolder, ForgettingRemovesTheEntriesFromBeforeADateOnly) {
  for (const std::int64_t time : {100, 200, 300}) {
    HistoryEntry entry = sendEntry(5, "Old", "New");
    entry.time = time;
    store.add(entry);
  }
  // The limit itself stays: of the times 100, 200 and 300, just 100 is before 200.
  EXPECT_EQ(store.forgetBefore(200).removed, 1);
  EXPECT_EQ(idsIn(store), (std::vector<int>{2, 3}));
  EXPECT_EQ(filesIn(folder()),
            (std::vector<std::string>{"000002-after.syx", "000002-before.syx", "000002.entry", "000003-after.syx",
                                      "000003-before.syx", "000003.entry", "next-entry"}))
      << "all of entry 1 went";
  EXPECT_EQ(store.forgetBefore(50).removed, 0);
  HistoryEntry next = sendEntry(5, "Old", "New");
  EXPECT_EQ(store.add(next), 4) << "a number is never given twice while a newer entry stands";
  EXPECT_EQ(HistoryStore(dir.file("none")).forgetBefore(1000).removed, 0) << "no folder, nothing to forget";
  EXPECT_TRUE(HistoryStore(dir.file("none")).read().entries.empty());
}

TEST_F(HistoryFolder, ANumberIsNeverGivenTwiceAlsoOnceTheNewestEntriesAreGone) {
  for (int i = 0; i < 3; ++i) {
    HistoryEntry entry = sendEntry(5, "Old", "New");
    entry.time = 100;
    store.add(entry);
  }
  // Takes away the newest entry. Counting on from the highest one left, 2, would give number 3 a
  // second time.
  store.remove(3);
  HistoryEntry fourth = sendEntry(5, "Old", "New");
  fourth.time = 100;
  EXPECT_EQ(store.add(fourth), 4) << "after the one removed";
  // Entries 1, 2 and 4 go, which empties the history. The next number can then come from the
  // next-entry file alone.
  EXPECT_EQ(store.forgetBefore(1000).removed, 3);
  EXPECT_TRUE(idsIn(store).empty());
  HistoryEntry fifth = sendEntry(5, "Old", "New");
  EXPECT_EQ(store.add(fifth), 5) << "an old 'undo 4' must not find this one";
  // A number kept that no one can read stops the next entry, saying so.
  dir.write("state/vorquill/next-entry", "five\n");
  HistoryEntry sixth = sendEntry(5, "Old", "New");
  try {
    store.add(sixth);
    ADD_FAILURE() << "taken as entry " << sixth.id;
  } catch (const tool::ToolError& error) {
    EXPECT_NE(std::string(error.what()).find("next-entry is damaged: it holds no entry number; remove it"),
              std::string::npos)
        << error.what();
  }
}

TEST_F(HistoryFolder, ForgettingKeepsTheEntriesOfRunsThatNeverEndedUntilUndone) {
  // Every entry gets time 100, far before the limit of 1000, so what stays is kept for its state
  // and not for its date.
  const auto add = [&](const char* command, State state, int undoes = 0) {
    HistoryEntry entry = sendEntry(5, "Old", "New");
    entry.command = command;
    entry.state = state;
    entry.undoes = undoes;
    entry.time = 100;
    return store.add(entry);
  };
  add("send", State::written);          // 1
  add("audition", State::auditioning);  // 2: killed
  add("send", State::writing);          // 3: cut off
  add("audition", State::auditioning);  // 4: killed, then put back by 5
  add("undo", State::written, 4);       // 5
  const HistoryStore::Forgotten forgotten = store.forgetBefore(1000);
  // Entries 1, 4 and 5 go. Entry 4 still says "auditioning", but undo 5 put its sound back, so
  // nothing depends on it any more; 2 and 3 still hold the only way back.
  EXPECT_EQ(forgotten.removed, 3);
  std::vector<int> kept;
  for (const HistoryEntry& entry : forgotten.unfinished) kept.push_back(entry.id);
  EXPECT_EQ(kept, (std::vector<int>{2, 3}));
  EXPECT_EQ(idsIn(store), (std::vector<int>{2, 3}));
}

TEST_F(HistoryFolder, AFolderThatCannotBeReadIsAnErrorNotAnEmptyHistory) {
  fs::create_directories(dir.path() / "state");
  dir.write("state/vorquill", "a file in its place");
  // Gives the message, or "read" when nothing was thrown, so one string comparison covers both
  // outcomes.
  const auto error = [](const HistoryStore& of) {
    try {
      of.read();
    } catch (const tool::ToolError& failed) {
      return std::string(failed.what());
    }
    return std::string("read");
  };
  EXPECT_EQ(error(store),
            "cannot read the history: " + dir.shownFile("state/vorquill") + " is a regular file, not a folder");
#ifndef _WIN32
  // Windows finds no such path, where Linux says what is in the way.
  HistoryStore under(dir.file("state/vorquill/vorquill"));
  EXPECT_EQ(error(under),
            "cannot read the history in " + dir.shownFile("state/vorquill/vorquill") + ": Not a directory");
#endif
  // Forgetting must fail here too. A result of 0 removed would look like the folder that is simply
  // not there, which is no error.
  EXPECT_THROW(store.forgetBefore(1000), tool::ToolError);
}

#ifndef _WIN32
TEST_F(HistoryFolder, AFolderItsUserMayNotReadIsAnError) {
  // Another user must be able to pass through the directories above, or the refusal would come
  // from them and not from the history folder.
  fs::permissions(dir.path(), fs::perms::others_exec, fs::perm_options::add);
  fs::create_directories(folder());
  fs::permissions(dir.path() / "state", fs::perms::others_exec, fs::perm_options::add);
  fs::permissions(folder(), fs::perms::none);
  const auto attempt = [&] {
    try {
      store.read();
    } catch (const tool::ToolError& failed) {
      return std::string(failed.what());
    }
    return std::string("read");
  };
  // Root reads any folder: the folder must shut out the one who reads it.
  const std::string seen = ::geteuid() == 0 ? runAsNobody(attempt) : attempt();
  // Given back before the check, so that the folder can be listed and removed again whatever the
  // check finds.
  fs::permissions(folder(), fs::perms::owner_all);
  EXPECT_EQ(seen, "cannot read the history in " + folder() + ": Permission denied");
}
#endif

}  // namespace
}  // namespace vorquill
