// The real program in a real terminal (tmux).
#include <gtest/gtest.h>

#include <string>

#include "e2e/e2e_support.h"
#include "e2e/tmux_session.h"
#include "support/temp_dir.h"

namespace vorquill {
namespace {

using namespace vorquill::testing;

TEST(StartupEndToEnd, ShowsTitleAndPatchCountAndLeavesTheTerminalAsFound) {
  TempDir dir;
  ASSERT_TRUE(writeSampleLibrary(dir));
  TmuxSession session(recordedRun("--midi sim"), dir.path().string());
  ASSERT_TRUE(session.waitForText(2, "Patches Available")) << session.dump();
  EXPECT_EQ(session.row(1).substr(0, 23), std::string(15, ' ') + "Vorquill") << session.dump();
  EXPECT_EQ(session.row(2).substr(16), " 64  Patches Available") << session.dump();
  session.sendKeys("Escape");
  ASSERT_TRUE(waitForRecordedEnd(session, dir)) << session.dump();
  EXPECT_EQ(dir.read("stty.after"), dir.read("stty.before"));
}

TEST(StartupEndToEnd, MissingFileExitShowsItsMessageAndRestoresTheTerminal) {
  TempDir dir;
  TmuxSession session(recordedRun(""), dir.path().string());
  ASSERT_TRUE(waitForRecordedEnd(session, dir)) << session.dump();
  EXPECT_EQ(session.row(1).substr(0, 23), std::string(15, ' ') + "Vorquill") << session.dump();
  EXPECT_EQ(session.row(2), std::string(16, ' ') + "k1Index.dat -- missing file.") << session.dump();
  EXPECT_EQ(dir.read("status.txt"), "1\n");
  EXPECT_EQ(dir.read("stty.after"), dir.read("stty.before"));
  // After the screen, stderr says where the library was looked for and how to make one.
  EXPECT_EQ(dir.read("stderr.txt"),
            "vorquill: k1Index.dat -- missing file.\n"
            "vorquill: no library in " +
                dir.path().string() +
                "; make one there with one of:\n"
"  vorquill-library build -o . FILE ...   the singles of SysEx dumps and MIDI\n"
                "                                         files\n"
                "  vorquill-library backup -o .           the singles the K1 holds\n"
                "  vorquill-library sample -o .           a sample library of plausible singles\n");
}

TEST(StartupEndToEnd, SignalsRestoreTheTerminalAndEndTheProgramBySignal) {
  const std::pair<const char*, int> cases[] = {{"TERM", 128 + 15}, {"HUP", 128 + 1}};
  for (const auto& [signalName, status] : cases) {
    TempDir dir;
    ASSERT_TRUE(writeSampleLibrary(dir));
    TmuxSession session(recordedRun(""), dir.path().string());
    ASSERT_TRUE(session.waitForText(2, "Patches Available")) << session.dump();
    int pid = 0;
    ASSERT_TRUE(session.waitFor([&] { return (pid = session.childPid()) > 0; }));
    ASSERT_EQ(std::system(("kill -" + std::string(signalName) + " " + std::to_string(pid)).c_str()), 0);
    ASSERT_TRUE(waitForRecordedEnd(session, dir)) << signalName;
    EXPECT_EQ(dir.read("status.txt"), std::to_string(status) + "\n") << signalName;
    EXPECT_EQ(dir.read("stty.after"), dir.read("stty.before")) << signalName;
  }
}

TEST(StartupEndToEnd, AResizeRedrawsTheScreenFromTheModel) {
  TempDir dir;
  ASSERT_TRUE(writeSampleLibrary(dir));
  TmuxSession session(recordedRun(""), dir.path().string());
  ASSERT_TRUE(session.waitForText(4, "ESC to quit:1")) << session.dump();
  session.scribble("\033[2J");
  ASSERT_TRUE(session.waitFor([&] { return session.row(2).empty(); })) << "the screen was wiped";
  session.resize(90, 30);
  ASSERT_TRUE(session.waitForText(2, "64  Patches Available")) << session.dump();
  EXPECT_EQ(session.row(1), std::string(15, ' ') + "Vorquill");
  EXPECT_EQ(session.row(4), std::string(9, ' ') + "MIDI Channel for K1 or ESC to quit:1");
  EXPECT_EQ(session.cursor(), "3,45") << "the cursor is back on the channel field";
}

TEST(StartupEndToEnd, RefusesTerminalsThatAreTooSmall) {
  TempDir dir;
  TmuxSession session(recordedRun(""), dir.path().string(), 79, 25);
  ASSERT_TRUE(waitForRecordedEnd(session, dir)) << session.dump();
  EXPECT_EQ(dir.read("status.txt"), "2\n");
  EXPECT_NE(dir.read("stderr.txt").find("at least 80 columns and 19 rows"), std::string::npos)
      << dir.read("stderr.txt");
  EXPECT_EQ(dir.read("stty.after"), dir.read("stty.before"));
}

// On the terminal itself, the refusal is broken at a blank for the width the
// terminal has, not for 80.
TEST(StartupEndToEnd, TheRefusalFitsTheNarrowTerminalItIsShownOn) {
  TempDir dir;
  TmuxSession session("sh -c " + shellQuote(kProgram + "; echo status=$?; exec sleep 600"), dir.path().string(), 50,
                      25);
  ASSERT_TRUE(session.waitForText(4, "status=2")) << session.dump();
  EXPECT_EQ(session.row(1), "vorquill: the terminal has 50 columns and 25") << session.dump();
  EXPECT_EQ(session.row(2), "rows; vorquill needs at least 80 columns and 19") << session.dump();
  EXPECT_EQ(session.row(3), "rows") << session.dump();
}

TEST(StartupEndToEnd, RefusesToRunWithoutATerminal) {
  const std::string output = shellOutput(kProgram + " < /dev/null 2>&1; echo status=$?");
  EXPECT_NE(output.find("not a terminal"), std::string::npos) << output;
  EXPECT_NE(output.find("status=2"), std::string::npos) << output;
}

TEST(StartupEndToEnd, OutputThatCannotBeWrittenIsNoSuccess) {
  for (const char* option : {"--help", "--version"}) {
    const std::string full = shellOutput(kProgram + " " + option + " 2>&1 > /dev/full; echo status=$?");
    EXPECT_EQ(full, "vorquill: standard output: No space left on device\nstatus=1\n") << option;
    // A reader that stops reading is no failure.
    EXPECT_EQ(
        shellOutput("trap '' PIPE; { (sleep 0.1; " + kProgram + " " + option + "; echo status=$? >&2) | true; } 2>&1"),
        "status=0\n")
        << option;
  }
}

TEST(StartupEndToEnd, ALibraryWhoseUpdateWasCutOffIsRefusedWithTheFix) {
  TempDir dir;
  ASSERT_TRUE(writeSampleLibrary(dir));
  dir.write(".k1Index.update", "vorquill-library update\nend\n");
  TmuxSession session(recordedRun(""), dir.path().string());
  ASSERT_TRUE(waitForRecordedEnd(session, dir)) << session.dump();
  EXPECT_EQ(session.row(2), std::string(16, ' ') + "Library update interrupted -- run vorquill-library check")
      << session.dump();
  EXPECT_EQ(dir.read("status.txt"), "1\n");
  EXPECT_NE(dir.read("stderr.txt").find("vorquill-library check finishes the replacement, or says what to do"), std::string::npos)
      << dir.read("stderr.txt");
  EXPECT_EQ(dir.read("stty.after"), dir.read("stty.before"));
}

}  // namespace
}  // namespace vorquill
