#include <gtest/gtest.h>

#include <string>

#include "common/errors.h"
#include "console/keys.h"
#include "flow/program.h"
#include "support/library_fixture.h"
#include "support/manual_clock.h"
#include "support/memory_files.h"
#include "support/scripted_backend.h"
#include "support/scripted_ports.h"

namespace vorquill {
namespace {

using namespace vorquill::testing;

class StartupTest : public ::testing::Test {
 protected:
  // Runs the program until it ends or the key script runs out.
  void run() {
    try {
      result = runProgram(program);
      ended = true;
    } catch (const KeysExhausted&) {
      ended = false;
    }
  }
  Bytes row(int r) const { return program.console.screen().rowText(r); }
  Bytes at(int r, int column, std::size_t length) const {
    return row(r).substr(static_cast<std::size_t>(column - 1), length);
  }

  ScriptedBackend backend;
  MemoryFileSystem files;
  ManualClock clock;
  ScriptedPorts ports{clock};
  Program program{backend, files, ports, clock};
  RunResult result;
  bool ended = false;
};

TEST_F(StartupTest, ShowsTheTitleAndThePatchCount) {
  const std::pair<int, std::string> cases[] = {
      {64, " 64  Patches Available"}, {1, " 1  Patches Available"}, {0, " 0  Patches Available"}};
  for (const auto& [count, line] : cases) {
    ScriptedBackend keys;
    Program fresh(keys, files, ports, clock);
    std::vector<std::string> names(static_cast<std::size_t>(count), "Patch");
    files.setFile("k1Index.dat", fixtureDataFile(names));
    files.setFile("k1Index.txt", fixtureIndexFile(fixturePatches(names)));
    try {
      runProgram(fresh);
    } catch (const KeysExhausted&) {
    }
    const TextScreen& screen = fresh.console.screen();
    EXPECT_EQ(screen.rowText(1), Bytes(15, ' ') + "Vorquill" + Bytes(57, ' ')) << count;
    EXPECT_EQ(screen.rowText(2).substr(16), line + Bytes(64 - line.size(), ' ')) << count;
    EXPECT_EQ(fresh.library.patchCount, count);
  }
}

struct FatalCase {
  const char* what;
  bool dataPresent;
  bool indexPresent;
  Bytes index;
  std::string message;
  bool updateCutOff = false;  // a replacement of the library stopped half way
};

TEST_F(StartupTest, FatalStartupExitsShowTheirMessageAtRow2Column17) {
  const FatalCase cases[] = {
      {"both files missing", false, false, "", "k1Index.dat -- missing file."},
      {"data file missing", false, true, fixtureIndexFile({}), "k1Index.dat -- missing file."},
      {"index file missing", true, false, "", "k1Index.txt -- missing file."},
      {"margin rule", true, true, Bytes(90, 'x'), "k1Index.txt -- margins too wide for display"},
      {"consistency rule", true, true, fixtureIndexFile({}), "Mismatched index and data files"},
      {"update cut off", true, true, fixtureIndexFile(fixturePatches({"A"})),
       "Library update interrupted -- run vorquill-library check", true},
      {"update cut off, no index yet", true, false, "", "Library update interrupted -- run vorquill-library check",
       true},
  };
  for (const auto& c : cases) {
    MemoryFileSystem fixture;
    if (c.dataPresent) fixture.setFile("k1Index.dat", fixtureDataFile({"A"}));
    if (c.indexPresent) fixture.setFile("k1Index.txt", c.index);
    if (c.updateCutOff) fixture.setFile(".k1Index.update", "k1Index.dat\n");
    ScriptedBackend keys;
    ManualClock time;
    ScriptedPorts silent(time);
    Program fresh(keys, fixture, silent, time);
    fresh.shownLibraryFolder = "/home/k1/patches";
    const RunResult outcome = runProgram(fresh);
    const TextScreen& screen = fresh.console.screen();
    EXPECT_EQ(screen.rowText(1).substr(15, 8), "Vorquill") << c.what;
    EXPECT_EQ(screen.rowText(2).substr(16), c.message + Bytes(64 - c.message.size(), ' ')) << c.what;
    EXPECT_EQ(screen.cursorRow(), 3) << c.what;
    EXPECT_EQ(screen.cursorColumn(), 1) << c.what;
    EXPECT_EQ(keys.bells(), 1) << c.what;
    EXPECT_GE(time.slept(), Console::kBeepLength) << c.what << ": the end waits for the beep";
    EXPECT_EQ(outcome.exitStatus, 1) << c.what;
    EXPECT_EQ(outcome.message, c.message) << c.what;
    // A file not there at all: stderr then names the folder and how to make a library.
    const bool missing = c.message.find("missing file") != std::string::npos;
    EXPECT_EQ(outcome.advice, missing
                                  ? "no library in /home/k1/patches; make one there with one of:\n"
                                    "  vorquill-library build -o . FILE ...   the singles of SysEx dumps and MIDI\n"
                                    "                                         files\n"
                                    "  vorquill-library backup -o .           the singles the K1 holds\n"
                                    "  vorquill-library sample -o .           a sample library of plausible singles\n"
                                  : "")
        << c.what;
    EXPECT_EQ(fixture.openFiles(), 0) << c.what << ": files closed at the end";
  }
}

// A library folder given (vorquill --library): the screen is the same, and
// the advice after it makes the library there.
TEST_F(StartupTest, AMissingLibraryInAFolderGivenIsToBeMadeThere) {
  program.libraryFolder = "my k1";
  program.shownLibraryFolder = "my k1";
  run();
  ASSERT_TRUE(ended);
  EXPECT_EQ(row(2), Bytes(16, ' ') + "k1Index.dat -- missing file." + Bytes(36, ' '));
  EXPECT_EQ(result.message, "k1Index.dat -- missing file.");
  // Quoted as the system's command line takes it.
#ifdef _WIN32
  const std::string quoted = "\"my k1\"";
#else
  const std::string quoted = "'my k1'";
#endif
  EXPECT_EQ(result.advice,
            "no library in my k1; make one there with one of:\n"
            "  vorquill-library build -o " +
                quoted +
                " FILE ...   the singles of SysEx dumps and\n"
                "                                               MIDI files\n"
                "  vorquill-library backup -o " +
                quoted +
                "           the singles the K1 holds\n"
                "  vorquill-library sample -o " +
                quoted +
                "           a sample library of plausible\n"
                "                                               singles\n");
}

// A folder lock that cannot be taken ends start-up as a refused library
// does, in the words the files give for it, with what to do after the
// screen: no program error.
TEST_F(StartupTest, ALockThatCannotBeTakenIsAFatalStartupMessage) {
  class Unlockable final : public FileSystem {
   public:
    std::unique_ptr<ReadLock> lockForReading() override {
      throw LibraryRefused(".vorquill-lock -- cannot lock the library.", "Is a directory", "move it away\n");
    }
    bool isPresent(const std::string&) override { return true; }
    std::unique_ptr<LibraryFile> open(const std::string& name) override {
      throw ProgramError(name + " opened unlocked");
    }
  } unlockable;
  Program locked{backend, unlockable, ports, clock};
  const RunResult outcome = runProgram(locked);
  const TextScreen& screen = locked.console.screen();
  EXPECT_EQ(screen.rowText(2).substr(16, 48), ".vorquill-lock -- cannot lock the library.      ");
  EXPECT_EQ(screen.rowText(16).substr(0, 25), Bytes(25, ' ')) << "no program error";
  EXPECT_EQ(screen.cursorRow(), 3);
  EXPECT_EQ(backend.bells(), 1);
  EXPECT_EQ(outcome.exitStatus, 1);
  EXPECT_EQ(outcome.message, ".vorquill-lock -- cannot lock the library.");
  EXPECT_EQ(outcome.diagnostic, "Is a directory");
  EXPECT_EQ(outcome.advice, "move it away\n");
}

TEST_F(StartupTest, AReadErrorDuringTheLoadIsAProgramError) {
  files.setFile("k1Index.dat", fixtureDataFile({"A"}));
  files.setFile("k1Index.txt", fixtureIndexFile(fixturePatches({"A"})));
  files.failReadsOf("k1Index.dat");
  run();
  ASSERT_TRUE(ended);
  EXPECT_EQ(at(16, 1, 26), "program error encountered ");
  EXPECT_EQ(program.console.cursorRow(), 17);
  EXPECT_EQ(program.console.cursorColumn(), 1);
  EXPECT_EQ(at(2, 17, 10), "loading...");
  EXPECT_EQ(backend.bells(), 1);
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.message, "program error encountered");
  EXPECT_NE(result.diagnostic.find("k1Index.dat"), std::string::npos) << result.diagnostic;
  EXPECT_EQ(files.openFiles(), 0);
}

TEST_F(StartupTest, AReadErrorAtThePatchPromptEndsThroughProgramErrorExit) {
  files.setFile("k1Index.dat", fixtureDataFile({"A", "B"}));
  files.setFile("k1Index.txt", fixtureIndexFile(fixturePatches({"A", "B"})));
  backend.addKeys({keyEnter, keyEnter});
  Bytes before[26];
  backend.beforeNextKey([&] {
    for (int r = 1; r <= 25; ++r) before[r] = row(r);
    files.failReadsOf("k1Index.txt");
  });
  backend.addKeys({keyUp});
  run();
  ASSERT_TRUE(ended);
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(row(16), "program error encountered" + before[16].substr(25)) << "only columns 1 to 25 change";
  for (int r = 1; r <= 25; ++r) {
    if (r == 16) continue;
    EXPECT_EQ(row(r), before[r]) << "row " << r;
  }
  EXPECT_EQ(program.console.cursorRow(), 17);
  EXPECT_EQ(program.console.cursorColumn(), 1);
  EXPECT_EQ(backend.bells(), 1);
  EXPECT_EQ(files.openFiles(), 0);
}

TEST_F(StartupTest, EscAtTheLocationPromptEndsCleanly) {
  files.setFile("k1Index.dat", fixtureDataFile({"A"}));
  files.setFile("k1Index.txt", fixtureIndexFile(fixturePatches({"A"})));
  backend.addKeys({keyEnter, keyEnter, keyEsc, keyEsc});
  run();
  ASSERT_TRUE(ended);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.message, "");
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(row(r), Bytes(80, ' ')) << r;
  EXPECT_EQ(files.openFiles(), 0);
}

TEST_F(StartupTest, StateStartsAtChannel1PatchAndProgramZero) {
  files.setFile("k1Index.dat", fixtureDataFile({"A", "B"}));
  files.setFile("k1Index.txt", fixtureIndexFile(fixturePatches({"A", "B"})));
  program.selection.midiChannel = 9;
  program.selection.patchNo = 2;
  program.selection.k1Program = 5;
  run();
  EXPECT_EQ(program.selection.midiChannel, 1);
  EXPECT_EQ(program.selection.patchNo, 1);
  EXPECT_EQ(program.selection.k1Program, 0);
}

}  // namespace
}  // namespace vorquill
