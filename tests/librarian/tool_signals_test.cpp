// The real vorquill-library and the signals that end it: every one puts the
// MIDI device's settings back, and a stop signal at any moment of a command
// ends it by that signal, after it has said truthfully what it did.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>

#include "k1/sysex.h"
#include "support/child_process.h"
#include "support/folder_names.h"
#include "support/k1_dumps.h"
#include "support/library_fixture.h"
#include "support/library_update.h"
#include "support/pty_k1.h"
#include "support/signal_at_rename.h"
#include "support/temp_dir.h"

namespace vorquill {
namespace {

using namespace std::chrono_literals;
using namespace vorquill::testing;
namespace fs = std::filesystem;

const std::string kLibraryTool = VORQUILL_LIBRARY_TOOL;
// The three blocks the K1 sends for a backup of its internal memory.
constexpr std::size_t kBackupBytes = 8091;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

bool sameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 && cfgetospeed(&a) == cfgetospeed(&b);
}

PtyK1::Options atWireRate() { return PtyK1::Options{K1Settings{}, 10ms, true}; }

// Whether process `pid` waits for a lock on the file `inode`, as the
// kernel lists the waiters ("-> FLOCK ...") in /proc/locks.
bool waitsForLock(pid_t pid, ino_t inode) {
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    std::istringstream words(line);
    std::string number, arrow, kind, advisory, mode, device;
    pid_t holder = 0;
    if (!(words >> number >> arrow >> kind >> advisory >> mode >> holder >> device)) continue;
    if (arrow != "->" || kind != "FLOCK" || holder != pid) continue;
    if (device.substr(device.rfind(':') + 1) == std::to_string(inode)) return true;
  }
  return false;
}

class ToolSignals : public ::testing::Test {
 protected:
  void SetUp() override {
    // SIGQUIT and the crashes dump core by default: not here.
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
  }
  // Starts the tool on `k1` with `arguments`; `signalNumber` goes to it once
  // the K1 has received `count` bytes.
  std::unique_ptr<ChildProcess> start(PtyK1& k1, std::vector<std::string> arguments, std::size_t count,
                                      int signalNumber) {
    k1.atByteCount(count, [this, signalNumber] {
      while (pid == 0) std::this_thread::yield();
      ::kill(pid, signalNumber);
    });
    arguments.insert(arguments.end(), {"--midi", k1.slavePath()});
    auto child =
        std::make_unique<ChildProcess>(kLibraryTool, arguments, dir.file("stdout.txt"), dir.file("stderr.txt"));
    pid = child->pid();
    return child;
  }
  std::string err() const { return dir.read("stderr.txt"); }
  // What the tool did goes to stdout, why it stopped to stderr.
  std::string said() const { return dir.read("stdout.txt") + err(); }

  TempDir dir;
  std::atomic<pid_t> pid{0};
};

TEST_F(ToolSignals, EverySignalThatEndsTheToolPutsTheDevicesSettingsBack) {
  const struct {
    int signalNumber;
    const char* name;
    bool stops;  // between two messages, saying what was done; a crash ends at once
  } cases[] = {
      {SIGINT, "SIGINT", true},   {SIGTERM, "SIGTERM", true},  {SIGHUP, "SIGHUP", true},
      {SIGQUIT, "SIGQUIT", true}, {SIGSEGV, "SIGSEGV", false}, {SIGBUS, "SIGBUS", false},
      {SIGFPE, "SIGFPE", false},  {SIGILL, "SIGILL", false},   {SIGABRT, "SIGABRT", false},
  };
  for (const auto& c : cases) {
    PtyK1 k1(atWireRate());
    const auto before = k1.slaveSettings();
    ASSERT_TRUE(before);
    pid = 0;
    std::optional<termios> during;
    k1.atByteCount(sysex::kRequestLength, [&] {
      during = k1.slaveSettings();
      while (pid == 0) std::this_thread::yield();
      ::kill(pid, c.signalNumber);
    });
    ChildProcess child(kLibraryTool, {"backup", "--channel", "1", "--midi", k1.slavePath(), "-o", dir.file("bk")},
                       "/dev/null", dir.file("stderr.txt"));
    pid = child.pid();
    EXPECT_EQ(child.endingSignal(), c.signalNumber) << c.name << ": " << err();
    ASSERT_TRUE(during) << c.name;
    EXPECT_FALSE(sameSettings(*during, *before)) << c.name << ": the line was raw while the tool ran";
    const auto after = k1.slaveSettings();
    ASSERT_TRUE(after);
    EXPECT_TRUE(sameSettings(*after, *before)) << c.name << ": the line's settings are put back";
    if (c.stops) {
      EXPECT_TRUE(has(err(), "interrupted after 1 of 3 blocks; nothing was written")) << c.name << ": " << err();
    }
    EXPECT_FALSE(fs::exists(dir.path() / "bk")) << c.name;
  }
}

