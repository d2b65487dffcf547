// What the tool writes where POSIX files are at hand: only regular files
// are replaced (FIFOs, sockets, devices, links), and a file reached through
// a link is found again from it.
#include "librarian/files/library_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "common/errors.h"
#include "host/library_files.h"
#include "librarian/base/tool_error.h"
#include "librarian/commands/run_tool.h"
#include "librarian/content/sample_library.h"
#include "patch_library/library.h"
#include "support/as_user.h"
#include "support/k1_dumps.h"
#include "support/library_update.h"
#include "support/temp_dir.h"
#include "support/tool_run.h"

namespace vorquill {
namespace {

using namespace vorquill::testing;
namespace fs = std::filesystem;

using Outcome = ToolOutcome;
// Serves the commands that ask nothing of the K1. Backup, which does, goes through the simulated
// clock instead so that the tests need not sit out its waits.
const auto run = runLibraryTool;

// With the simulated K1 on a clock of its own, that does not wait.
Outcome runOnClock(const std::vector<std::string>& arguments) { return runLibraryToolOnClock(arguments); }

// A directory iterator gives names in no fixed order, so they are sorted to compare with plain
// lists. Hidden names are included, which is what lets the tests notice a temporary file left
// behind.
std::vector<std::string> filesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The identity and kind of whatever has the name, without following a link.
std::pair<ino_t, mode_t> node(const std::string& path) {
  struct stat status {};
  // A missing name gives {0, 0}, so comparing before and after also catches a removal. The inode
  // shows a file renamed over the old one, the mode a change of kind.
  if (::lstat(path.c_str(), &status) != 0) return {0, 0};
  return {status.st_ino, status.st_mode};
}

// Starts each test with a library of five patches in "lib", made by the tool itself. The tests
// then put something awkward where an output should go, run a command and compare the folder with
// what it was.
class OutputKinds : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so no test works on a library that was
  // never made.
  void SetUp() override { ASSERT_EQ(run({"sample", "-o", dir.file("lib"), "--count", "5"}).status, 0); }

