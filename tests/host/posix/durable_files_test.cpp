// The platform's side of durable_files.h and the hold of interrupts.h, as
// the librarian's crash-safe replacement relies on them.
#include "host/durable_files.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "host/interrupts.h"
#include "support/as_user.h"
#include "support/folder_lock_cases.h"
#include "support/temp_dir.h"

namespace vorquill {
namespace {

using namespace vorquill::testing;
namespace fs = std::filesystem;

TEST(DurableFiles, ANewFileIsPutInPlaceOnlyWhereNothingIs) {
  TempDir dir;
  dir.write("taken", "old");
  const std::string prefix = dir.file(".taken.test-");
  std::string made;
  ASSERT_FALSE(writeNewFile(prefix, "new", made));
  EXPECT_EQ(made.size(), prefix.size() + kUniqueNameLength);
  EXPECT_EQ(made.compare(0, prefix.size(), prefix), 0);
  EXPECT_EQ(dir.read(fs::path(made).filename().string()), "new");
  struct stat status {};
  ASSERT_EQ(::stat(made.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0644u) << "plain readable data, whatever the umask";

  EXPECT_EQ(putInPlace(made, dir.file("taken")), std::errc::file_exists);
  EXPECT_EQ(dir.read("taken"), "old");
  EXPECT_FALSE(putInPlace(made, dir.file("free")));
  EXPECT_EQ(dir.read("free"), "new");

  EXPECT_FALSE(replaceFile(made, dir.file("taken")));
  EXPECT_EQ(dir.read("taken"), "new");
  EXPECT_FALSE(fs::exists(made));
  EXPECT_FALSE(flushFolder(dir.path().string()));
  EXPECT_EQ(removeFile(made), std::errc::no_such_file_or_directory);

  std::string none;
  EXPECT_TRUE(writeNewFile(dir.file("no-such-folder/x-"), "new", none));
  EXPECT_EQ(none, "") << "nothing was made";
}

TEST(DurableFiles, OnlyARegularFileIsReadAndNothingIsWaitedOn) {
  TempDir dir;
  dir.write("small", "12345");
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0644), 0);
  fs::create_directory(dir.path() / "folder");
  fs::create_symlink(dir.file("small"), dir.path() / "link");
  const struct {
    const char* name;
    WholeFile::Outcome outcome;
    FileKind kind;
  } cases[] = {
      {"small", WholeFile::Outcome::read, FileKind::regular},
      {"link", WholeFile::Outcome::read, FileKind::regular},  // followed
      {"fifo", WholeFile::Outcome::notRegular, FileKind::fifo},
      {"folder", WholeFile::Outcome::notRegular, FileKind::folder},
      {"missing", WholeFile::Outcome::cannotOpen, FileKind::missing},
  };
  for (const auto& c : cases) {
    const WholeFile file = readWholeFile(dir.file(c.name), 5);
    EXPECT_EQ(file.outcome, c.outcome) << c.name;
    EXPECT_EQ(file.kind, c.kind) << c.name;
    EXPECT_EQ(file.contents, c.outcome == WholeFile::Outcome::read ? "12345" : "") << c.name;
  }
  EXPECT_EQ(readWholeFile(dir.file("missing"), 5).error, std::errc::no_such_file_or_directory);
  EXPECT_EQ(readWholeFile(dir.file("small"), 4).outcome, WholeFile::Outcome::tooLarge);
}

TEST(DurableFiles, ALinkIsToldFromWhatItLeadsTo) {
  TempDir dir;
  fs::create_symlink(dir.file("nothing"), dir.path() / "dangling");
  std::error_code error;
  EXPECT_EQ(fileKindOf(dir.file("dangling"), false, error), FileKind::symbolicLink);
  EXPECT_EQ(fileKindOf(dir.file("dangling"), true, error), FileKind::missing);
  EXPECT_FALSE(error);
  EXPECT_EQ(fileKindOf(dir.file("nothing"), false, error), FileKind::missing);
  EXPECT_FALSE(error) << "a missing name is no error";
  EXPECT_EQ(fileKindName(FileKind::fifo), "a FIFO");
}

TEST(DurableFiles, OneFileIsToldByWhatTheNamesLeadTo) {
  TempDir dir;
  dir.write("file", "x");
  dir.write("other", "x");
  fs::create_symlink("file", dir.path() / "link");
  fs::create_hard_link(dir.path() / "file", dir.path() / "second");
  const struct {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"file", "file", true},     {"file", "./link", true},
      {"link", "second", true},   {"file", "other", false},  // the same bytes make no one file
      {"file", "missing", false}, {"missing", "missing", false},
  };
  for (const auto& c : cases) {
    std::error_code error;
    EXPECT_EQ(sameFile(dir.file(c.a), dir.file(c.b), error), c.same) << c.a << " " << c.b;
    EXPECT_FALSE(error) << c.a << " " << c.b;
  }
}