TEST_F(ToolSignals, AStopSignalDuringTheLastMessageEndsTheCommandByItAfterItsReport) {
  const std::vector<std::string> names = {"N1", "N2", "N3"};
  fs::create_directories(dir.path() / "lib");
  dir.write("lib/k1Index.dat", fixtureDataFile(names));
  dir.write("lib/k1Index.txt", fixtureIndexFile(fixturePatches(names)));
  dir.write("two.syx", oneSingleDump(k1Record("R1"), 4) + oneSingleDump(k1Record("R2"), 5));
  const struct {
    const char* what;
    std::vector<std::string> arguments;
    std::size_t count;  // bytes the K1 has received when the signal comes
    const char* says;
  } cases[] = {
      {"backup, the last block",
       {"backup", "--channel", "1", "-o", dir.file("bk")},
       3 * sysex::kRequestLength,
       "interrupted after 3 of 3 blocks; nothing was written"},
      {"send, the last dump",
       {"send", "1-3", "--to", "IA1", "--library", dir.file("lib"), "--channel", "1"},
       2 + 2 * 97 + 50,
       "wrote patches 1-3 to IA1-IA3 on MIDI channel 1"},
      {"restore, the last dump",
       {"restore", dir.file("two.syx"), "--channel", "1"},
       2 + 97 + 50,
       "restored 2 dumps on MIDI channel 1"},
  };
  for (const auto& c : cases) {
    for (const int signalNumber : {SIGINT, SIGTERM}) {
      const std::string what = std::string(c.what) + ", signal " + std::to_string(signalNumber);
      fs::remove_all(dir.path() / "bk");
      PtyK1 k1(atWireRate());
      pid = 0;
      const auto child = start(k1, c.arguments, c.count, signalNumber);
      EXPECT_EQ(child->endingSignal(), signalNumber) << what << ": " << err();
      EXPECT_TRUE(has(said(), c.says)) << what << ": " << said();
      EXPECT_FALSE(fs::exists(dir.path() / "bk")) << what;
    }
  }
}