  // Things that are no regular file, each made at `path`; a device only
  // where this process may make one.
  std::vector<std::pair<std::string, std::function<bool(const std::string&)>>> nonRegular() {
    // Makers rather than finished things, since each round needs its own at a path of its
    // choosing. They fail where the name is taken, so callers clear the path first and assert the
    // result.
    std::vector<std::pair<std::string, std::function<bool(const std::string&)>>> kinds = {
        {"a FIFO", [](const std::string& p) { return ::mkfifo(p.c_str(), 0644) == 0; }},
        {"a folder", [](const std::string& p) { return ::mkdir(p.c_str(), 0755) == 0; }},
        {"a socket",
         [this](const std::string& p) {
           // Zeroed because the copy below adds no terminator. The length check keeps one byte for
           // it: on Linux, where sun_path has 108 bytes, a path of 107 characters fits and one of
           // 108 is turned down.
           sockaddr_un address{};
           address.sun_family = AF_UNIX;
           if (p.size() >= sizeof address.sun_path) return false;
           p.copy(address.sun_path, p.size());
           const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
           // Stored before the bind, so that the descriptor is closed in TearDown even when
           // binding fails.
           sockets.push_back(fd);
           return ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
         }},
        {"a symbolic link to a FIFO",
         [this](const std::string& p) {
           // Clearing the output path removes the link but not the FIFO behind it, so each one
           // needs a name not used before.
           const std::string fifo = dir.file("fifo-" + std::to_string(++made));
           return ::mkfifo(fifo.c_str(), 0644) == 0 && ::symlink(fifo.c_str(), p.c_str()) == 0;
         }},
        {"a symbolic link that leads nowhere",
         [this](const std::string& p) { return ::symlink(dir.file("nothing").c_str(), p.c_str()) == 0; }},
    };
    // Making a device node takes privileges, so other users test five kinds and root tests six.
    if (::geteuid() == 0) {
      // A null device of its own, not the system's.
      kinds.push_back(
          {"a device", [](const std::string& p) { return ::mknod(p.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0; }});
    }
    return kinds;
  }
  void TearDown() override {
    for (const int fd : sockets) ::close(fd);
  }

  TempDir dir;
  // The makers reach this list and the counter through the fixture, so they must not be used after
  // it is gone.
  std::vector<int> sockets;
  // Belongs to the fixture and not to nonRegular(), which a test may call more than once: a count
  // that began again would meet the fifo-1 of the first call and fail.
  int made = 0;
};

TEST_F(OutputKinds, ExportReplacesNothingButARegularFileWithForceOrWithout) {
  for (const auto& [kind, make] : nonRegular()) {
    // With --force the tool may replace a file, and without it an existing name is refused anyway;
    // the result has to be the same both ways.
    for (const bool force : {true, false}) {
      const std::string what = kind + (force ? " with --force" : "");
      const std::string out = dir.file("out");
      // Removes what the last round made. A symbolic link is removed itself, not what it leads to.
      fs::remove_all(out);
      ASSERT_TRUE(make(out)) << what;
      const auto before = node(out);
      std::vector<std::string> arguments = {"export", "1", "--to", "IA1", "--library", dir.file("lib"), "-o", out};
      if (force) arguments.push_back("--force");
      const Outcome outcome = run(arguments);
      EXPECT_EQ(outcome.status, 1) << what << ": " << outcome.err;
      EXPECT_NE(outcome.err.find("nothing was written"), std::string::npos) << what << ": " << outcome.err;
      EXPECT_EQ(node(out), before) << what << ": left as it was";
      for (const std::string& name : filesIn(dir.path())) {
        // Temporaries are a dot, the output's name, a dot and the mark, so one for "out" contains
        // ".out.". The folder also gathers FIFOs from earlier rounds, hence a search for the
        // pattern and not an exact listing.
        EXPECT_EQ(name.find(".out."), std::string::npos) << what << ": " << name << " left behind";
      }
    }
  }
}

// Puts each kind in the place of one library file while the other stays regular. The pair must be
// refused as a whole: replacing just the regular one would leave an index and data that do not
// belong together.
TEST_F(OutputKinds, TheLibraryIsWrittenOnlyOverRegularFiles) {
  for (const std::string& file : kJustTheLibrary) {
    for (const auto& [kind, make] : nonRegular()) {
      const std::string what = file + " " + kind;
      const std::string path = dir.file("lib/" + file);
      fs::remove_all(path);
      ASSERT_TRUE(make(path)) << what;
      const auto before = node(path);
      const std::string other = file == kJustTheLibrary[0] ? kJustTheLibrary[1] : kJustTheLibrary[0];
      // The refused command would write 9 patches over a library of 5, so a replacement of the
      // other file would change these bytes.
      const Bytes otherBefore = dir.read("lib/" + other);
      const Outcome outcome = run({"sample", "-o", dir.file("lib"), "--count", "9", "--force"});
      EXPECT_EQ(outcome.status, 1) << what << ": " << outcome.err;
      EXPECT_NE(outcome.err.find("nothing was written"), std::string::npos) << what << ": " << outcome.err;
      EXPECT_EQ(node(path), before) << what;
      EXPECT_EQ(dir.read("lib/" + other), otherBefore) << what << ": the other file is kept too";
      EXPECT_EQ(filesIn(dir.file("lib")), kJustTheLibrary) << what;
      // Mends the library for the next round. The odd thing must go first, since sample would
      // refuse it again, and --force is needed because the other file still exists.
      fs::remove_all(path);
      ASSERT_EQ(run({"sample", "-o", dir.file("lib"), "--count", "5", "--force"}).status, 0);
    }
  }
}

TEST_F(OutputKinds, ASymbolicLinkToARegularFileIsFollowed) {
  dir.write("elsewhere.syx", "old");
  ASSERT_EQ(::symlink(dir.file("elsewhere.syx").c_str(), dir.file("out").c_str()), 0);
  // The link counts as an existing output because the file it leads to exists.
  const Outcome kept = run({"export", "1", "--to", "IA1", "--library", dir.file("lib"), "-o", dir.file("out")});
  EXPECT_EQ(kept.status, 1) << "it exists: --force is needed";
  const Outcome forced =
      run({"export", "1", "--to", "IA1", "--library", dir.file("lib"), "-o", dir.file("out"), "--force"});
  ASSERT_EQ(forced.status, 0) << forced.err;
  EXPECT_TRUE(fs::is_symlink(dir.file("out"))) << "the link stays";
  // One dump is 97 bytes: 8 before the record, the record's 87, and 2 after it. The old content
  // had 3.
  EXPECT_EQ(dir.read("elsewhere.syx").size(), 97u) << "the file it leads to is replaced";

  // The library's files the same way, the pair as one.
  fs::create_directory(dir.file("store"));
  // Only the data file is moved away and linked, so the pair is replaced with one file reached
  // through a link and the other directly.
  fs::rename(dir.file("lib/k1Index.dat"), dir.file("store/k1Index.dat"));
  ASSERT_EQ(::symlink(dir.file("store/k1Index.dat").c_str(), dir.file("lib/k1Index.dat").c_str()), 0);
  ASSERT_EQ(run({"sample", "-o", dir.file("lib"), "--count", "7", "--force"}).status, 0);
  EXPECT_TRUE(fs::is_symlink(dir.file("lib/k1Index.dat")));
  EXPECT_EQ(pairIn(dir, "lib"), samplePair(7));
  // The new data file has to be renamed onto the link's target, in "store"; no temporary may
  // remain there either.
  EXPECT_EQ(filesIn(dir.file("store")), std::vector<std::string>{"k1Index.dat"});
}

// Two outputs of one command that are one file: whichever went in place
// last would be in both names, and the other's bytes written nowhere.
TEST_F(OutputKinds, OutputsThatLeadToOneFileAreRefusedBeforeAnythingIsWritten) {
  fs::create_directories(dir.path() / "store");
  const struct {
    const char* what;
    std::function<bool()> make;  // in "lib" and "store"
    // In the order the message gives them, which puts the backup before the data file and the data
    // file before the index. The message uses these names and not those the links lead to.
    const char* first;           // the outputs named, as the user named the folder
    const char* second;
  } setups[] = {
      {"the index a link to the data file",
       [&] {
         // A relative link is resolved from the folder that holds it, so this one means
         // lib/k1Index.dat. The next setup spells the same file in a roundabout way, which a
         // comparison of link texts would miss.
         return fs::remove(dir.file("lib/k1Index.txt")) &&
                ::symlink("k1Index.dat", dir.file("lib/k1Index.txt").c_str()) == 0;
       },
       "k1Index.dat", "k1Index.txt"},
      {"the backup a link to the data file, by a path through ..",
       [&] { return ::symlink("../lib/./k1Index.dat", dir.file("lib/k1-backup.syx").c_str()) == 0; }, "k1-backup.syx",
       "k1Index.dat"},
      {"two links to one file elsewhere",
       [&] {
         // Here neither library name is the real file, so it is not enough to ask whether one
         // output links to the other; both have to be followed to the end.
         dir.write("store/one", "one");
         return fs::remove(dir.file("lib/k1Index.txt")) && fs::remove(dir.file("lib/k1Index.dat")) &&
                ::symlink(dir.file("store/one").c_str(), dir.file("lib/k1Index.dat").c_str()) == 0 &&
                ::symlink("../store/one", dir.file("lib/k1Index.txt").c_str()) == 0;
       },
       "k1Index.dat", "k1Index.txt"},
      {"a link to a second name of the data file",
       [&] {
         // A hard link is a second name with a path of its own. Following links ends at two
         // different paths here, so only the identity of the file itself shows that they are one.
         return ::link(dir.file("lib/k1Index.dat").c_str(), dir.file("store/hard").c_str()) == 0 &&
                ::symlink(dir.file("store/hard").c_str(), dir.file("lib/k1-backup.syx").c_str()) == 0;
       },
       "k1-backup.syx", "k1Index.dat"},
  };
  const std::vector<std::vector<std::string>> commands = {
      {"sample", "-o", dir.file("lib"), "--count", "9", "--force"},
      {"build", "-o", dir.file("lib"), "--force", dir.file("in.syx")},
      {"backup", "-o", dir.file("lib"), "--force", "--midi", "sim"},
  };
  // Kept outside "lib" and "store", which every round deletes.
  dir.write("in.syx", oneSingleDump(k1Record("In"), 0));
  for (const auto& setup : setups) {
    for (const auto& command : commands) {
      const std::string what = std::string(setup.what) + ", " + command[0];
      // Both folders are rebuilt for every command, because the setups delete and link files and
      // expect a plain library to begin with.
      fs::remove_all(dir.path() / "lib");
      fs::remove_all(dir.path() / "store");
      fs::create_directories(dir.path() / "store");
      ASSERT_EQ(run({"sample", "-o", dir.file("lib"), "--count", "5"}).status, 0);
      ASSERT_TRUE(setup.make()) << what;
      const bool backupFile = std::string(setup.first) == "k1-backup.syx";
      // Two setups run with all three commands and the two about the backup file with one, which
      // makes eight runs.
      if (backupFile && command[0] != "backup") continue;  // only backup writes it
      const auto files = filesIn(dir.file("lib"));
      // Read through the links, so in some setups both names give the same bytes; what counts is
      // that neither changes.
      const Bytes data = dir.read("lib/k1Index.dat");
      const Bytes index = dir.read("lib/k1Index.txt");
      const Outcome outcome = runOnClock(command);
      EXPECT_EQ(outcome.status, 1) << what << ": " << outcome.err;
      EXPECT_NE(
          outcome.err.find(dir.file(std::string("lib/") + setup.first) + " and " +
                           dir.file(std::string("lib/") + setup.second) + " lead to one file; nothing was written"),
          std::string::npos)
          << what << ": " << outcome.err;
      // The clash can be seen from the names alone, so backup has to report it before it spends
      // time on the K1.
      EXPECT_EQ(outcome.err.find("K1 found"), std::string::npos) << what << ": the K1 was not even looked for";
      EXPECT_EQ(filesIn(dir.file("lib")), files) << what;
      EXPECT_EQ(dir.read("lib/k1Index.dat"), data) << what;
      EXPECT_EQ(dir.read("lib/k1Index.txt"), index) << what;
    }
  }
}

// `arguments` run in a child process whose files may grow to `limit` bytes
// only: a write past it fails as on a full disk ("File too large"). Gives
// the status and what went to stderr.
std::string runWithFileSizeLimit(rlim_t limit, const std::vector<std::string>& arguments) {
  // The limit holds for a whole process, and an unprivileged one cannot raise its hard limit
  // again, so setting it in the test process would spoil the tests that follow.
  return runInChild(
      [limit] {
        // Going past the limit raises SIGXFSZ, which by default ends the process. With the signal
        // ignored, the write fails with an error instead, and the tool can report it.
        const rlimit small{limit, limit};
        ::signal(SIGXFSZ, SIG_IGN);
        return ::setrlimit(RLIMIT_FSIZE, &small) == 0;
      },
      [&] {
        const Outcome outcome = runLibraryToolOnClock(arguments);
        // Status and message travel back as one string, so a failure reads "1 vorquill-library:
        // ...".
        return std::to_string(outcome.status) + " " + outcome.err;
      },
      "could not set the limit");
}

// The messages must name the file the user asked for, although the write that fails goes to a
// temporary beside it.
TEST_F(OutputKinds, AFileThatCannotBeWrittenWholeIsNamedAsTheUserNamesIt) {
  const struct {
    std::vector<std::string> arguments;
    std::string says;
  } cases[] = {
      {{"sample", "-o", dir.file("new"), "--count", "100"},
       "1 vorquill-library: cannot write " + dir.file("new/k1Index.dat") + ": File too large\n"},
      {{"export", "1", "--to", "IA1", "--library", dir.file("lib"), "-o", dir.file("one.syx")},
       "1 vorquill-library: cannot write " + dir.file("one.syx") + ": File too large\n"},
      {{"backup", "--midi", "sim", "--channel", "1", "-o", dir.file("bk")},
       "1 vorquill-library: cannot write into " + dir.file("bk") + ": File too large; nothing was asked of the K1\n"},
  };
  for (const auto& c : cases) {
    // A limit of 50 bytes is below even a single record of 87, so no output here fits. The whole
    // text is compared, which leaves no room for a temporary's name in it.
    EXPECT_EQ(runWithFileSizeLimit(50, c.arguments), c.says) << c.arguments[0];
  }
  // Neither one.syx nor "bk" is listed, so the failed export and backup left nothing under the
  // names they were given.
  EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"lib", "new"})) << "the folder sample made, and no file";
  EXPECT_EQ(filesIn(dir.file("new")), std::vector<std::string>{}) << "no temporary file left behind";
}

