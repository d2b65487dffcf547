// The real program in a real terminal (tmux).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "e2e/tmux_session.h"
#include "support/temp_dir.h"

namespace vorquill {
namespace {

using namespace vorquill::testing;

// The whole life of a good run: the screen appears, Escape at the first prompt ends it, and the
// terminal settings match those recorded beforehand.
TEST(StartupEndToEnd, ShowsTitleAndPatchCountAndLeavesTheTerminalAsFound) {
  TempDir dir;
  ASSERT_TRUE(writeSampleLibrary(dir));
  TmuxSession session(recordedRun("--midi sim"), dir.path().string());
  // Row 2 must hold its text before the rows are read. The wait also makes substr(16) below valid,
  // since a row containing these 17 characters is long enough for it not to throw.
  ASSERT_TRUE(session.waitForText(2, "Patches Available")) << session.dump();
  // 15 blanks and the 8 letters of the title make 23 characters, so whatever follows the title on
  // that row is not compared.
  EXPECT_EQ(session.row(1).substr(0, 23), std::string(15, ' ') + "Vorquill") << session.dump();
  EXPECT_EQ(session.row(2).substr(16), " 64  Patches Available") << session.dump();
  session.sendKeys("Escape");
  // The records are read only after the run has ended. Until then stty.after need not be there.
  ASSERT_TRUE(waitForRecordedEnd(session, dir)) << session.dump();
  EXPECT_EQ(dir.read("stty.after"), dir.read("stty.before"));
}

// The folder is left empty, so the run ends by itself without a key being sent. The message has to
// appear on the screen as well as on stderr.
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

// The screens of a run that sends patch 1 to IA1 on channel 1, at the
// channel prompt and after the send, and how the run ended.
struct SendRun {
  std::vector<std::string> atChannel;
  std::vector<std::string> afterSend;
  // Stays empty when a step of the run times out, so a caller that compares it with "0\n" also
  // notices a run that stopped halfway.
  std::string status;
  std::string err;
};

// A file that can't be opened gives "", the same as an empty one, which lets sendFirstPatch poll
// for a file that does not exist yet.
std::string fileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The run's records (recordedRun's files) are in `folder`, where it runs.
SendRun sendFirstPatch(const std::string& command, const std::filesystem::path& folder) {
  SendRun run;
  TmuxSession session(command, folder.string());
  // Each key waits for the prompt it answers, so that it can't arrive while an earlier field is
  // still being read. A prompt that fails to come returns the run as far as it got.
  if (!session.waitForText(4, "ESC to quit:1")) return run;
  run.atChannel = session.screen();
  session.sendKeys("Enter");
  if (!session.waitForText(6, "(IA1/iA1...ED8/eD8): IA1")) return run;
  session.sendKeys("Enter");
  if (!session.waitForText(15, "Enter number, name or")) return run;
  session.sendKeys("Enter");
  if (!session.waitForText(13, "...Sent to K1")) return run;
  run.afterSend = session.screen();
  // At this stage it takes two Escapes to end the program, where the channel prompt at the start
  // needs only one.
  session.sendKeys("Escape");
  session.sendKeys("Escape");
  // Text in stty.after is the mark that the run is over, and only then are the status and stderr
  // read. A stty.after left by an earlier run in the same folder would end this wait at once.
  if (!session.waitFor([&] { return !fileText(folder / "stty.after").empty(); })) return run;
  run.status = fileText(folder / "status.txt");
  run.err = fileText(folder / "stderr.txt");
  return run;
}

// vorquill --library DIR, or VORQUILL_LIBRARY, reads the library of DIR as
// a run in DIR reads it: the same screens, the same patch sent.
TEST(StartupEndToEnd, ALibraryFolderGivenIsReadAsARunThereReadsIt) {
  TempDir dir;
  // The blank in the name makes the test cover quoting too, in the shell commands and in the
  // program's own option and variable.
  const std::string folder = dir.file("my k1");
  ASSERT_EQ(std::system((kLibraryTool + " sample -o " + shellQuote(folder) + " > /dev/null").c_str()), 0);
  // The reference run starts inside the library's folder and names no library. The cases below are
  // measured against its screens.
  const SendRun there = sendFirstPatch(recordedRun("--midi sim"), folder);
  ASSERT_EQ(there.status, "0\n") << there.err;
  // Checked before afterSend[11] is used, as a run that stopped early leaves the vector empty.
  // Index 11 is row 12 of the pane's 25.
  ASSERT_EQ(there.afterSend.size(), 25u);
  EXPECT_EQ(there.afterSend[11], "    1 Piano  Grand 1    Poly2    2       83");
  // The folder is given by option, by variable, and by both at once. In the last case the variable
  // names a folder that this test does not create, so the run can only match if the option wins.
  const struct {
    const char* what;
    std::string command;
  } cases[] = {
      {"--library", recordedRun("--library 'my k1' --midi sim")},
      {"VORQUILL_LIBRARY", recordedRun("--midi sim", "VORQUILL_LIBRARY='my k1'")},
      {"--library before VORQUILL_LIBRARY", recordedRun("--library='my k1' --midi sim", "VORQUILL_LIBRARY=elsewhere")},
  };
  for (const auto& c : cases) {
    // The cases all record into the same folder, and sendFirstPatch would take the last run's
    // stty.after for the end of this one. In the first round there is nothing to remove, which is
    // no error.
    std::filesystem::remove(dir.path() / "stty.after");
    // This run starts in the parent of the library's folder, so the relative name 'my k1' resolves
    // from there.
    const SendRun given = sendFirstPatch(c.command, dir.path());
    EXPECT_EQ(given.status, "0\n") << c.what << ": " << given.err;
    EXPECT_EQ(given.err, "") << c.what;
    // Whole screens are compared, so a message or a different patch anywhere on them fails the
    // case.
    EXPECT_EQ(given.atChannel, there.atChannel) << c.what;
    EXPECT_EQ(given.afterSend, there.afterSend) << c.what;
  }
}

// A library that build made of standard input and of files whose names
// begin alike loads, its lines as build wrote them, and sends.
TEST(StartupEndToEnd, ALibraryBuiltFromStandardInputWithSectionsApartLoadsAndSends) {
  TempDir dir;
  ASSERT_TRUE(writeSampleLibrary(dir));
  const std::string tool = shellQuote(kLibraryTool);
  const std::string in = "cd " + shellQuote(dir.path().string()) + " && ";
  // Patches 1 and 2 go to files, while patch 3 is piped into build, which reads it where "-"
  // stands. As "-" comes first among the inputs, patch 3 becomes number 1 of the new library,
  // strings-1 number 2 and strings-12 number 3. The status is that of build, or of the export that
  // failed before it.
  ASSERT_EQ(shellOutput(in + tool + " export 1 --to IA1 -o strings-1.syx -q && " + tool +
                        " export 2 --to IA2 -o strings-12.syx -q && " + tool + " export 3 --to IA3 -o - -q | " + tool +
                        " build -q -o built - strings-1.syx strings-12.syx; echo status=$?"),
            "status=0\n");
  TmuxSession session(recordedRun("--library built --midi sim"), dir.path().string());
  ASSERT_TRUE(session.waitForText(2, "3  Patches Available")) << session.dump();
  session.sendKeys("Enter");
  ASSERT_TRUE(session.waitForText(6, "(IA1/iA1...ED8/eD8): IA1")) << session.dump();
  session.sendKeys("Enter");
  ASSERT_TRUE(session.waitForText(15, "Enter number, name or")) << session.dump();
  // Number 1 is the patch from the pipe: exported to IA3, with stdin standing in place of a file
  // name.
  EXPECT_EQ(session.row(12), "    1 stdin  Mellow 1   IA3 stdin") << session.dump();
  // Picks the last patch by number. Its short name, stri12, keeps the 12 that tells strings-12
  // from strings-1.
  session.typeText("3");
  session.sendKeys("Enter");
  // Waits until row 12 shows the chosen patch, so that the next Enter sends that one and not the
  // patch shown before.
  ASSERT_TRUE(session.waitForText(12, "    3 stri12 Bright 1   IA2 strings-12.syx")) << session.dump();
  session.sendKeys("Enter");
  ASSERT_TRUE(session.waitForText(13, "...Sent to K1")) << session.dump();
  session.sendKeys("Escape");
  session.sendKeys("Escape");
  ASSERT_TRUE(waitForRecordedEnd(session, dir)) << session.dump();
  EXPECT_EQ(dir.read("status.txt"), "0\n") << dir.read("stderr.txt");
}

// A folder given that holds no library, or that is not there: the messages
// after the screen name it and make the library there.
TEST(StartupEndToEnd, AFolderGivenWithoutALibraryIsNamedInTheMessages) {
  TempDir dir;
  std::filesystem::create_directory(dir.path() / "empty");
  {
    // The folder exists but holds no library, so the program gets as far as its screen and reports
    // the missing file there. The block ends this session before the next run starts in the same
    // folder.
    TmuxSession session(recordedRun("--library empty"), dir.path().string());
    ASSERT_TRUE(waitForRecordedEnd(session, dir)) << session.dump();
    EXPECT_EQ(session.row(2), std::string(16, ' ') + "k1Index.dat -- missing file.") << session.dump();
    EXPECT_EQ(dir.read("status.txt"), "1\n");
    // The folder's name is part of each suggested command. "empty" is four characters longer than
    // ".", which moves the descriptions to the right and makes them break at other words than in
    // the run without an option.
    EXPECT_EQ(dir.read("stderr.txt"),
              "vorquill: empty: k1Index.dat -- missing file.\n"
              "vorquill: no library in empty; make one there with one of:\n"
              "  vorquill-library build -o empty FILE ...   the singles of SysEx dumps and\n"
              "                                             MIDI files\n"
              "  vorquill-library backup -o empty           the singles the K1 holds\n"
              "  vorquill-library sample -o empty           a sample library of plausible\n"
              "                                             singles\n");
  }
  dir.write("file", "");
  // These two are turned down before the screen is drawn. A missing folder still gets the advice
  // on making a library, but a plain file gets its one line only.
  const struct {
    std::string command;
    std::string err;
  } refused[] = {
      {recordedRun("", "VORQUILL_LIBRARY=gone"),
       "vorquill: gone: no such folder\n"
       "vorquill: no library in gone; make one there with one of:\n"
       "  vorquill-library build -o gone FILE ...   the singles of SysEx dumps and MIDI\n"
       "                                            files\n"
       "  vorquill-library backup -o gone           the singles the K1 holds\n"
       "  vorquill-library sample -o gone           a sample library of plausible\n"
       "                                            singles\n"},
      {recordedRun("--library file"), "vorquill: file: not a folder\n"},
  };
  for (const auto& c : refused) {
    // The runs share a folder, so the stty.after of the last one has to go, or it could pass for
    // this run's.
    std::filesystem::remove(dir.path() / "stty.after");
    TmuxSession session(c.command, dir.path().string());
    ASSERT_TRUE(waitForRecordedEnd(session, dir)) << session.dump();
    EXPECT_EQ(dir.read("status.txt"), "1\n") << c.command;
    EXPECT_EQ(dir.read("stderr.txt"), c.err) << c.command;
    // An empty row 1 shows that the title was never drawn. The messages are in stderr.txt, not on
    // the pane.
    EXPECT_EQ(session.row(1), "") << "before the screen changed: " << session.dump();
    EXPECT_EQ(dir.read("stty.after"), dir.read("stty.before"));
  }
}

TEST(StartupEndToEnd, SignalsRestoreTheTerminalAndEndTheProgramBySignal) {
  // A shell reports a program ended by a signal as 128 plus the signal's number, so TERM (15)
  // gives 143 and HUP (1) gives 129.
  const std::pair<const char*, int> cases[] = {{"TERM", 128 + 15}, {"HUP", 128 + 1}};
  for (const auto& [signalName, status] : cases) {
    TempDir dir;
    ASSERT_TRUE(writeSampleLibrary(dir));
    TmuxSession session(recordedRun(""), dir.path().string());
    // The signal must come after the program has taken over the screen, or there would be nothing
    // to restore.
    ASSERT_TRUE(session.waitForText(2, "Patches Available")) << session.dump();
    int pid = 0;
    // The signal goes to the child of the pane's first process. childPid gives 0 while there is
    // none, and kill with 0 would signal the sender's whole process group, the test included, so
    // the wait insists on a positive pid.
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
  // Clears the pane without the program knowing, so text seen later can only come from a redraw.
  session.scribble("\033[2J");
  // Without this check the old text could satisfy the waits below.
  ASSERT_TRUE(session.waitFor([&] { return session.row(2).empty(); })) << "the screen was wiped";
  session.resize(90, 30);
  ASSERT_TRUE(session.waitForText(2, "64  Patches Available")) << session.dump();
  EXPECT_EQ(session.row(1), std::string(15, ' ') + "Vorquill");
  EXPECT_EQ(session.row(4), std::string(9, ' ') + "MIDI Channel for K1 or ESC to quit:1");
  // tmux counts from 0 and gives the row first, so this is row 4, column 46. The 9 blanks and the
  // 35 characters up to the colon fill columns 1 to 44, the "1" stands in 45, and the cursor is
  // just after it.
  EXPECT_EQ(session.cursor(), "3,45") << "the cursor is back on the channel field";
}

TEST(StartupEndToEnd, RefusesTerminalsThatAreTooSmall) {
  TempDir dir;
  // One column short of the 80 needed, with rows enough. The folder has no library either, yet the
  // status is 2 and not 1, so the size is judged first.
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
  // Run without recordedRun, so stderr reaches the pane itself. The sleep keeps the pane's command
  // alive while the rows are read, until the session's destructor kills the server.
  TmuxSession session("sh -c " + shellQuote(kProgram + "; echo status=$?; exec sleep 600"), dir.path().string(), 50,
                      25);
  // The status on row 4 shows that the message took exactly three rows.
  ASSERT_TRUE(session.waitForText(4, "status=2")) << session.dump();
  // This row has 44 characters. Adding " rows;" would make exactly 50, the full width, so the
  // break comes before it.
  EXPECT_EQ(session.row(1), "vorquill: the terminal has 50 columns and 25") << session.dump();
  EXPECT_EQ(session.row(2), "rows; vorquill needs at least 80 columns and 19") << session.dump();
  EXPECT_EQ(session.row(3), "rows") << session.dump();
}

TEST(StartupEndToEnd, RefusesToRunWithoutATerminal) {
  // Standard input is /dev/null and standard output is the pipe of shellOutput. 2>&1 brings the
  // message into the text that is checked.
  const std::string output = shellOutput(kProgram + " < /dev/null 2>&1; echo status=$?");
  EXPECT_NE(output.find("not a terminal"), std::string::npos) << output;
  EXPECT_NE(output.find("status=2"), std::string::npos) << output;
}

TEST(StartupEndToEnd, OutputThatCannotBeWrittenIsNoSuccess) {
  for (const char* option : {"--help", "--version"}) {
    // The order of the redirections matters: stderr is first joined to the pipe, then standard
    // output alone goes to /dev/full, where writes fail for lack of space. The other way round,
    // the message would be lost as well.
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
  // The library's own files are whole. The presence of this file alone makes the program refuse
  // them.
  dir.write(".k1Index.update", "vorquill-library update\nend\n");
  TmuxSession session(recordedRun(""), dir.path().string());
  ASSERT_TRUE(waitForRecordedEnd(session, dir)) << session.dump();
  EXPECT_EQ(session.row(2), std::string(16, ' ') + "Library update interrupted -- run vorquill-library check")
      << session.dump();
  EXPECT_EQ(dir.read("status.txt"), "1\n");
  EXPECT_NE(dir.read("stderr.txt").find("vorquill-library check finishes the replacement, or says what to do"),
            std::string::npos)
      << dir.read("stderr.txt");
  EXPECT_EQ(dir.read("stty.after"), dir.read("stty.before"));
}

}  // namespace
}  // namespace vorquill
