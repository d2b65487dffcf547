// A backup's three files change together: the old three or the new three,
// whatever fails or runs at the same time (the steps themselves, and a
// run cut off at each, are durable_replace_test's).
#include "librarian/files/backup_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "librarian/commands/run_tool.h"
#include "support/as_user.h"
#include "support/child_process.h"
#include "support/k1_dumps.h"
#include "support/manual_clock.h"
#include "support/pty_k1.h"
#include "support/temp_dir.h"
#include "support/tool_run.h"

namespace vorquill {
namespace {

using namespace std::chrono_literals;
using namespace vorquill::testing;
namespace fs = std::filesystem;

const std::string kLibraryTool = VORQUILL_LIBRARY_TOOL;
const std::vector<std::string> kBackupFiles = {"k1-backup.syx", "k1Index.dat", "k1Index.txt"};

using Outcome = ToolOutcome;

// The tool in process, with the simulated K1 on `clock`.
Outcome run(const std::vector<std::string>& arguments, ManualClock& clock) {
  return runLibraryToolOn(arguments, clock);
}

Outcome run(const std::vector<std::string>& arguments) { return runLibraryToolOnClock(arguments); }

std::vector<std::string> filesIn(const fs::path& folder) {
  std::vector<std::string> names;
  if (!fs::is_directory(folder)) return names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The three files of a backup folder, as they are.
struct Three {
  Bytes syx;
  Bytes data;
  Bytes index;
  bool operator==(const Three& other) const { return syx == other.syx && data == other.data && index == other.index; }
};

Three threeIn(const TempDir& dir, const std::string& folder) {
  return {dir.read(folder + "/k1-backup.syx"), dir.read(folder + "/k1Index.dat"), dir.read(folder + "/k1Index.txt")};
}

TEST(BackupFiles, AFailedWriteLeavesTheFileALinkLeadsToAsItWas) {
  TempDir dir;
  ASSERT_EQ(run({"backup", "--midi", "sim", "--channel", "1", "-o", dir.file("bk")}).status, 0);
  // The backup file lives elsewhere, reached through a link, as the README
  // allows.
  fs::create_directory(dir.path() / "elsewhere");
  dir.write("elsewhere/kept.syx", "an older backup");
  fs::remove(dir.path() / "bk/k1-backup.syx");
  ASSERT_EQ(::symlink(dir.file("elsewhere/kept.syx").c_str(), dir.file("bk/k1-backup.syx").c_str()), 0);
  const Bytes data = dir.read("bk/k1Index.dat");

  // While the K1 is read, the index file becomes something that may not be
  // replaced: the write fails after the checks made before the K1 was asked.
  ManualClock clock;
  bool changed = false;
  clock.onReading([&](Clock::TimePoint at) {
    if (changed || at.time_since_epoch() < 100ms) return;
    changed = true;
    fs::remove(dir.path() / "bk/k1Index.txt");
    ::mkfifo(dir.file("bk/k1Index.txt").c_str(), 0644);
  });
  const Outcome failed = run({"backup", "--force", "--midi", "sim", "--channel", "1", "-o", dir.file("bk")}, clock);
  ASSERT_TRUE(changed);
  EXPECT_EQ(failed.status, 1);
  EXPECT_TRUE(has(failed.err, "k1Index.txt is a FIFO, not a regular file; nothing was written")) << failed.err;
  EXPECT_EQ(dir.read("elsewhere/kept.syx"), "an older backup") << "the file the link leads to";
  EXPECT_TRUE(fs::is_symlink(dir.path() / "bk/k1-backup.syx")) << "the link stays";
  EXPECT_EQ(fs::read_symlink(dir.path() / "bk/k1-backup.syx"), dir.path() / "elsewhere/kept.syx");
  EXPECT_EQ(dir.read("bk/k1Index.dat"), data);
  EXPECT_EQ(filesIn(dir.path() / "bk"), kBackupFiles) << "no leftovers";
  EXPECT_EQ(filesIn(dir.path() / "elsewhere"), std::vector<std::string>{"kept.syx"}) << "no leftovers";

  // Once it can be written, the link's file is what is replaced.
  fs::remove(dir.path() / "bk/k1Index.txt");
  ASSERT_EQ(run({"backup", "--force", "--midi", "sim", "--channel", "1", "-o", dir.file("bk")}).status, 0);
  EXPECT_TRUE(fs::is_symlink(dir.path() / "bk/k1-backup.syx"));
  EXPECT_EQ(dir.read("elsewhere/kept.syx").size(), 8091u);
  EXPECT_EQ(filesIn(dir.path() / "elsewhere"), std::vector<std::string>{"kept.syx"});
}

TEST(BackupFiles, WhatCannotBeReplacedIsRefusedBeforeTheK1IsAsked) {
  for (const std::string& name : kBackupFiles) {
    for (const bool force : {true, false}) {
      const std::string what = name + (force ? " with --force" : "");
      TempDir dir;
      fs::create_directory(dir.path() / "bk");
      ASSERT_EQ(::mkfifo(dir.file("bk/" + name).c_str(), 0644), 0);
      std::vector<std::string> arguments = {"backup", "--midi", "sim", "--channel", "1", "-o", dir.file("bk")};
      if (force) arguments.push_back("--force");
      const Outcome refused = run(arguments);
      EXPECT_EQ(refused.status, 1) << what;
      EXPECT_TRUE(has(refused.err, name + " is a FIFO, not a regular file; nothing was written"))
          << what << ": " << refused.err;
      EXPECT_EQ(refused.seconds, 0.0) << what << ": the K1 was asked first";
      EXPECT_EQ(filesIn(dir.path() / "bk"), std::vector<std::string>{name}) << what;
    }
  }
}

// A folder that cannot take the files is found before the K1 is read: the
// backup would have read the K1 for 2.6 s only to be refused.
TEST(BackupFiles, AFolderThatCannotTakeTheFilesIsFoundBeforeTheK1IsRead) {
  TempDir dir;
  fs::permissions(dir.path(), fs::perms::others_exec, fs::perm_options::add);
  fs::create_directory(dir.path() / "shut");
  fs::permissions(dir.path() / "shut",
                  fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read | fs::perms::others_exec);
  const struct {
    const char* what;
    std::string folder;
  } cases[] = {
      {"a folder that may not be written", dir.file("shut")},
      {"a folder to be made in one that may not be written", dir.file("shut/new")},
  };
  for (const auto& c : cases) {
    const auto attempt = [&] {
      const Outcome refused = run({"backup", "--midi", "sim", "--channel", "1", "-o", c.folder});
      return std::to_string(refused.status) + " " + std::to_string(refused.seconds) + " " + refused.err;
    };
    // Root may write anywhere: the folder must shut out the one who runs it.
    const std::string seen = ::geteuid() == 0 ? runAsNobody(attempt) : attempt();
    EXPECT_EQ(seen, "1 0.000000 vorquill-library: cannot write into " + c.folder +
                        ": Permission denied; nothing was asked of the K1\n")
        << c.what;
    EXPECT_EQ(filesIn(dir.path() / "shut"), std::vector<std::string>{}) << c.what << ": nothing left behind";
  }
}

// K1s that take and send their bytes at the wire's rate and answer 10 ms
// after a request has come in, as a real one cannot answer sooner.
PtyK1::Options atWireRate() { return PtyK1::Options{K1Settings{}, 10ms, true}; }

std::vector<std::string> backupInto(const std::string& folder, const PtyK1& k1) {
  return {"backup", "--force", "--channel", "1", "--midi", k1.slavePath(), "-o", folder};
}

// What a backup of the internal memory that did not get all its blocks
// says it missed, by the blocks it got.
const char* const kNotBackedUp[] = {
    nullptr,  // nothing was written
    "not backed up: singles iA1-iD8 and multis of the internal memory\n",
    "not backed up: multis of the internal memory\n",
};
// Where each block of such a backup ends in what the K1 sends.
constexpr std::size_t kBlocksEnd[] = {0, 2825, 5650, 8091};
// Far enough into the next block that the whole ones have been read.
constexpr std::size_t kIntoTheNextBlock = 1000;

// Two K1s with different singles in IA1-ID8, for backups that differ.
class TwoK1s : public ::testing::Test {
 protected:
  void SetUp() override {
    second.load(secondsSingles());
    // Both whole backups at once.
    ChildProcess a(kLibraryTool, backupInto(dir.file("whole0"), first));
    ChildProcess b(kLibraryTool, backupInto(dir.file("whole1"), second));
    ASSERT_TRUE(a.exitedWith(0));
    ASSERT_TRUE(b.exitedWith(0));
    for (int which = 0; which < 2; ++which) {
      made[which][3] = true;
      backups[which][3] = threeIn(dir, "whole" + std::to_string(which));
    }
    ASSERT_FALSE(backups[0][3] == backups[1][3]);
  }
  static Bytes secondsSingles() { return singleBlockDump(blockRecords("Second"), 0, 0x00); }

  // The three files that a backup of K1 `which` leaves when it got only its
  // first `blocks` blocks: made on demand, from a K1 like it whose
  // interface goes away in the middle of the next.
  const Three& backupOf(int which, int blocks) {
    if (!made[which][blocks]) {
      PtyK1 k1(atWireRate());
      if (which == 1) k1.load(secondsSingles());
      k1.hangUpAfterSending(kBlocksEnd[blocks] + kIntoTheNextBlock);
      const std::string folder = "part" + std::to_string(which) + std::to_string(blocks);
      ChildProcess partial(kLibraryTool, backupInto(dir.file(folder), k1));
      EXPECT_TRUE(partial.exitedWith(1));
      backups[which][blocks] = threeIn(dir, folder);
      made[which][blocks] = true;
    }
    return backups[which][blocks];
  }

  TempDir dir;
  PtyK1 first{atWireRate()};
  PtyK1 second{atWireRate()};
  Three backups[2][4];
  bool made[2][4] = {};
};

TEST_F(TwoK1s, TwoBackupsIntoOneFolderAtOnceLeaveOneOfThemWhole) {
  // The two read at the same pace, so that they come to write at about
  // the same time; the lock lets one write after the other.
  for (int run = 0; run < 3; ++run) {
    const std::string when = "run " + std::to_string(run);
    ChildProcess a(kLibraryTool, backupInto(dir.file("bk"), first), "/dev/null", dir.file("a.err"));
    ChildProcess b(kLibraryTool, backupInto(dir.file("bk"), second), "/dev/null", dir.file("b.err"));
    // What each backup promises: all of it written, or what it wrote and
    // the banks it did not get named, or nothing written.
    std::vector<const Three*> written;
    const std::pair<ChildProcess*, const char*> runs[] = {{&a, "a.err"}, {&b, "b.err"}};
    for (int which = 0; which < 2; ++which) {
      const auto [child, errFile] = runs[which];
      const std::string err = dir.read(errFile);
      if (child->exitedWith(0)) {
        written.push_back(&backupOf(which, 3));
        continue;
      }
      if (has(err, "nothing was written")) continue;
      int blocks = 1;
      while (blocks < 3 && !has(err, kNotBackedUp[blocks])) ++blocks;
      ASSERT_LT(blocks, 3) << when << ": neither whole, nor the banks it did not get named: " << err;
      written.push_back(&backupOf(which, blocks));
    }
    if (written.empty()) continue;
    const Three found = threeIn(dir, "bk");
    EXPECT_TRUE(std::any_of(written.begin(), written.end(), [&](const Three* one) { return found == *one; }))
        << when << ": the folder holds no one backup whole";
    EXPECT_EQ(filesIn(dir.path() / "bk"), kBackupFiles) << when;
  }
}

}  // namespace
}  // namespace vorquill
