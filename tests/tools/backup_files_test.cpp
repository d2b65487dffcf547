// A backup's three files change together: the old three, the new three, or
// an update record that the next command finishes; whatever fails, is
// killed or runs at the same time.
#include "files/backup_files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <sstream>
#include <thread>

#include "commands/run_tool.h"
#include "common/errors.h"
#include "host/posix/posix_files.h"
#include "library/library.h"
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
  fs::permissions(dir.path() / "shut", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                           fs::perms::others_exec);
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

// Two K1s with different singles in IA1-ID8, for backups that differ. Each
// answers a request 10 ms after it has come, once the request has crossed
// the wire, as a K1 does.
PtyK1::Options quickK1() { return PtyK1::Options{K1Settings{}, 10ms, false}; }

std::vector<std::string> backupInto(const std::string& folder, const PtyK1& k1) {
  return {"backup", "--force", "--channel", "1", "--midi", k1.slavePath(), "-o", folder};
}

class TwoK1s : public ::testing::Test {
 protected:
  void SetUp() override {
    second.load(singleBlockDump(blockRecords("Second"), 0, 0x00));
    for (int i = 0; i < 2; ++i) {
      const std::string folder = dir.file("clean" + std::to_string(i));
      ChildProcess child(kLibraryTool, backupInto(folder, k1(i)));
      ASSERT_TRUE(child.exitedWith(0));
      backups[i] = threeIn(dir, "clean" + std::to_string(i));
    }
    ASSERT_FALSE(backups[0] == backups[1]);
  }
  const PtyK1& k1(int i) const { return i == 0 ? first : second; }
  // Which backup the folder holds whole: 0, 1, or -1 for a mix.
  int whichIn(const std::string& folder) const {
    const Three found = threeIn(dir, folder);
    return found == backups[0] ? 0 : found == backups[1] ? 1 : -1;
  }
  // Whose each file is, for a message: "syx 0, data 1, index -" and sizes.
  std::string describe(const std::string& folder) const {
    const Three found = threeIn(dir, folder);
    const auto whose = [&](const Bytes Three::*file) {
      return found.*file == backups[0].*file   ? std::string("0")
             : found.*file == backups[1].*file ? std::string("1")
                                               : "- (" + std::to_string((found.*file).size()) + " bytes)";
    };
    return "syx " + whose(&Three::syx) + ", data " + whose(&Three::data) + ", index " + whose(&Three::index);
  }

  TempDir dir;
  PtyK1 first{quickK1()};
  PtyK1 second{quickK1()};
  Three backups[2];
};

TEST_F(TwoK1s, TwoBackupsIntoOneFolderAtOnceLeaveOneOfThemWhole) {
  constexpr int kRuns = 200;
  int bothWrote = 0;
  for (int run = 0; run < kRuns; ++run) {
    ChildProcess a(kLibraryTool, backupInto(dir.file("bk"), first), "/dev/null", dir.file("a.err"));
    ChildProcess b(kLibraryTool, backupInto(dir.file("bk"), second), "/dev/null", dir.file("b.err"));
    // The K1s are threads of this test: on a loaded machine one may be
    // starved past its answer's time. That backup must then have written
    // nothing, and the folder still holds one backup whole.
    int wrote = 0;
    for (auto [child, err] : {std::pair{&a, "a.err"}, std::pair{&b, "b.err"}}) {
      if (child->exitedWith(0)) {
        ++wrote;
      } else {
        ASSERT_TRUE(has(dir.read(err), "nothing was written")) << run << ": " << dir.read(err);
      }
    }
    if (wrote == 2) ++bothWrote;
    if (!fs::exists(dir.path() / "bk")) continue;
    ASSERT_NE(whichIn("bk"), -1) << "run " << run << ": the files of both backups mixed";
    ASSERT_EQ(filesIn(dir.path() / "bk"), kBackupFiles) << run;
  }
  EXPECT_GT(bothWrote, kRuns / 2) << "most runs must have both backups write at once";
}

TEST_F(TwoK1s, AKillAtAnyMomentOfTheWriteLeavesOneBackupWholeOrARecordThatCheckFinishes) {
  const std::string folder = dir.file("bk");
  const std::size_t blocks = backups[0].syx.size();  // what the K1 sends for a backup
  // How long the tool takes from the K1's last byte to its end: the write.
  std::vector<std::chrono::steady_clock::duration> writes;
  for (int i = 0; i < 7; ++i) {
    const std::size_t sent = k1(i % 2).sent().size();
    ChildProcess child(kLibraryTool, backupInto(folder, k1(i % 2)));
    while (k1(i % 2).sent().size() < sent + blocks && !child.ended()) std::this_thread::sleep_for(20us);
    const auto lastByte = std::chrono::steady_clock::now();
    ASSERT_TRUE(child.exitedWith(0));
    writes.push_back(std::chrono::steady_clock::now() - lastByte);
  }
  std::sort(writes.begin(), writes.end());
  const auto write = std::chrono::duration_cast<std::chrono::microseconds>(writes[writes.size() / 2]);

  std::mt19937 random(20260418);
  std::uniform_int_distribution<long> moment(0, write.count() * 12 / 10);
  constexpr int kKills = 150;
  int withRecord = 0;
  int cutOff = 0;
  for (int i = 0; i < kKills; ++i) {
    const int next = i % 2;
    const int before = whichIn("bk");
    ASSERT_NE(before, -1);
    const std::size_t sent = k1(next).sent().size();
    ChildProcess child(kLibraryTool, backupInto(folder, k1(next)));
    while (k1(next).sent().size() < sent + blocks && !child.ended()) std::this_thread::sleep_for(20us);
    std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
    child.signal(SIGKILL);
    if (child.endingSignal() == SIGKILL) ++cutOff;

    const std::string when = "kill " + std::to_string(i);
    if (fs::exists(folder + "/.k1Index.update")) {
      ++withRecord;
      PosixFileSystem files(folder);
      EXPECT_THROW(loadLibrary(files), LibraryRefused) << when;
      ChildProcess check(kLibraryTool, {"check", folder});
      ASSERT_TRUE(check.exitedWith(0)) << when;
      ASSERT_EQ(whichIn("bk"), next) << when << ": the record finishes the new backup";
    } else {
      const int found = whichIn("bk");
      ASSERT_TRUE(found == before || found == next) << when << ": the files of two backups mixed: " << describe("bk")
                                                    << "; before " << before << ", next " << next;
      ChildProcess check(kLibraryTool, {"check", folder});
      ASSERT_TRUE(check.exitedWith(0)) << when;
    }
    ASSERT_EQ(filesIn(folder), kBackupFiles) << when << ": leftovers stay";
  }
  // Runs take longer on a loaded machine than their median here: a third of
  // the kills inside a run is still fifty moments of the write tried.
  EXPECT_GT(cutOff, kKills / 3) << "the kills must land inside a run";
  EXPECT_GT(withRecord, 0) << "no kill came while the record stood";
}

}  // namespace
}  // namespace vorquill