// The states a replacement passes through, each as a kill would leave it,
// and what the next command makes of it, where a file is reached through a
// link (POSIX's links: wine makes none).
class CutOffUpdateWithLinks : public CutOffUpdate {};

TEST_F(CutOffUpdateWithLinks, AFileReachedThroughALinkIsFoundAgainFromTheLink) {
  // The data file lives elsewhere; the cut-off run wrote its new one there.
  fs::create_directories(dir.path() / "store");
  // The old data is put in "store" before the library's own copy is replaced by a link, so the old
  // pair can still be read through "lib".
  dir.write("store/k1Index.dat", old.data);
  fs::remove(in("k1Index.dat"));
  ASSERT_EQ(::symlink(dir.file("store/k1Index.dat").c_str(), in("k1Index.dat").c_str()), 0);
  // The two new files lie in different folders, each beside the file it will replace. The record
  // holds bare names only, so finishing has to follow the link of k1Index.dat to learn that its
  // new file is in "store".
  dir.write("store/.k1Index.dat.vorquill-Ab12Cd", fresh.data);
  dir.write("lib/.k1Index.txt.vorquill-Ef34Gh", fresh.index);
  record({{".k1Index.dat.vorquill-Ab12Cd", "k1Index.dat"}, {".k1Index.txt.vorquill-Ef34Gh", "k1Index.txt"}});
  const Outcome checked = run({"check", folder()});
  EXPECT_EQ(checked.status, 0) << checked.err;
  EXPECT_TRUE(fs::is_symlink(in("k1Index.dat"))) << "the link stays";
  EXPECT_EQ(pairIn(dir, "lib"), fresh);
  // The new data file was renamed within "store" and its temporary name is gone.
  EXPECT_EQ(filesIn(dir.path() / "store"), std::vector<std::string>{"k1Index.dat"});
  EXPECT_EQ(filesIn(folder()), kJustTheLibrary);
}