TEST(DurableFiles, AFolderLockKeepsOutWhatItMustAndOnlyThat) {
  for (const FolderLockCase& c : folderLockCases()) {
    const std::string what = c.what();
    TempDir dir;
    int go[2];
    int taken[2];
    ASSERT_EQ(::pipe(go), 0);
    ASSERT_EQ(::pipe(taken), 0);
    // The child is made first, so that it shares nothing of the lock below.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      char byte = 0;
      if (::read(go[0], &byte, 1) != 1) _exit(2);
      const FolderLock mine(dir.path().string(), c.other);
      _exit(::write(taken[1], &byte, 1) == 1 ? 0 : 1);
    }
    std::optional<FolderLock> lock(std::in_place, dir.path().string(), c.held);
    const char byte = 1;
    ASSERT_EQ(::write(go[1], &byte, 1), 1);
    pollfd waiting{taken[0], POLLIN, 0};
    if (c.waits) {
      EXPECT_EQ(::poll(&waiting, 1, 300), 0) << what << ": the other process took the lock while it was held";
      lock.reset();
    }
    EXPECT_EQ(::poll(&waiting, 1, 10000), 1) << what << ": the other process never got the lock";
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << what;
    for (const int fd : {go[0], go[1], taken[0], taken[1]}) ::close(fd);
  }
}

TEST(DurableFiles, AFolderThatCannotBeLockedIsSaidSoToAWriter) {
  TempDir dir;
  fs::permissions(dir.path(), fs::perms::others_exec, fs::perm_options::add);
  fs::create_directory(dir.path() / "shut");
  fs::permissions(dir.path() / "shut", fs::perms::owner_write | fs::perms::owner_exec);
  const auto attempt = [&](FolderLock::Mode mode) -> std::string {
    try {
      const FolderLock lock(dir.file("shut"), mode);
    } catch (const FolderLockError& failed) {
      return failed.describe("lib");
    }
    return "locked";
  };
  const auto both = [&] { return attempt(FolderLock::Mode::write) + "\n" + attempt(FolderLock::Mode::read); };
  // Root may read any folder: the folder must shut out the one who locks it.
  const std::string seen = ::geteuid() == 0 ? runAsNobody(both) : both();
  EXPECT_EQ(seen,
            "cannot lock the folder lib: Permission denied\n"
            "locked")
      << "a reader goes on: no writer of this user can lock it either";
  EXPECT_THROW(FolderLock(dir.file("none"), FolderLock::Mode::write), FolderLockError);
  EXPECT_THROW(FolderLock(dir.file("none"), FolderLock::Mode::read), FolderLockError);
}

volatile sig_atomic_t terminations = 0;
extern "C" void countTermination(int) { terminations = terminations + 1; }

TEST(StopHold, AStopSignalArrivesOnceTheHoldEnds) {
  struct sigaction counting {};
  counting.sa_handler = countTermination;
  sigemptyset(&counting.sa_mask);
  struct sigaction previous {};
  ASSERT_EQ(::sigaction(SIGTERM, &counting, &previous), 0);
  terminations = 0;
  {
    const StopHold hold;
    ::raise(SIGTERM);
    EXPECT_EQ(terminations, 0) << "held";
  }
  EXPECT_EQ(terminations, 1) << "delivered when the hold ended";
  ::sigaction(SIGTERM, &previous, nullptr);
}

}  // namespace
}  // namespace vorquill