TEST_F(ToolSignals, AStopSignalWhileTheFilesArePutInPlaceEndsTheBackupByItOnceTheyAre) {
  for (const int signalNumber : {SIGINT, SIGTERM}) {
    fs::remove_all(dir.path() / "bk");
    fs::create_directories(dir.path() / "bk");
    PtyK1 k1(atWireRate());
    pid = 0;
    const int folder = ::open(dir.file("bk").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    // The folder is held from the first request on, so that the tool, once
    // it has read the K1, waits to write its files with the stop signals
    // held back.
    k1.atByteCount(sysex::kRequestLength, [folder] { ::flock(folder, LOCK_EX); });
    ChildProcess child(kLibraryTool, {"backup", "--channel", "1", "--midi", k1.slavePath(), "-o", dir.file("bk")},
                       dir.file("stdout.txt"), dir.file("stderr.txt"));
    struct stat folderStatus {};
    ASSERT_EQ(::fstat(folder, &folderStatus), 0);
    const auto giveUp = std::chrono::steady_clock::now() + 20s;
    while (!waitsForLock(child.pid(), folderStatus.st_ino) && !child.ended() &&
           std::chrono::steady_clock::now() < giveUp) {
      std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(waitsForLock(child.pid(), folderStatus.st_ino)) << "the tool came to write: " << err();
    child.signal(signalNumber);
    ::flock(folder, LOCK_UN);
    ::close(folder);
    EXPECT_EQ(child.endingSignal(), signalNumber) << err();
    EXPECT_TRUE(has(said(), "backed up 64 singles and 32 multis")) << said();
    EXPECT_EQ(dir.read("bk/k1-backup.syx").size(), kBackupBytes);
    EXPECT_TRUE(fs::exists(dir.path() / "bk/k1Index.dat"));
  }
}

// A stop signal while build waits for more of standard input ends the wait:
// nothing is written, and it says so.
TEST_F(ToolSignals, AStopSignalWhileBuildWaitsForStandardInputEndsItByIt) {
  const std::string fifo = dir.file("input");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const int signalNumber : {SIGINT, SIGTERM}) {
    // Open for writing before the tool opens it (read and write: no wait
    // for a reader), and held open, so that no end of input comes.
    const int writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ChildProcess child(kLibraryTool, {"build", "-o", dir.file("lib"), "-"}, dir.file("stdout.txt"),
                       dir.file("stderr.txt"), fifo);
    const Bytes dump = oneSingleDump(k1Record("Half"), 0);
    ASSERT_EQ(::write(writer, dump.data(), dump.size()), static_cast<ssize_t>(dump.size()));
    // Once the tool has taken what was written, it waits for more.
    int unread = 1;
    const auto giveUp = std::chrono::steady_clock::now() + 20s;
    while (::ioctl(writer, FIONREAD, &unread) == 0 && unread > 0 && !child.ended() &&
           std::chrono::steady_clock::now() < giveUp) {
      std::this_thread::sleep_for(1ms);
    }
    ASSERT_EQ(unread, 0) << err();
    child.signal(signalNumber);
    const auto stopBy = std::chrono::steady_clock::now() + 20s;
    while (!child.ended() && std::chrono::steady_clock::now() < stopBy) std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(child.ended()) << "the wait for standard input went on";
    EXPECT_EQ(child.endingSignal(), signalNumber) << err();
    ::close(writer);
    EXPECT_EQ(err(), "vorquill-library: interrupted while reading stdin; nothing was written\n");
    EXPECT_FALSE(fs::exists(dir.path() / "lib"));
  }
}

TEST_F(ToolSignals, AStopSignalWhileALibraryIsWrittenEndsTheCommandByItAfterSayingWhatWasDone) {
  Bytes many;
  for (int i = 1; i <= 20000; ++i) many += oneSingleDump(k1Record("R" + std::to_string(i)), i % 128);
  dir.write("many.syx", many);
  const std::string lib = dir.file("lib");
  const struct {
    std::vector<std::string> arguments;
    std::string says;
    std::size_t dataSize;
  } cases[] = {
      {{"sample", "-o", lib, "--count", "32767", "--force"},
       "vorquill-library: wrote a sample library of 32767 patches into " + lib + "\n",
       32767u * 87},
      {{"build", "-o", lib, "--force", dir.file("many.syx")},
       "vorquill-library: wrote 20000 patches into " + lib + "\n",
       20000u * 87},
  };
  for (const auto& c : cases) {
    for (const int signalNumber : {SIGINT, SIGTERM}) {
      const std::string what = c.arguments[0] + ", signal " + std::to_string(signalNumber);
      // The signal is sent as the first of the new files is put in place.
      fs::remove_all(lib);
      ASSERT_EQ(runLibraryTool({"sample", "-o", lib, "--count", "3"}).status, 0);
      const std::optional<int> status = runSignalledAtFirstRename(kLibraryTool, c.arguments, dir.file("stdout.txt"),
                                                                  dir.file("stderr.txt"), signalNumber);
      if (!status) GTEST_SKIP() << "this machine does not let a test trace its child";
      const int endedBy = WIFSIGNALED(*status) ? WTERMSIG(*status) : 0;
      EXPECT_EQ(endedBy, signalNumber) << what << ": " << err();
      EXPECT_TRUE(has(said(), c.says)) << what << ": " << said();
      EXPECT_EQ(dir.read("lib/k1Index.dat").size(), c.dataSize) << what << ": the new library is in place";
      EXPECT_EQ(filesIn(lib), kJustTheLibrary) << what;
    }
  }
}

}  // namespace
}  // namespace vorquill