// A record whose new file is a symbolic link, planted to have a file
// elsewhere moved into the library: nothing is renamed or removed.
TEST_F(CutOffUpdateWithLinks, ANewFileThatIsALinkRenamesNothing) {
  fs::create_directories(dir.path() / "other");
  dir.write("other/payload", "payload");
  // The name has the right form and the target is a library file, so the record passes every check
  // of names. Only a look at the file itself, without following the link, gives it away.
  ASSERT_EQ(::symlink(dir.file("other/payload").c_str(), dir.file("lib/.k1Index.txt.vorquill-Ln00Kk").c_str()), 0);
  record({{".k1Index.txt.vorquill-Ln00Kk", "k1Index.txt"}});
  const std::vector<std::string> before = filesIn(folder());
  for (const auto& command : std::vector<std::vector<std::string>>{
           {"check", folder()}, {"list", folder()}, {"sample", "-o", folder(), "--count", "8", "--force"}}) {
    const Outcome outcome = run(command);
    EXPECT_EQ(outcome.status, 1) << command[0] << ": " << outcome.err;
    EXPECT_NE(outcome.err.find(in(".k1Index.update") + " is a damaged update record: "), std::string::npos)
        << command[0] << ": " << outcome.err;
    EXPECT_NE(outcome.err.find("is a symbolic link, not a regular file"), std::string::npos)
        << command[0] << ": " << outcome.err;
    EXPECT_EQ(dir.read("other/payload"), "payload") << command[0];
    // The link must still be under its own name: a rename would have moved the link, not the
    // payload, and made the index point outside the library.
    EXPECT_TRUE(fs::is_symlink(dir.file("lib/.k1Index.txt.vorquill-Ln00Kk"))) << command[0];
    EXPECT_EQ(filesIn(folder()), before) << command[0];
    EXPECT_EQ(pairIn(dir, "lib"), old) << command[0];
    EXPECT_EQ(programRefusal(), kRefusal) << command[0];
  }
}

