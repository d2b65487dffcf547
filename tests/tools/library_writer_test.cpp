// What the tool writes where POSIX files are at hand: only regular files
// are replaced (FIFOs, sockets, devices, links), and a file reached through
// a link is found again from it.
#include "files/library_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "base/tool_error.h"
#include "commands/run_tool.h"
#include "common/errors.h"
#include "content/sample_library.h"
#include "host/library_files.h"
#include "library/library.h"
#include "support/library_update.h"
#include "support/temp_dir.h"
#include "support/tool_run.h"

namespace vorquill {
namespace {

using namespace vorquill::testing;
namespace fs = std::filesystem;

using Outcome = ToolOutcome;
const auto run = runLibraryTool;

std::vector<std::string> filesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The identity and kind of whatever has the name, without following a link.
std::pair<ino_t, mode_t> node(const std::string& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return {0, 0};
  return {status.st_ino, status.st_mode};
}

class OutputKinds : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(run({"sample", "-o", dir.file("lib"), "--count", "5"}).status, 0); }

  // Things that are no regular file, each made at `path`; a device only
  // where this process may make one.
  std::vector<std::pair<std::string, std::function<bool(const std::string&)>>> nonRegular() {
    std::vector<std::pair<std::string, std::function<bool(const std::string&)>>> kinds = {
        {"a FIFO", [](const std::string& p) { return ::mkfifo(p.c_str(), 0644) == 0; }},
        {"a folder", [](const std::string& p) { return ::mkdir(p.c_str(), 0755) == 0; }},
        {"a socket",
         [this](const std::string& p) {
           sockaddr_un address{};
           address.sun_family = AF_UNIX;
           if (p.size() >= sizeof address.sun_path) return false;
           p.copy(address.sun_path, p.size());
           const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
           sockets.push_back(fd);
           return ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
         }},
        {"a symbolic link to a FIFO",
         [this](const std::string& p) {
           const std::string fifo = dir.file("fifo-" + std::to_string(++made));
           return ::mkfifo(fifo.c_str(), 0644) == 0 && ::symlink(fifo.c_str(), p.c_str()) == 0;
         }},
        {"a symbolic link that leads nowhere",
         [this](const std::string& p) { return ::symlink(dir.file("nothing").c_str(), p.c_str()) == 0; }},
    };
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
  std::vector<int> sockets;
  int made = 0;
};

TEST_F(OutputKinds, ExportReplacesNothingButARegularFileWithForceOrWithout) {
  for (const auto& [kind, make] : nonRegular()) {
    for (const bool force : {true, false}) {
      const std::string what = kind + (force ? " with --force" : "");
      const std::string out = dir.file("out");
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
        EXPECT_EQ(name.find(".out."), std::string::npos) << what << ": " << name << " left behind";
      }
    }
  }
}

TEST_F(OutputKinds, TheLibraryIsWrittenOnlyOverRegularFiles) {
  for (const std::string& file : kJustTheLibrary) {
    for (const auto& [kind, make] : nonRegular()) {
      const std::string what = file + " " + kind;
      const std::string path = dir.file("lib/" + file);
      fs::remove_all(path);
      ASSERT_TRUE(make(path)) << what;
      const auto before = node(path);
      const std::string other = file == kJustTheLibrary[0] ? kJustTheLibrary[1] : kJustTheLibrary[0];
      const Bytes otherBefore = dir.read("lib/" + other);
      const Outcome outcome = run({"sample", "-o", dir.file("lib"), "--count", "9", "--force"});
      EXPECT_EQ(outcome.status, 1) << what << ": " << outcome.err;
      EXPECT_NE(outcome.err.find("nothing was written"), std::string::npos) << what << ": " << outcome.err;
      EXPECT_EQ(node(path), before) << what;
      EXPECT_EQ(dir.read("lib/" + other), otherBefore) << what << ": the other file is kept too";
      EXPECT_EQ(filesIn(dir.file("lib")), kJustTheLibrary) << what;
      fs::remove_all(path);
      ASSERT_EQ(run({"sample", "-o", dir.file("lib"), "--count", "5", "--force"}).status, 0);
    }
  }
}

