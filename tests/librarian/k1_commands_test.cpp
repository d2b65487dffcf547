// The commands that talk to a K1, in process, with the simulated K1 on a
// clock that moves only while they wait: its bytes still take their time on
// the wire, but no test waits for them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <sstream>

#include "host/library_files.h"
#include "k1/sysex.h"
#include "librarian/base/notice.h"
#include "librarian/commands/run_tool.h"
#include "librarian/content/backup_image.h"
#include "librarian/content/library_check.h"
#include "patch_library/library.h"
#include "sim/k1_model.h"
#include "support/folder_names.h"
#include "support/k1_dumps.h"
#include "support/library_fixture.h"
#include "support/manual_clock.h"
#include "support/temp_dir.h"
#include "support/tool_run.h"

namespace vorquill {
namespace {

using namespace vorquill::testing;
namespace fs = std::filesystem;

using Outcome = ToolOutcome;

// `seconds` in the outcome is time on the manual clock, which moves only while the tool waits. A
// value of exactly 0.0 therefore shows that the command waited for nothing, and the limits in
// these tests do not depend on how fast the machine is.
Outcome run(const std::vector<std::string>& arguments, bool terminal = false) {
  return runLibraryToolOnClock(arguments, terminal);
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// In the order in which filesIn lists them, as the tests compare the whole listing. A temporary
// file left behind would show up as an extra name.
const std::vector<std::string> kBackupFiles = {"k1-backup.syx", "k1Index.dat", "k1Index.txt"};

class K1Commands : public ::testing::Test {
 protected:
  // As the tool is given it and names it: with the system's separator.
  std::string path(const std::string& name) const { return dir.shownFile(name); }
  // A library of `names` in folder "lib".
  void library(const std::vector<std::string>& names) {
    // The index and the data file are made from the same names in the same order, so patch N of
    // the index is record N of the data. Tests that need the two to disagree write the files
    // themselves.
    fs::create_directories(dir.path() / "lib");
    dir.write("lib/k1Index.dat", fixtureDataFile(names));
    dir.write("lib/k1Index.txt", fixtureIndexFile(fixturePatches(names)));
  }

  TempDir dir;
};

TEST(K1CommandUsage, MistakesAreUsageErrorsBeforeTheK1IsTouched) {
  // The ranges are counted against the 128 locations IA1 to eD8. From eA1 there are 32 left, so 33
  // patches run one past the end; from IA2 there are 127, so 128 do.
  const struct {
    std::vector<std::string> arguments;
    const char* says;
  } cases[] = {
      {{"send", "1-33", "--to", "eA1", "--midi", "sim:silent"}, "33 patches from eA1 would run past eD8"},
      {{"send", "1-128", "--to", "IA2", "--midi", "sim"}, "128 patches from IA2 would run past eD8, which is 127"},
      {{"send", "5-3", "--to", "IA1", "--midi", "sim"}, "the range 5-3 runs backwards"},
      {{"send", "1-", "--to", "IA1", "--midi", "sim"}, "not '1-'"},
      {{"send", "1", "--midi", "sim"}, "--to CODE names the first K1 location"},
      {{"send", "1", "--to", "IX1", "--midi", "sim"}, "'IX1' is no K1 location"},
      {{"send", "--to", "IA1", "--midi", "sim"}, "name the patches"},
      {{"backup", "--midi", "sim"}, "-o DIR names the folder"},
      {{"backup", "-o", "x", "--channel", "17"}, "the MIDI channel goes from 1 to 16, not '17'"},
      {{"backup", "-o", "x", "--channel", "0"}, "not '0'"},
      {{"find", "--midi", "SIM"}, "unknown MIDI device \"SIM\""},
      {{"find", "--midi="}, "--midi needs a device name"},
      {{"find", "--midi-in", "2"}, "find: --midi-in needs --midi-out too"},
      {{"backup", "-o", "x", "--midi", "sim", "--midi-in", "1", "--midi-out", "1"},
       "backup: --midi names the link, and so do --midi-in and --midi-out"},
      {{"find", "--midi-in", "sim", "--midi-out", "sim"}, "the simulated K1 \"sim\" is both ends of a link"},
      {{"find", "extra"}, "find: unknown argument 'extra'"},
      {{"restore", "--midi", "sim"}, "restore: name at least one SysEx file"},
      {{"compare", "--bogus"}, "compare: unknown option '--bogus'"},
      {{"doctor", "sim", "--midi", "sim"}, "doctor: unknown argument 'sim'"},
      {{"doctor", "--card", "--midi", "sim"}, "doctor: unknown option '--card'"},
  };
  for (const auto& c : cases) {
    const Outcome result = run(c.arguments);
    // Status 2 means that the command line was wrong. A command that was understood but failed
    // gives 1 in most of the tests below.
    EXPECT_EQ(result.status, 2) << c.says << ": " << result.err;
    EXPECT_TRUE(has(result.err, c.says)) << c.says << ": " << result.err;
    // An exact comparison of doubles is right here: the clock starts at zero and nothing moved it.
    // A command that opened the link and asked before it checked its arguments would show some
    // time.
    EXPECT_EQ(result.seconds, 0.0) << c.says << ": nothing waited for the K1";
  }
}

TEST_F(K1Commands, FindNamesTheChannelOrSaysWhatToCheck) {
  const Outcome found = run({"find", "--midi", "sim"});
  EXPECT_EQ(found.status, 0) << found.err;
  EXPECT_EQ(found.out, "K1 found on MIDI channel 1\n");
  // Asking the channels one after the other and waiting for each would add up the waits, so this
  // limit holds the search to a single wait.
  EXPECT_LT(found.seconds, 1.0) << "all 16 channels at once";

  const Outcome silent = run({"find", "--midi", "sim:silent"});
  EXPECT_EQ(silent.status, 1);
  // Standard output holds results alone. A script that reads it gets an empty string from a failed
  // search, and the reason goes to standard error.
  EXPECT_EQ(silent.out, "");
  EXPECT_TRUE(has(silent.err,
                  "no K1 answered on MIDI channels 1 to 16; check that the K1's MIDI OUT is connected to "
                  "the interface's MIDI IN, and that the K1 has MIDI exclusive receive on"))
      << silent.err;
  EXPECT_LT(silent.seconds, 1.0);

  // With --channel that channel alone counts; when no K1 answers there, the
  // one that answered elsewhere is named, and the cables are not blamed.
  const struct {
    const char* device;
    const char* channel;
    int status;
    const char* out;
    std::string err;
  } cases[] = {
      {"sim", "1", 0, "K1 found on MIDI channel 1\n", ""},
      {"sim", "2", 1, "",
       "vorquill-library: no K1 answered on channel 2; a K1 answered on channel 1: use --channel 1\n"},
      {"sim:silent", "2", 1, "",
       "vorquill-library: no K1 answered on MIDI channel 2, nor on any other channel; check that the K1's MIDI OUT "
       "is connected to the interface's MIDI IN, and that the K1 has MIDI exclusive receive on (RCV EXCL, among its "
       "MIDI settings)\n"},
  };
  for (const auto& c : cases) {
    // The simulated K1 listens on channel 1. Asking on channel 2 gets no answer, so the tool
    // searches the other channels before it reports. That search is what lets it tell a wrong
    // channel from a K1 that is not there.
    const Outcome asked = run({"find", "--midi", c.device, "--channel", c.channel});
    EXPECT_EQ(asked.status, c.status) << c.device << " " << c.channel;
    EXPECT_EQ(asked.out, c.out) << c.device << " " << c.channel;
    EXPECT_EQ(asked.err, c.err) << c.device << " " << c.channel;
  }
}

// Without --midi, of several devices found each is asked in turn, and the
// first at which a K1 answers is used (devices that cannot be opened:
// commands_posix_test).
TEST_F(K1Commands, OfSeveralDevicesEachIsAskedInTurnAndWhereTheK1AnsweredIsSaid) {
  // `devices` stands for what the system would list. The order matters: asking stops at the first
  // device where a K1 answers, and the line on standard error names the devices asked up to that
  // one. With --midi the list plays no part, so the third case prints no such line.
  const struct {
    std::vector<std::string> arguments;
    std::vector<std::string> devices;
    int status;
    std::string out;
    std::string err;
  } cases[] = {
      {{"find"},
       {"sim:silent", "sim"},
       0,
       "K1 found on MIDI channel 1 at sim\n",
       "vorquill-library: asked the MIDI devices sim:silent and sim in turn: the K1 answered at sim\n"},
      {{"find", "--channel", "1"},
       {"sim:silent", "sim:silent", "sim:nocard"},
       0,
       "K1 found on MIDI channel 1 at sim:nocard\n",
       "vorquill-library: asked the MIDI devices sim:silent, sim:silent and sim:nocard in turn: the K1 answered at "
       "sim:nocard\n"},
      {{"find", "--midi", "sim"}, {"sim:silent", "sim:protect"}, 0, "K1 found on MIDI channel 1\n", ""},
      {{"find", "--channel", "2"},
       {"sim", "sim:silent"},
       1,
       "",
       "vorquill-library: no K1 answered on MIDI channel 2 at any of the MIDI devices found, asked in turn (sim: no "
       "K1 answered; sim:silent: no K1 answered); check that the K1's MIDI OUT is connected to the interface's MIDI "
       "IN, and that the K1 has MIDI exclusive receive on (RCV EXCL, among its MIDI settings), or choose the device "
       "with --midi; nothing was sent to it\n"},
      {{"send", "1", "--to", "IA1", "--library", path("lib")},
       {"sim:silent", "sim:protect"},
       1,
       "",
       "vorquill-library: asked the MIDI devices sim:silent and sim:protect in turn: the K1 answered at "
       "sim:protect\n"
       "vorquill-library: K1 found on MIDI channel 1\n"
       "vorquill-library: K1 memory protect on: the K1 did not write patch 1 'One       ' to IA1; turn INT PROTECT off "
       "among the K1's SYSTEM settings to write its internal memory\n"
       "vorquill-library: written: nothing\n"
       "vorquill-library: not written: patch 1 to IA1\n"},
  };
  // The table above uses no more than the path of the library, so the files can be made after it,
  // as long as they are there before the first run.
  library({"One"});
  for (const auto& c : cases) {
    std::string what;
    for (const std::string& word : c.arguments) what += word + " ";
    // In the last case the K1 that answers has its memory protected. The send fails there and does
    // not go on to look for another device, since the search is over once a K1 has answered.
    const Outcome outcome = runLibraryToolWithDevices(c.arguments, c.devices);
    EXPECT_EQ(outcome.status, c.status) << what;
    EXPECT_EQ(outcome.out, c.out) << what;
    EXPECT_EQ(outcome.err, c.err) << what;
  }
}

TEST_F(K1Commands, GivenAChannelWhereNoK1AnswersEachCommandNamesTheOneWhereOneDoes) {
  library({"P1", "P2"});
  dir.write("one.syx", oneSingleDump(k1Record("Back"), 3));
  const std::string says = "no K1 answered on channel 2; a K1 answered on channel 1: use --channel 1";
  const struct {
    // The two commands that write add that nothing was written; those that only read have nothing
    // to say about it. diff reports the failure with status 2, where the others give 1.
    std::vector<std::string> arguments;
    int status;
    std::string ending;  // after `says`
  } cases[] = {
      {{"send", "1-2", "--to", "IA1", "--library", path("lib")}, 1, "; nothing was written\n"},
      {{"restore", path("one.syx")}, 1, "; nothing was written\n"},
      {{"backup", "-o", path("bk")}, 1, "\n"},
      {{"compare", "--library", path("lib")}, 1, "\n"},
      {{"show", "k1:IA1"}, 1, "\n"},
      {{"diff", "1", "k1:IA1", "--library", path("lib")}, 2, "\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.end(), {"--midi", "sim", "--channel", "2"});
    const Outcome result = run(arguments);
    EXPECT_EQ(result.status, c.status) << c.arguments[0] << ": " << result.err;
    EXPECT_EQ(result.out, "") << c.arguments[0];
    const std::string line = "vorquill-library: " + says + c.ending;
    // Only the end of the output is compared, as other lines may come before it. The std::min
    // keeps the start from going below zero: when the output is shorter than the expected line,
    // the whole of it is compared and the check fails with a readable message instead of an
    // exception from substr.
    EXPECT_EQ(result.err.substr(result.err.size() - std::min(result.err.size(), line.size())), line)
        << c.arguments[0] << ": " << result.err;
  }
  // The failed backup must not even leave its folder, which a later run could take for one that
  // holds a backup.
  EXPECT_FALSE(fs::exists(path("bk")));
}

TEST_F(K1Commands, BackupWritesALibraryInLocationOrderAndTheBlocksAsReceived) {
  const Outcome result = run({"backup", "--midi", "sim", "-o", path("bk")});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(has(result.err, "K1 found on MIDI channel 1\n")) << result.err;
  EXPECT_EQ(result.out, "vorquill-library: backed up 64 singles and 32 multis from the K1 on MIDI channel 1 into " +
                            path("bk") + "\n");
  EXPECT_EQ(filesIn(dir.path() / "bk"), kBackupFiles) << "and no temporary file";

  // A model made afresh holds the same sounds as the one the tool talked to, so it supplies the
  // expected records without a look into the tool's own K1.
  const K1Model k1;  // as the simulated K1 starts
  const Bytes syx = dir.read("bk/k1-backup.syx");
  // Each block has 8 header bytes, its 32 records with a checksum each, and an end byte. A singles
  // block is 8 + 32 * 88 + 1 = 2825 bytes and the multi block 8 + 32 * 76 + 1 = 2441, so 2 * 2825
  // + 2441 = 8091.
  ASSERT_EQ(syx.size(), 8091u);
  std::vector<Bytes> internal;
  for (int slot = 0; slot < 32; ++slot) internal.push_back(k1.singleRecord(slot));
  EXPECT_EQ(syx.substr(0, 2825), sysex::blockDump(internal, 0, 0x00, 1)) << "I/E first, exactly as sent";
  // The second block starts where the first ends, at 2825, and the third at 5650. Their headers
  // differ in the last byte, which names the bank: 0x20 for the singles iA1 to iD8 and 0x40 for
  // the multis.
  EXPECT_EQ(syx.substr(2825, 8), byteString({0xF0, 0x40, 0x00, 0x21, 0x00, 0x03, 0x00, 0x20}));
  EXPECT_EQ(syx.substr(5650, 8), byteString({0xF0, 0x40, 0x00, 0x21, 0x00, 0x03, 0x00, 0x40})) << "multis last";

  const auto files = libraryFolderFiles(path("bk"));
  const Library library = loadLibrary(*files);
  ASSERT_EQ(library.patchCount, 64);
  for (int patch = 1; patch <= 64; ++patch) {
    // Patches count from 1 and the slots of the K1 from 0. An entry that is off by one shows here
    // as a wrong record for each patch whose neighbour differs.
    EXPECT_EQ(library.readDataRecord(patch), k1.singleRecord(patch - 1)) << patch;
  }
  // The first and last places of the two banks and one section boundary. Patch 9 is the first of
  // the second group of eight, so it is IB1; patch 33 is the first after the 32 of I, so it is
  // iA1.
  const Bytes codes[] = {"IA1", "IB1", "ID8", "iA1", "iD8"};
  const int patches[] = {1, 9, 32, 33, 64};
  for (int i = 0; i < 5; ++i) {
    const Bytes line = library.readIndexLine(patches[i]);
    // The section field is six characters wide from column 6 and padded with blanks. It holds the
    // first two characters of the code, so the eight patches of IA share a section.
    EXPECT_EQ(line.substr(6, 6), codes[i].substr(0, 2) + "    ") << "a section per bank of eight";
    EXPECT_TRUE(has(line.substr(23), codes[i])) << "the location in the free text: " << line;
  }
  // The library is also put through the tool's own checker, which would report an index and a data
  // file that do not fit together.
  const tool::CheckReport report = tool::checkLibrary(*files);
  EXPECT_EQ(report.problemCount, 0) << (report.lines.empty() ? "" : report.lines.front().text);

  // The clock the command kept: a search, then 27 bytes asked and 8091
  // received at the wire's rate.
  EXPECT_GT(result.seconds, 2.6);
  EXPECT_LT(result.seconds, 6.5);
}

TEST_F(K1Commands, BackupWithTheCardTakesSixBlocks) {
  const Outcome result = run({"backup", "--card", "--midi", "sim", "--channel", "1", "-o", path("bk")});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_FALSE(has(result.err, "K1 found")) << "--channel skips the search";
  // Twice the 8091 bytes of the internal memory, as the card holds the same three blocks.
  EXPECT_EQ(dir.read("bk/k1-backup.syx").size(), 16182u);
  const auto files = libraryFolderFiles(path("bk"));
  const Library library = loadLibrary(*files);
  EXPECT_EQ(library.patchCount, 128);
  EXPECT_EQ(library.readSectionField(65), "EA    ");
  EXPECT_EQ(library.readSectionField(128), "eD    ");
  EXPECT_EQ(library.readDataRecord(128), K1Model().singleRecord(127));
}

TEST_F(K1Commands, BackupReplacesNothingAndWritesNothingWhenItFails) {
  fs::create_directories(dir.path() / "bk");
  // Any contents will do: what counts is that a file of this name is there, not that it is a
  // backup.
  dir.write("bk/k1-backup.syx", "precious");
  const Outcome kept = run({"backup", "--midi", "sim", "-o", path("bk")});
  EXPECT_EQ(kept.status, 1);
  EXPECT_TRUE(has(kept.err, "k1-backup.syx already exists; nothing was written (--force replaces it)")) << kept.err;
  // The check has to come first. Otherwise the user would wait through the whole transfer to learn
  // that it cannot be saved.
  EXPECT_EQ(kept.seconds, 0.0) << "refused before the K1 was asked";
  EXPECT_EQ(dir.read("bk/k1-backup.syx"), "precious");

  const Outcome forced = run({"backup", "--force", "--midi", "sim", "--channel", "1", "-o", path("bk")});
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_EQ(dir.read("bk/k1-backup.syx").size(), 8091u);
  EXPECT_EQ(filesIn(dir.path() / "bk"), kBackupFiles);

  // The two cases fail at different steps. With --channel there is no search, so the first read of
  // a block gets no answer; without it the search itself finds no K1. Neither may leave a file.
  const struct {
    const char* device;
    std::vector<std::string> more;
    const char* says;
  } failures[] = {
      {"sim:silent", {"--channel", "1"}, "could not read the singles IA1-ID8: K1 not responding; check that"},
      {"sim:silent", {}, "no K1 answered on MIDI channels 1 to 16"},
  };
  for (const auto& c : failures) {
    // Both cases name the same folder, so a file left by the first would fail the second as well.
    std::vector<std::string> arguments = {"backup", "--midi", c.device, "-o", path("none")};
    arguments.insert(arguments.end(), c.more.begin(), c.more.end());
    const Outcome failed = run(arguments);
    EXPECT_EQ(failed.status, 1) << c.device;
    EXPECT_TRUE(has(failed.err, c.says)) << c.device << ": " << failed.err;
    EXPECT_TRUE(filesIn(dir.path() / "none").empty()) << c.device;
  }
}

TEST_F(K1Commands, ABackupKeepsTheInternalMemoryWhenTheCardDoesNotCome) {
  const Outcome result = run({"backup", "--card", "--midi", "sim:nocard", "--channel", "1", "-o", path("bk")});
  // The status is 1 although files were written: a backup that lacks what was asked for must not
  // pass for a whole one in a script.
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(has(result.err,
                  "vorquill-library: could not read the singles EA1-ED8: No card in K1; check that a card is in "
                  "the K1's card slot\n"
                  "vorquill-library: not backed up: singles EA1-ED8, singles eA1-eD8 and multis of the card\n"))
      << result.err;
  EXPECT_EQ(result.out, "vorquill-library: backed up 64 singles and 32 multis from the K1 on MIDI channel 1 into " +
                            path("bk") + "\n");
  EXPECT_EQ(filesIn(dir.path() / "bk"), kBackupFiles);
  EXPECT_EQ(dir.read("bk/k1-backup.syx").size(), 8091u) << "the three internal blocks";
  const auto files = libraryFolderFiles(path("bk"));
  // The library is made from the blocks that did come. It has the 64 internal patches and no empty
  // places for the card.
  EXPECT_EQ(loadLibrary(*files).patchCount, 64);

  // Compare behaves the same way without the card: it gives the result for the 64 locations it
  // could read, names the others and ends with 1. Multis are not named here, as compare deals with
  // singles.
  const Outcome compared =
      run({"compare", "--card", "--library", path("bk"), "--midi", "sim:nocard", "--channel", "1"});
  EXPECT_EQ(compared.status, 1);
  EXPECT_TRUE(has(compared.out, "\n64 locations: 64 in the library, 0 not\n")) << compared.out;
  EXPECT_TRUE(has(compared.err, "not compared: singles EA1-ED8 and singles eA1-eD8\n")) << compared.err;
}

// Results and the line that says what was done on stdout, the rest on
// stderr; --quiet leaves errors and what a command was asked to print.
TEST_F(K1Commands, ResultsGoToStdoutAndQuietLeavesOnlyErrorsAndWhatWasAskedFor) {
  // Holds one dump that build cannot use and one that it can, so a run both succeeds and has
  // something to note. The multi block comes first, which puts it at offset 0.
  dir.write("in.syx", sysex::blockDump(std::vector<Bytes>(32, Bytes(75, '\x10')), 0, 0x40, 1) +
                          oneSingleDump(k1Record("One"), 0));
  const std::string note =
      path("in.syx") + ": note: skipped the multi block dump at offset 0: Vorquill sends singles only\n";
  const std::string lib = path("lib");
  // The order of the cases matters. The first makes the library that check, list and send use
  // later, and the second needs --force because it writes to the same folder. The two backups go
  // to separate folders, as the second would otherwise be refused.
  const struct {
    std::vector<std::string> arguments;
    int status;
    std::string out;
    std::string err;
  } cases[] = {
      {{"sample", "-o", lib, "--count", "2"},
       0,
       "vorquill-library: wrote a sample library of 2 patches into " + lib + "\n",
       ""},
      {{"sample", "-o", lib, "--count", "2", "--force", "-q"}, 0, "", ""},
      {{"build", "-o", path("built"), path("in.syx")},
       0,
       "vorquill-library: wrote 1 patch into " + path("built") + "\n",
       note},
      {{"build", "--quiet", "-o", path("quiet"), path("in.syx")}, 0, "", ""},
      {{"build", "--quiet", "-o", path("none"), path("gone.syx")},
       1,
       "",
       path("gone.syx") + ": problem: cannot open it: No such file or directory\n"
                          "vorquill-library: no K1 single was found in the input; nothing was written\n"},
      {{"check", lib}, 0, lib + ": 2 patches, no problems found\n", ""},
      {{"check", "-q", lib}, 0, "", ""},
      {{"list", "-q", lib},
       0,
       "   No Sect.  Name        Vol  Mode   Sources\n"
       "    1 Piano  Grand 1      83  Poly2  2\n"
       "    2 Keys   EPiano 1     61  Poly1  2\n",
       ""},
      {{"find", "--midi", "sim", "-q"}, 0, "K1 found on MIDI channel 1\n", ""},
      {{"backup", "--midi", "sim", "-o", path("bk")},
       0,
       "vorquill-library: backed up 64 singles and 32 multis from the K1 on MIDI channel 1 into " + path("bk") + "\n",
       "vorquill-library: K1 found on MIDI channel 1\nvorquill-library: backup: 34/96 records, 1.8 s left\n"},
      {{"backup", "--midi", "sim", "-o", path("bk2"), "--quiet"}, 0, "", ""},
      {{"send", "1", "--to", "IA1", "--library", lib, "--midi", "sim:protect", "--quiet"},
       1,
       "",
       "vorquill-library: K1 memory protect on: the K1 did not write patch 1 'Grand 1   ' to IA1; turn INT PROTECT "
       "off among the K1's SYSTEM settings to write its internal memory\n"
       "vorquill-library: written: nothing\n"
       "vorquill-library: not written: patch 1 to IA1\n"},
  };
  for (const auto& c : cases) {
    std::string what;
    for (const std::string& word : c.arguments) what += word + " ";
    const Outcome outcome = run(c.arguments);
    EXPECT_EQ(outcome.status, c.status) << what;
    EXPECT_EQ(outcome.out, c.out) << what;
    // Even the progress line can be compared to the letter: "34/96 records, 1.8 s left" comes from
    // the manual clock, so it is the same in each run. The 96 records are the three blocks of 32.
    EXPECT_EQ(outcome.err, c.err) << what;
  }
}

TEST_F(K1Commands, ABackupThatLacksBanksKeepsTheOlderBackupItReplaces) {
  // The rest of the test compares with this backup of six blocks, so there is no point in going on
  // without it.
  ASSERT_EQ(run({"backup", "--card", "--midi", "sim", "--channel", "1", "-o", path("bk")}).status, 0);
  const Bytes whole = dir.read("bk/k1-backup.syx");
  ASSERT_EQ(whole.size(), 16182u);
  // However often a backup then lacks the card, the card's blocks stay.
  for (const char* attempt : {"first", "second", "third"}) {
    const Outcome lacking =
        run({"backup", "--card", "--force", "--midi", "sim:nocard", "--channel", "1", "-o", path("bk")});
    EXPECT_EQ(lacking.status, 1) << attempt;
    EXPECT_TRUE(has(lacking.err,
                    "vorquill-library: not backed up: singles EA1-ED8, singles eA1-eD8 and multis of the "
                    "card\nvorquill-library: kept from older backups in " +
                        path("bk/k1-backup.syx.previous") +
                        ": singles EA1-ED8, singles eA1-eD8 and multis of the card\n"))
        << attempt << ": " << lacking.err;
    EXPECT_EQ(dir.read("bk/k1-backup.syx").size(), 8091u) << attempt << ": what was read now";
    // The first failed attempt moves the whole backup aside. From the second on, the file replaced
    // has just the three internal blocks, so those come from it and the card's three from the
    // .previous file. Since the simulated K1 starts with the same sounds each time, the result
    // equals the first backup byte for byte.
    EXPECT_EQ(dir.read("bk/k1-backup.syx.previous"), whole) << attempt << ": nothing of the whole one is lost";
  }

  // A whole backup keeps nothing; one that lacks banks and replaces none
  // has nothing to keep.
  ASSERT_EQ(run({"backup", "--force", "--midi", "sim", "--channel", "1", "-o", path("bk")}).status, 0);
  // This backup got what it was asked for, so the .previous file is neither rewritten nor removed.
  EXPECT_EQ(dir.read("bk/k1-backup.syx.previous"), whole);
  const Outcome fresh = run({"backup", "--card", "--midi", "sim:nocard", "--channel", "1", "-o", path("new")});
  EXPECT_EQ(fresh.status, 1);
  // The new folder had no backup in it, so the message must not speak of kept blocks, and the
  // listing below shows no .previous file.
  EXPECT_FALSE(has(fresh.err, "kept")) << fresh.err;
  EXPECT_EQ(filesIn(dir.path() / "new"), kBackupFiles);
}

TEST(OlderBlocks, ThePreviousBackupKeepsTheNewestWholeBlockOfEachBank) {
  // Memory 0 is the internal one and 1 the card. Bank 0x00 stands for the first 32 singles and
  // 0x20 for the next 32; the multis below use 0x40.
  const auto singles = [](const std::string& prefix, int memory, int bank) {
    return singleBlockDump(blockRecords(prefix), memory, bank);
  };
  const auto multis = [](char filler, int memory) {
    return sysex::blockDump(std::vector<Bytes>(32, Bytes(sysex::kMultiDataLength, filler)), memory, 0x40, 1);
  };
  // The new and the old blocks differ in their names or filler bytes, so a block taken from the
  // wrong backup changes the result.
  const Bytes newI = singles("New", 0, 0x00);
  const Bytes newi = singles("Newi", 0, 0x20);
  const Bytes newM = multis('\x11', 0);
  const Bytes newE = singles("NewE", 1, 0x00);
  const Bytes oldAll = singles("Old", 0, 0x00) + singles("Oldi", 0, 0x20) + multis('\x22', 0) +
                       singles("OldE", 1, 0x00) + singles("Olde", 1, 0x20) + multis('\x22', 1);
  const Bytes oldI = singles("Old", 0, 0x00);
  const Bytes oldi = singles("Oldi", 0, 0x20);
  const Bytes oldM = multis('\x22', 0);
  const Bytes oldCard = singles("OldE", 1, 0x00) + singles("Olde", 1, 0x20) + multis('\x22', 1);
  Bytes damaged = newi;
  // The block keeps its length and its place, so only the checksum can tell that it is bad.
  damaged[sysex::kHeaderLength + 3] ^= 0x01;  // its first record's checksum no longer matches
  const struct {
    const char* what;
    // `replaced` is the backup about to be overwritten and `previous` the .previous file beside
    // it, empty when there is none. `kept` is what the new .previous file should hold, `banks` the
    // number of blocks in it, and `otherBytes` the length of what `replaced` holds outside whole
    // blocks.
    Bytes replaced;
    std::optional<Bytes> previous;
    Bytes kept;
    std::size_t banks;
    std::size_t otherBytes;
  } cases[] = {
      {"nothing older beside it", newI + newi + newM, std::nullopt, newI + newi + newM, 3, 0},
      {"the card from the older one", newI + newi + newM, oldAll, newI + newi + newM + oldCard, 6, 0},
      {"a damaged block gives way to the older whole one", newI + damaged + newM, oldAll, newI + oldi + newM + oldCard,
       6, damaged.size()},
      {"in the order of the banks", newE, oldI, oldI + newE, 2, 0},
      {"no backup at all", Bytes("notes"), oldI + oldi + oldM, oldI + oldi + oldM, 3, 5},
  };
  for (const auto& c : cases) {
    const tool::OlderBlocks older = tool::olderBlocks(c.replaced, c.previous);
    // For each bank the block of `replaced` wins over that of `previous`, and the result is put in
    // bank order whichever file a block came from. With a card block in the one and an internal
    // block in the other, the internal one still comes first. A file of five letters gives no
    // block, so its 5 bytes are counted as other and the older blocks all stay.
    EXPECT_EQ(older.syx, c.kept) << c.what;
    EXPECT_EQ(older.banks.size(), c.banks) << c.what;
    EXPECT_EQ(older.otherBytes, c.otherBytes) << c.what;
  }
}

TEST_F(K1Commands, CompareFindsTheK1sSinglesInTheLibrary) {
  // The backup serves as the library to compare with. Its patches are in location order, so IA1
  // must be found as patch 1 and iD8 as patch 64.
  ASSERT_EQ(run({"backup", "--midi", "sim", "--channel", "1", "-o", path("bk")}).status, 0);
  const Outcome same = run({"compare", "--library", path("bk"), "--midi", "sim", "--channel", "1"});
  EXPECT_EQ(same.status, 0) << same.err;
  EXPECT_EQ(same.out.substr(0, same.out.find('\n')), "IA1  Grand 1     1");
  EXPECT_TRUE(has(same.out, "\niD8  Wire 1      64\n64 locations: 64 in the library, 0 not\n")) << same.out;

  // "Wire 1" is also the name of the sound at iD8, but the fixture's record differs from it. A
  // comparison by name would find one location where none is expected.
  library({"Other", "Wire 1"});  // a name alone is not the record
  const Outcome none = run({"compare", "--library", path("lib"), "--midi", "sim", "--channel", "1", "--card"});
  EXPECT_EQ(none.status, 0) << none.err;
  EXPECT_TRUE(has(none.out, "\neD8  Bowed 2     -\n128 locations: 0 in the library, 128 not\n")) << none.out;
  EXPECT_FALSE(fs::exists(path("lib/k1-backup.syx"))) << "compare writes nothing";
}

TEST_F(K1Commands, SendRefusesPatchesTheK1CouldNotTakeBeforeSendingAnything) {
  fs::create_directories(dir.path() / "lib");
  Bytes high = fixtureRecord("High");
  // Such a byte has its high bit set, which no byte inside a SysEx message may have.
  high[40] = static_cast<char>(0x90);  // a note-on status byte in the middle of the dump
  // The third record is named "Other" where the index says "Gone", so the third patch of the index
  // has no record of its name. The last record is cut to 50 bytes, as at the end of a truncated
  // file.
  dir.write("lib/k1Index.dat",
            fixtureRecord("Good") + high + fixtureRecord("Other") + fixtureRecord("Cut").substr(0, 50));
  // Together the two files give one patch that can be sent and three that cannot, each for a
  // different reason.
  dir.write("lib/k1Index.txt", fixtureIndexFile(fixturePatches({"Good", "High", "Gone", "Cut"})));
  const char* const highLine =
      "patch 2 'High      ' is record 2 of k1Index.dat, whose byte 40 is 0x90: no MIDI data byte, so the K1 would "
      "take it as a MIDI command and break the dump off there\n";
  const char* const goneLine =
      "patch 3 'Gone      ' is in no record of k1Index.dat (Vorquill shows \"Patch not in data file\")\n";
  const char* const cutLine = "patch 4 'Cut       ' is record 4 of k1Index.dat, which has only 50 of its 87 bytes\n";
  const struct {
    const char* range;
    std::vector<std::string> lines;
  } cases[] = {
      {"1-4", {highLine, goneLine, cutLine, "3 patches of the range cannot be sent; nothing was sent\n"}},
      // One is enough.
      {"1-2", {highLine, "1 patch of the range cannot be sent; nothing was sent\n"}},
  };
  for (const auto& c : cases) {
    const Outcome result = run({"send", c.range, "--to", "IA1", "--library", path("lib"), "--midi", "sim"});
    EXPECT_EQ(result.status, 1) << c.range;
    std::string said;
    for (const std::string& line : c.lines) said += "vorquill-library: " + line;
    // The whole output is compared, so each bad patch must be named in one run. Stopping at the
    // first would make the user mend them one at a time. Patch 1 is good and is not mentioned, but
    // it is not sent either.
    EXPECT_EQ(result.err, said) << c.range;
    EXPECT_EQ(result.seconds, 0.0) << c.range << ": the K1 was not even looked for";
  }

  // The library has four patches, so the end of the range is checked against it and not just
  // against the room in the K1.
  const Outcome beyond = run({"send", "1-5", "--to", "IA1", "--library", path("lib"), "--midi", "sim"});
  EXPECT_EQ(beyond.status, 1);
  EXPECT_TRUE(has(beyond.err, "there is no patch 5: the library has 4 patches; nothing was sent")) << beyond.err;
}

TEST_F(K1Commands, SendSaysWhatWasWrittenAndWhatWasNot) {
  std::vector<std::string> names;
  for (int i = 1; i <= 40; ++i) names.push_back("P" + std::to_string(i));
  library(names);
  // ID1 is the 25th location, so 40 patches fill locations 25 to 64, which end at iD8. The first
  // eight, ID1 to ID8, do not make a full bank and go as single dumps. The other 32 fill the bank
  // from iA1 to iD8 and go as one block.
  const std::vector<std::string> send = {"send", "1-40", "--to", "ID1", "--library", path("lib"), "--channel", "1"};
  // Works on a copy of the arguments, so each run gets one --midi and the runs differ in the
  // device alone.
  const auto with = [&](const char* device) {
    std::vector<std::string> arguments = send;
    arguments.insert(arguments.end(), {"--midi", device});
    return run(arguments);
  };
  const Outcome written = with("sim");
  EXPECT_EQ(written.status, 0) << written.err;
  // What the places held is kept before they are written over, and what was written is read back
  // afterwards. The output has a line for each of these, and the number it gives is the one that
  // undo takes.
  EXPECT_EQ(written.out,
            "vorquill-library: wrote patches 1-40 to ID1-iD8 on MIDI channel 1 (1 block dump and 8 one-program "
            "dumps); ID1 is selected\n"
            "vorquill-library: verified: ID1-iD8 (read back as written)\n"
            "vorquill-library: history entry 1 keeps what ID1-iD8 held; 'vorquill-library undo 1' puts it back\n");

  const Outcome protect = with("sim:protect");
  EXPECT_EQ(protect.status, 1);
  // The K1 refuses the first dump, so the send stops there. The range of patches not written
  // therefore begins with the very patch that was refused.
  EXPECT_TRUE(has(protect.err,
                  "K1 memory protect on: the K1 did not write patch 1 'P1        ' to ID1; turn INT PROTECT off "
                  "among the K1's SYSTEM settings to write its internal memory\n"
                  "vorquill-library: written: nothing\n"
                  "vorquill-library: not written: patches 1-40 to ID1-iD8\n"))
      << protect.err;

  // Nothing is written where no K1 answers.
  const Outcome silent = with("sim:silent");
  EXPECT_EQ(silent.status, 1);
  EXPECT_EQ(silent.err,
            "vorquill-library: no K1 answered on channel 1, nor on any other channel; check that the K1's MIDI OUT "
            "is connected to the interface's MIDI IN, and that the K1 has MIDI exclusive receive on (RCV EXCL, "
            "among its MIDI settings); nothing was written\n");
  EXPECT_LT(silent.seconds, 1.0) << "channel 1, then all 16 at once";
}

TEST_F(K1Commands, RestoreSkipsWhatIsNoDumpAndRefusesDamagedOnes) {
  // The dump is stamped with channel 5 while the K1 listens on channel 1. It is written and
  // verified all the same, so the channel in the file does not decide where it goes.
  const Bytes single = oneSingleDump(k1Record("Back"), 3, 5);  // made on channel 5
  // Four stray bytes, then a whole message that is no dump, then the dump. The offsets in the
  // notes follow from this: the stray bytes begin at 0 and the message at 4.
  dir.write("mixed.syx", Bytes("junk") + sysex::machineIdAnswer(1) + single);
  const Outcome restored = run({"restore", path("mixed.syx"), "--midi", "sim", "--channel", "1"});
  EXPECT_EQ(restored.status, 0) << restored.err;
  EXPECT_TRUE(has(restored.err, path("mixed.syx") + ": note: skipped the message at offset 4 (F0 40 00 61 ...): a K1 "
                                                    "machine ID answer, which restore does not send\n"))
      << restored.err;
  EXPECT_TRUE(has(restored.err, path("mixed.syx") + ": note: skipped 4 bytes outside whole messages (stray bytes, "
                                                    "realtime bytes, unfinished messages), the first at offset 0\n"))
      << restored.err;
  EXPECT_EQ(restored.out,
            "vorquill-library: restored 1 dump on MIDI channel 1: single IA4\nvorquill-library: IA4 is selected\n"
            "vorquill-library: verified: IA4 (read back as written)\n"
            "vorquill-library: history entry 1 keeps what IA4 held; 'vorquill-library undo 1' puts it back\n");

  Bytes damaged = single;
  // Byte 95 is the checksum: 8 header bytes and 87 of the record come before it, and the end byte
  // follows at 96. The record itself stays as it was.
  damaged[95] ^= 0x01;
  dir.write("damaged.syx", single + damaged);
  // The first file is good and the second has one good dump, yet neither is sent. The files are
  // all checked before the first write, so a restore does not stop halfway over damage that could
  // be seen at the start.
  const Outcome refused = run({"restore", path("mixed.syx"), path("damaged.syx"), "--midi", "sim"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_TRUE(has(refused.err, path("damaged.syx") + ": problem: the one-program single dump at offset 97 is "
                                                     "damaged: the checksum of record 1 does not match"))
      << refused.err;
  EXPECT_TRUE(has(refused.err, "1 problem in the files; nothing was sent")) << refused.err;
  EXPECT_EQ(refused.seconds, 0.0);

  // The start byte of the second dump ends the first one, so the 40 bytes are reported as a short
  // dump and not as stray bytes. They are a problem and not a note, because they show that a sound
  // was lost.
  dir.write("cut.syx", single.substr(0, 40) + single);
  const Outcome cut = run({"restore", path("cut.syx"), "--midi", "sim"});
  EXPECT_TRUE(has(cut.err, path("cut.syx") + ": problem: the one-program single dump at offset 0 has 40 bytes instead "
                                             "of 97\n"))
      << cut.err;

  // A request is a valid message that holds no sound. Files with nothing to write are an error,
  // not a restore of nothing that succeeds.
  dir.write("none.syx", sysex::machineIdRequest(1));
  EXPECT_TRUE(has(run({"restore", path("none.syx"), "--midi", "sim"}).err, "the files hold no K1 dump"));
}

// The simulated K1, as a real one, writes no dump stamped memory 02: only
// the card's own 01 gets "write complete".
TEST_F(K1Commands, RestoreSendsTheCardsDumpsStampedMemory02AsTheCards) {
  dir.write("card.syx", singleBlockDump(blockRecords("C"), 2, 0x00));
  const Outcome restored = run({"restore", path("card.syx"), "--midi", "sim", "--channel", "1"});
  EXPECT_EQ(restored.status, 0) << restored.err;
  EXPECT_TRUE(has(restored.err, path("card.syx") + ": note: the single block dump at offset 0 is stamped memory 02, "
                                                   "which some editors write for the card: read as the card's\n"))
      << restored.err;
  // Reading back EA1 to ED8 shows that the dump reached the card's own memory, and the history
  // entry covers the same places.
  EXPECT_EQ(restored.out,
            "vorquill-library: restored 1 dump on MIDI channel 1: singles EA1-ED8\nvorquill-library: EA1 is "
            "selected\nvorquill-library: verified: EA1-ED8 (read back as written)\n"
            "vorquill-library: history entry 1 keeps what EA1-ED8 held; 'vorquill-library undo 1' puts it back\n");
  // The writes alone: what is there on the card cannot be read either.
  const Outcome noCard = run({"restore", path("card.syx"), "--midi", "sim:nocard", "--channel", "1", "--no-history"});
  EXPECT_EQ(noCard.status, 1);
  EXPECT_TRUE(has(noCard.err, "No card in K1: the K1 did not write the singles EA1-ED8 of ")) << noCard.err;
}

// A file of anything at all gives a few lines and a count, and its
// problems are all counted.
TEST_F(K1Commands, RestoreOfAHostileFileSaysAFewLinesAndCountsTheRest) {
  // 16 MiB, enough that a line for each fault would swamp the output.
  constexpr std::size_t kSize = 16u << 20;
  const Bytes single = oneSingleDump(k1Record("Bad"), 0);
  Bytes wrongChecksum = single;
  wrongChecksum[95] ^= 0x01;
  // The first 8 bytes of a block dump without an end. Repeated, each start byte cuts off the
  // message before it, so every copy is a dump of 8 bytes that never got its records.
  const Bytes blockStart = single.substr(0, 3) + byteString({0x21, 0x00, 0x03, 0x00, 0x00});  // never ends
  // Adds whole copies until the size is reached, so the last may run past it and the number of
  // copies is rounded up. For 8 bytes that is 2097152. For 97 bytes it is 172961, one byte more
  // than 16 MiB, as 172961 * 97 = 16777217. The sums in the table, with 7 or 96 added before
  // dividing, do this rounding.
  const auto repeated = [](const Bytes& piece) {
    Bytes bytes;
    bytes.reserve(kSize + piece.size());
    while (bytes.size() < kSize) bytes += piece;
    return bytes;
  };
  const struct {
    const char* what;
    Bytes contents;
    // A count above zero is exact: the lines shown are few, but the total must still include the
    // problems that were not shown.
    int problems;         // 0: the file holds no dump at all
    const char* counted;  // how the line that counts the rest begins
  } cases[] = {
      // Unfinished messages, every byte: one line says so.
      {"0xF0 bytes", Bytes(kSize, static_cast<char>(0xF0)), 0, "note: holds no SysEx message: all its"},
      {"stray bytes between empty messages", repeated(byteString({0x01, 0xF0, 0xF7})), 0, "like the above not shown"},
      {"block dumps that never end", repeated(blockStart), static_cast<int>((kSize + 7) / 8),
       "like the above not shown"},
      {"dumps with a wrong checksum", repeated(wrongChecksum), static_cast<int>((kSize + 96) / 97),
       "like the above not shown"},
  };
  for (const auto& c : cases) {
    dir.write("hostile.syx", c.contents);
    const Outcome refused = run({"restore", path("hostile.syx"), "--midi", "sim", "--channel", "1"});
    EXPECT_EQ(refused.status, 1) << c.what;
    // A limit in bytes as well as in lines, since a single line that quoted the file could be as
    // long as the file.
    EXPECT_LT(refused.err.size(), 64u << 10) << c.what;
    // The lines kept, the note of the bytes skipped, the one that counts the
    // rest, and the last.
    EXPECT_LE(std::count(refused.err.begin(), refused.err.end(), '\n'), tool::NoticeList::kKept + 3)
        << c.what << ": " << refused.err;
    EXPECT_TRUE(has(refused.err, c.counted)) << c.what << ": " << refused.err;
    // Files without a dump end with another sentence than files with damaged ones: there is
    // nothing to count, but also nothing to send.
    const std::string end = c.problems == 0 ? "the files hold no K1 dump; nothing was sent"
                                            : std::to_string(c.problems) + " problems in the files; nothing was sent";
    EXPECT_TRUE(has(refused.err, end)) << c.what << ": " << refused.err;
    EXPECT_EQ(refused.seconds, 0.0) << c.what;
  }
}

TEST_F(K1Commands, RestoreSaysWhatWasWrittenAndWhatWasNotAsSendDoes) {
  // An internal single, then one for the card, which a K1 without one refuses.
  dir.write("two.syx", oneSingleDump(k1Record("In"), 2) + oneSingleDump(k1Record("Out"), 64));
  // The history has to read both places before the first write. EA1 cannot be read without a card,
  // so IA3 is not written either, although the K1 would have taken it.
  const Outcome unread = run({"restore", path("two.syx"), "--midi", "sim:nocard", "--channel", "1"});
  EXPECT_EQ(unread.status, 1);
  EXPECT_TRUE(has(unread.err,
                  "could not read what EA1 holds, to keep it before writing over it: No card in K1; "
                  "check that a card is in the K1's card slot; nothing was written"))
      << unread.err;

  // Without the history there is no reading first, so the dumps go out in file order. IA3 is
  // written and EA1 refused. The message gives offset 97, as the first dump is 97 bytes long, and
  // says which of the two the K1 now holds.
  const Outcome refused = run({"restore", path("two.syx"), "--midi", "sim:nocard", "--channel", "1", "--no-history"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_TRUE(has(refused.err, "No card in K1: the K1 did not write the single EA1 of " + path("two.syx") +
                                   " (offset 97); check that a card is in the K1's card slot\n"
                                   "vorquill-library: written: single IA3\n"
                                   "vorquill-library: not written: single EA1\n"
                                   "vorquill-library: IA3 is selected\n"))
      << refused.err;

  const Outcome silent = run({"restore", path("two.syx"), "--midi", "sim:silent", "--channel", "1", "--no-history"});
  EXPECT_EQ(silent.status, 1);
  EXPECT_TRUE(has(silent.err, "no K1 answered on channel 1, nor on any other channel; check that")) << silent.err;
  // Unlike the run before, no dump was taken here, so there are no lists of what was written and
  // what was not.
  EXPECT_TRUE(has(silent.err, "; nothing was written\n")) << silent.err;
}

TEST_F(K1Commands, ProgressIsALineRedrawnOnATerminalAndPlainLinesOtherwise) {
  const Outcome plain = run({"backup", "--midi", "sim", "--channel", "1", "-o", path("a")});
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_TRUE(has(plain.err, "vorquill-library: backup: ")) << plain.err;
  EXPECT_TRUE(has(plain.err, " records, ")) << plain.err;
  // A log or a pipe keeps each carriage return as a stray character, so plain output must have
  // none.
  EXPECT_FALSE(has(plain.err, "\r"));

  const Outcome terminal = run({"backup", "--midi", "sim", "--channel", "1", "-o", path("b")}, true);
  ASSERT_EQ(terminal.status, 0) << terminal.err;
  const std::size_t firstDraw = terminal.err.find("\rvorquill-library: backup: ");
  ASSERT_NE(firstDraw, std::string::npos) << terminal.err;
  // More than five, because one draw and the final wipe already make a few. It takes repeated
  // updates to get past that.
  EXPECT_GT(std::count(terminal.err.begin(), terminal.err.end(), '\r'), 5) << "redrawn in place";
  EXPECT_EQ(terminal.err.find('\n'), std::string::npos) << "one line";
  // The output ends with a carriage return, the blanks that cover the line, and another carriage
  // return. Searching from the last character but one skips the final one and finds the one before
  // the blanks. If these stand at 69 and 99 of 100 characters, there are 100 - 69 - 2 = 29 blanks
  // between them.
  const std::size_t wiped = terminal.err.rfind("\r", terminal.err.size() - 2);
  EXPECT_EQ(terminal.err.substr(wiped), "\r" + std::string(terminal.err.size() - wiped - 2, ' ') + "\r")
      << "the line is wiped at the end";
  // Searching backwards from position 0 can match at the start alone, so this checks how the
  // output begins: the result must not be mixed with the progress line.
  EXPECT_EQ(terminal.out.rfind("vorquill-library: backed up 64", 0), 0u) << terminal.out;

  // The backup made above is itself a library, so its first patch can be sent. One dump of 97
  // bytes is on the wire for about 0.03 seconds, which leaves no time for a progress line to be of
  // use.
  const Outcome quick = run({"send", "1", "--to", "IA1", "--library", path("a"), "--midi", "sim", "--channel", "1"});
  ASSERT_EQ(quick.status, 0) << quick.err;
  EXPECT_FALSE(has(quick.err, "send: ")) << "nothing for what takes under a second: " << quick.err;
}

}  // namespace
}  // namespace vorquill