// A record planted to have one file put in place under two names.
TEST_F(CutOffUpdateWithLinks, ARecordWhoseFilesLeadToOneFileRenamesNothing) {
  // With the index a link to the data file, both targets of the record end at k1Index.dat.
  fs::remove(in("k1Index.txt"));
  ASSERT_EQ(::symlink("k1Index.dat", in("k1Index.txt").c_str()), 0);
  dir.write("lib/.k1Index.dat.vorquill-Ab12Cd", fresh.data);
  // Named after k1Index.dat although it is meant for the index, because a temporary takes the name
  // of the file a link leads to. For a regular index this name would be refused as such; here it
  // fits, so the refusal has to come from the shared target.
  dir.write("lib/.k1Index.dat.vorquill-Ef34Gh", fresh.index);
  record({{".k1Index.dat.vorquill-Ab12Cd", "k1Index.dat"}, {".k1Index.dat.vorquill-Ef34Gh", "k1Index.txt"}});
  const std::vector<std::string> before = filesIn(folder());
  const Outcome outcome = run({"check", folder()});
  EXPECT_EQ(outcome.status, 1) << outcome.err;
  // Carried out, the two moves would put the fresh data in place and then the fresh index over it,
  // leaving the index's bytes under both names and the data nowhere.
  EXPECT_NE(outcome.err.find(" is a damaged update record: it names k1Index.dat and k1Index.txt, which lead to one "
                             "file; nothing was renamed or removed"),
            std::string::npos)
      << outcome.err;
  EXPECT_EQ(filesIn(folder()), before);
  EXPECT_EQ(dir.read("lib/k1Index.dat"), old.data);
}

}  // namespace
}  // namespace vorquill