TEST_F(OutputKinds, ASymbolicLinkToARegularFileIsFollowed) {
  dir.write("elsewhere.syx", "old");
  ASSERT_EQ(::symlink(dir.file("elsewhere.syx").c_str(), dir.file("out").c_str()), 0);
  const Outcome kept = run({"export", "1", "--to", "IA1", "--library", dir.file("lib"), "-o", dir.file("out")});
  EXPECT_EQ(kept.status, 1) << "it exists: --force is needed";
  const Outcome forced =
      run({"export", "1", "--to", "IA1", "--library", dir.file("lib"), "-o", dir.file("out"), "--force"});
  ASSERT_EQ(forced.status, 0) << forced.err;
  EXPECT_TRUE(fs::is_symlink(dir.file("out"))) << "the link stays";
  EXPECT_EQ(dir.read("elsewhere.syx").size(), 97u) << "the file it leads to is replaced";

  // The library's files the same way, the pair as one.
  fs::create_directory(dir.file("store"));
  fs::rename(dir.file("lib/k1Index.dat"), dir.file("store/k1Index.dat"));
  ASSERT_EQ(::symlink(dir.file("store/k1Index.dat").c_str(), dir.file("lib/k1Index.dat").c_str()), 0);
  ASSERT_EQ(run({"sample", "-o", dir.file("lib"), "--count", "7", "--force"}).status, 0);
  EXPECT_TRUE(fs::is_symlink(dir.file("lib/k1Index.dat")));
  EXPECT_EQ(pairIn(dir, "lib"), samplePair(7));
  EXPECT_EQ(filesIn(dir.file("store")), std::vector<std::string>{"k1Index.dat"});
}

// The states a replacement passes through, each as a kill would leave it,
// and what the next command makes of it, where a file is reached through a
// link (POSIX's links: wine makes none).
class CutOffUpdateWithLinks : public CutOffUpdate {};

TEST_F(CutOffUpdateWithLinks, AFileReachedThroughALinkIsFoundAgainFromTheLink) {
  // The data file lives elsewhere; the cut-off run wrote its new one there.
  fs::create_directories(dir.path() / "store");
  dir.write("store/k1Index.dat", old.data);
  fs::remove(in("k1Index.dat"));
  ASSERT_EQ(::symlink(dir.file("store/k1Index.dat").c_str(), in("k1Index.dat").c_str()), 0);
  dir.write("store/.k1Index.dat.vorquill-Ab12Cd", fresh.data);
  dir.write("lib/.k1Index.txt.vorquill-Ef34Gh", fresh.index);
  record({{".k1Index.dat.vorquill-Ab12Cd", "k1Index.dat"}, {".k1Index.txt.vorquill-Ef34Gh", "k1Index.txt"}});
  const Outcome checked = run({"check", folder()});
  EXPECT_EQ(checked.status, 0) << checked.err;
  EXPECT_TRUE(fs::is_symlink(in("k1Index.dat"))) << "the link stays";
  EXPECT_EQ(pairIn(dir, "lib"), fresh);
  EXPECT_EQ(filesIn(dir.path() / "store"), std::vector<std::string>{"k1Index.dat"});
  EXPECT_EQ(filesIn(folder()), kJustTheLibrary);
}

// A record whose new file is a symbolic link, planted to have a file
// elsewhere moved into the library: nothing is renamed or removed.
TEST_F(CutOffUpdateWithLinks, ANewFileThatIsALinkRenamesNothing) {
  fs::create_directories(dir.path() / "other");
  dir.write("other/payload", "payload");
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
    EXPECT_TRUE(fs::is_symlink(dir.file("lib/.k1Index.txt.vorquill-Ln00Kk"))) << command[0];
    EXPECT_EQ(filesIn(folder()), before) << command[0];
    EXPECT_EQ(pairIn(dir, "lib"), old) << command[0];
    EXPECT_EQ(programRefusal(), kRefusal) << command[0];
  }
}

}  // namespace
}  // namespace vorquill
