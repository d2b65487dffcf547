/*
 * Runs the library tool with whole command lines and compares its exit status, standard output and
 * standard error with what a user should see. Most file tests follow one path: made-up dumps are
 * written to a temporary folder, build or sample turns them into a library of k1Index.dat and
 * k1Index.txt, and list, check, export and others read that library back. Steps within a test
 * build on the files of earlier ones, so their order counts, while separate tests share no files.
 * Status 2 is mainly for command lines the tool cannot take, 1 for trouble with files, records or
 * devices.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/escaped_text.h"
#include "host/library_files.h"
#include "host/midi_link.h"
#include "k1/sysex.h"
#include "k1/transfer.h"
#include "librarian/commands/command_table.h"
#include "librarian/commands/run_tool.h"
#include "librarian/content/patch_export.h"
#include "librarian/content/program_library.h"
#include "support/folder_names.h"
#include "support/k1_dumps.h"
#include "support/temp_dir.h"
#include "support/tool_run.h"

namespace vorquill {
namespace {

using namespace vorquill::testing;
namespace fs = std::filesystem;

using Outcome = ToolOutcome;
const auto run = runLibraryTool;

TEST(Commands, HelpForTheToolAndForEachCommand) {
  const Outcome overview = run({"--help"});
  EXPECT_EQ(overview.status, 0);
  // rfind with position 0 can match only at the front, so this asks whether the text starts with
  // these words.
  EXPECT_EQ(overview.out.rfind("Usage: vorquill-library COMMAND", 0), 0u) << overview.out;
  EXPECT_EQ(overview.err, "");
  // With an empty table the loop below would pass without having checked anything.
  ASSERT_FALSE(tool::commandTable().empty());
  for (const tool::Command& each : tool::commandTable()) {
    const std::string command = each.name;
    const Outcome help = run({command, "--help"});
    EXPECT_EQ(help.status, 0) << command;
    // The space after the name keeps a longer name that begins alike from matching.
    EXPECT_EQ(help.out.rfind("Usage: vorquill-library " + command + " ", 0), 0u) << help.out;
    EXPECT_NE(overview.out.find("  " + command + " "), std::string::npos) << command << " is in the overview";
    EXPECT_EQ(run({"help", command}).out, help.out) << command;
  }
}

// The characters of each line longer than 79, which a console of 80
// columns would wrap (or leave the cursor past): "" when there are none.
std::string linesTooLong(const std::string& text) {
  std::string found;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    // Characters are counted, not bytes: in UTF-8 the bytes after a character's first have the
    // form 10xxxxxx. Of 0xC3 0xA9, one accented letter, only 0xC3 is counted.
    const auto characters = std::count_if(line.begin(), line.end(), [](char c) { return (c & 0xC0) != 0x80; });
    if (characters > 79) found += std::to_string(characters) + ": " + line + "\n";
  }
  return found;
}

// Every help text, whatever commands and options the table holds, fits an
// 80-column console.
TEST(Commands, EveryHelpLineFitsIn80Columns) {
  // Comparing with "" instead of asking for empty() makes a failure print the long lines with
  // their lengths.
  EXPECT_EQ(linesTooLong(run({"--help"}).out), "") << "the overview";
  for (const auto& command : tool::commandTable()) {
    const Outcome help = run({command.name, "--help"});
    EXPECT_EQ(help.status, 0) << command.name;
    EXPECT_EQ(linesTooLong(help.out), "") << command.name;
  }
}

TEST(Commands, ListMidiListsTheDevicesAsVorquillDoes) {
  const Outcome listed = run({"--list-midi"});
  EXPECT_EQ(listed.status, 0) << listed.err;
  // The expected text is made anew here, so both sides describe the machine the test runs on. A
  // device plugged in or out between the two calls would make them differ.
  EXPECT_EQ(listed.out, escapedLines(midiDeviceListing()));
  // A machine may have no MIDI devices at all, so either heading will do.
  EXPECT_TRUE(listed.out.rfind("MIDI devices found:\n", 0) == 0 || listed.out.rfind("No MIDI devices found (", 0) == 0)
      << listed.out;
  const Outcome extra = run({"--list-midi", "sim"});
  EXPECT_EQ(extra.status, 2);
  EXPECT_NE(extra.err.find("--list-midi takes no arguments"), std::string::npos) << extra.err;
}

// Each command line has one mistake, so that the message can only be about that one. Nothing may
// go to standard output, where a script would take it for a result.
TEST(Commands, UsageErrorsExitWith2AndPointToTheHelp) {
  const struct {
    std::vector<std::string> arguments;
    const char* says;
    const char* hint;
  } cases[] = {
      {{}, "a command is needed", "Try 'vorquill-library --help'."},
      {{"frobnicate"}, "unknown command 'frobnicate'", "Try 'vorquill-library --help'."},
      {{"build"}, "build: name at least one SysEx file", "Try 'vorquill-library build --help'."},
      {{"build", "--section-by", "track", "a.syx"},
       "--section-by takes 'file', 'bank' or 'none', not 'track'",
       "build --help"},
      {{"list", "--format", "xml"}, "list: --format takes 'text', 'csv' or 'json', not 'xml'", "list --help"},
      {{"build", "a.syx", "-o"}, "build: -o needs a value", "build --help"},
      {{"build", "--force=yes", "a.syx"}, "build: --force takes no value", "build --help"},
      {{"check", "a", "b"}, "check: name one library folder at most", "check --help"},
      {{"list", "--verbose"}, "list: unknown option '--verbose'", "list --help"},
      {{"export", "x", "--to", "IA1", "-o", "f.syx"},
       "the patch number is a whole number from 1 to 32767, not 'x'",
       "export --help"},
      {{"export", "0", "--to", "IA1", "-o", "f.syx"}, "not '0'", "export --help"},
      {{"export", "1", "-o", "f.syx"}, "export: --to CODE names the K1 location", "export --help"},
      {{"export", "1", "--to", "IZ1", "-o", "f.syx"}, "'IZ1' is no K1 location", "export --help"},
      {{"export", "1", "--to", "IA9", "-o", "f.syx"}, "'IA9' is no K1 location", "export --help"},
      // The location field would read a number from more text; a command line takes the code alone.
      {{"export", "1", "--to=IA1.6", "-o", "f.syx"}, "'IA1.6' is no K1 location", "export --help"},
      {{"export", "1", "--to", "IA1", "--channel", "17", "-o", "f.syx"},
       "goes from 1 to 16, not '17'",
       "export --help"},
      {{"export", "1", "--to", "IA1"}, "export: -o FILE.syx names the file to write", "export --help"},
      {{"sample", "--count", "0"}, "--count takes a whole number from 1 to 32767, not '0'", "sample --help"},
  };
  for (const auto& c : cases) {
    const Outcome result = run(c.arguments);
    // The first case has no arguments, so arguments[0] may be read only after asking for empty().
    const std::string what = c.arguments.empty() ? "(nothing)" : c.arguments[0] + " ... " + c.says;
    EXPECT_EQ(result.status, 2) << what;
    EXPECT_NE(result.err.find(c.says), std::string::npos) << what << ": " << result.err;
    EXPECT_NE(result.err.find(c.hint), std::string::npos) << what << ": " << result.err;
    EXPECT_EQ(result.out, "") << what;
  }
}

TEST(Commands, TheToolsFlagsAndEachCommandsOptionsTakeAbbreviationsAsGetoptDoes) {
  EXPECT_EQ(run({"--vers"}).out, run({"--version"}).out);
  EXPECT_EQ(run({"--he"}).out, run({"--help"}).out);
  // An abbreviated help flag before a command still gives that command's help, not the overview.
  EXPECT_EQ(run({"--h", "list"}).out, run({"list", "--help"}).out);
  EXPECT_EQ(run({"list", "--he"}).out, run({"list", "--help"}).out);
  // An abbreviation that fits several options is refused with all of them named; for --c=1 the
  // value is taken off before the name is looked up. The messages repeat the option as it was
  // typed, --vers and not --version.
  const struct {
    std::vector<std::string> arguments;
    const char* err;
  } refused[] = {
      {{"compare", "--c"},
       "vorquill-library: compare: option '--c' is ambiguous; possibilities: '--card' '--channel'\n"
       "Try 'vorquill-library compare --help'.\n"},
      {{"backup", "-o", "x", "--c=1"},
       "vorquill-library: backup: option '--c' is ambiguous; possibilities: '--card' '--channel'\n"
       "Try 'vorquill-library backup --help'.\n"},
      {{"--verbose"}, "vorquill-library: unknown option '--verbose'\nTry 'vorquill-library --help'.\n"},
      {{"--vers=2"}, "vorquill-library: --vers takes no value\nTry 'vorquill-library --help'.\n"},
      {{"-x"}, "vorquill-library: unknown option '-x'\nTry 'vorquill-library --help'.\n"},
  };
  for (const auto& c : refused) {
    const Outcome result = run(c.arguments);
    EXPECT_EQ(result.status, 2) << c.arguments.back();
    // The whole error text is compared, so a second message would fail the case too.
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.out, "") << c.arguments.back();
  }
}

// Each test gets a new fixture object and with it a folder of its own, so fixed names such as lib
// do not clash between tests.
class CommandFiles : public ::testing::Test {
 protected:
  // As the tool is given it and names it: with the system's separator.
  std::string path(const std::string& name) const { return dir.shownFile(name); }

  TempDir dir;
};

// A dump file as the only argument (a file dropped on the program) is
// shown; anything else alone is still a command that is not there.
TEST_F(CommandFiles, ADumpFileAloneIsShown) {
  dir.write("a.syx", oneSingleDump(k1Record("Dropped"), 0));
  dir.write("b.MID", "");
  // What show prints for the same file is the measure for the file given alone.
  const Outcome shown = run({"show", path("a.syx")});
  ASSERT_EQ(shown.status, 0) << shown.err;
  // The end of the name decides, not what is on the disk: gone.syx does not exist and still goes
  // to show, and .MID counts in capitals. The .syx inside a.syx.d/list is not at the end, so that
  // argument is taken for a command.
  const struct {
    std::string argument;
    int status;
    const char* says;  // on stderr; "" for what show prints
  } cases[] = {
      {path("a.syx"), 0, ""},
      {path("b.MID"), 1, "b.MID"},  // show's own word on a file with no dump
      {path("gone.syx"), 1, "gone.syx"},
      {path("a.txt"), 2, "unknown command"},
      {path("a.syx") + ".d/list", 2, "unknown command"},
  };
  for (const auto& c : cases) {
    const Outcome result = run({c.argument});
    EXPECT_EQ(result.status, c.status) << c.argument << ": " << result.err;
    if (c.status == 0) {
      EXPECT_EQ(result.out, shown.out) << c.argument;
    } else {
      EXPECT_NE(result.err.find(c.says), std::string::npos) << c.argument << ": " << result.err;
    }
  }
  EXPECT_EQ(run({path("a.syx"), path("a.syx")}).status, 2) << "two files are no command";
}

TEST_F(CommandFiles, BuildNeverReplacesALibraryWithoutForce) {
  // Two singles here and the 32 of the block in the next file make the 34 patches expected below.
  dir.write("a.syx", oneSingleDump(k1Record("First"), 0) + oneSingleDump(k1Record("Second"), 1));
  dir.write("b.syx", singleBlockDump(blockRecords("B"), 0, 0x20));
  const Outcome first = run({"build", "-o", path("lib"), path("a.syx"), path("b.syx")});
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.out, "vorquill-library: wrote 34 patches into " + path("lib") + "\n");
  EXPECT_EQ(first.err, "");
  const Bytes data = dir.read("lib/k1Index.dat");
  const Bytes index = dir.read("lib/k1Index.txt");
  // A record takes 87 bytes and the file holds nothing else, so 34 patches are 2958 bytes.
  EXPECT_EQ(data.size(), 34u * 87);

  const Outcome again = run({"build", "-o", path("lib"), path("b.syx")});
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.err.find(dir.shownFile("lib/k1Index.dat") + " already exists; nothing was written (--force replaces"),
            std::string::npos)
      << again.err;
  // Both files must be the same byte for byte: a refused build may not touch one of the pair and
  // leave the other.
  EXPECT_EQ(dir.read("lib/k1Index.dat"), data);
  EXPECT_EQ(dir.read("lib/k1Index.txt"), index);

  const Outcome forced = run({"build", "--force", "-o", path("lib"), path("b.syx")});
  ASSERT_EQ(forced.status, 0) << forced.err;
  // The forced library holds the block alone, which is the first library without its first two
  // records, 174 bytes.
  EXPECT_EQ(dir.read("lib/k1Index.dat"), data.substr(2 * 87));
  // The exact list of files also shows that replacing the library left nothing beside it.
  EXPECT_EQ(filesIn(dir.path() / "lib"), (std::vector<std::string>{"k1Index.dat", "k1Index.txt"}))
      << "no temporary files are left";
}

TEST_F(CommandFiles, OptionsTakeEveryUsualForm) {
  dir.write("-odd.syx", oneSingleDump(k1Record("Odd"), 0));
  // The output folder is given as a separate word, joined to its letter, by an abbreviated long
  // name, and after an equals sign. The last form is kept apart because it is to end with an
  // error.
  const std::vector<std::vector<std::string>> forms = {
      {"build", "-o", path("a"), "--", path("-odd.syx")},       {"build", "-o" + path("b"), "--", path("-odd.syx")},
      {"build", "--out", path("c"), "--", path("-odd.syx")},    {"build", "--out=" + path("d"), "--", path("-odd.syx")},
      {"build", "-o", path("e"), "--", path("-odd.syx"), "-o"},  // after "--", -o is a file name
  };
  // The loop stops before the last form. The folder follows from the index: form 0 writes into a,
  // form 3 into d.
  for (std::size_t i = 0; i + 1 < forms.size(); ++i) {
    const Outcome result = run(forms[i]);
    EXPECT_EQ(result.status, 0) << forms[i][1] << ": " << result.err;
    EXPECT_EQ(dir.read(std::string(1, static_cast<char>('a' + i)) + "/k1Index.dat"), k1Record("Odd")) << forms[i][1];
  }
  const Outcome late = run(forms.back());
  // The -o after the dashes is an input that does not exist, so the status is 1, but the dump that
  // could be read is still written to e.
  EXPECT_EQ(late.status, 1);
  EXPECT_NE(late.err.find("-o: problem: cannot open it"), std::string::npos) << late.err;
  EXPECT_EQ(dir.read("e/k1Index.dat"), k1Record("Odd"));
}

TEST_F(CommandFiles, BuildReportsBadInputsAndWritesTheRest) {
  const Bytes bad = k1Record("Bad");
  Bytes badDump = oneSingleDump(bad, 3);
  const int correct = dumpChecksum(bad);
  // A dump has 8 bytes before the record's 87, so byte 95 is the checksum. Flipping its lowest bit
  // gives a value that is surely wrong.
  badDump[95] = static_cast<char>(correct ^ 1);
  // The second argument is the location, counted from 0: 2 is IA3, and the 3 of the bad dump is
  // IA4 in the message below.
  dir.write("good.syx", oneSingleDump(k1Record("Good"), 2));
  dir.write("bad.syx", badDump);
  dir.write("empty.syx", "");
  const Outcome result =
      run({"build", "-o", path("lib"), path("good.syx"), path("bad.syx"), path("gone.syx"), path("empty.syx")});
  EXPECT_EQ(result.status, 1);
  // The message is 58 characters long with its two numbers, so 64 bytes hold it with its end.
  char checksums[64];
  std::snprintf(checksums, sizeof checksums, "the checksum byte is 0x%02X but the record's bytes give 0x%02X",
                correct ^ 1, correct);
  // One good input and three bad ones, each bad in its own way. The bad ones are named in the
  // order of the command line and none stops the files after it.
  EXPECT_EQ(result.err,
            path("bad.syx") + ": problem: one-program single dump at offset 0 (IA4) 'Bad       ': " + checksums +
                "; left out\n" + path("gone.syx") + ": problem: cannot open it: No such file or directory\n" +
                path("empty.syx") + ": problem: the file is empty\n")
      << "in input order";
  // The good patch is written although the status is 1, and the count covers the three inputs
  // reported above.
  EXPECT_EQ(result.out, "vorquill-library: wrote 1 patch into " + path("lib") + "; 3 problems above\n");
  EXPECT_EQ(dir.read("lib/k1Index.dat"), k1Record("Good"));

  dir.write("multi.syx", byteString({0xF0, 0x40, 0x00, 0x20, 0x00, 0x03, 0x00, 0x40}) + Bytes(76, 0x10) + "\xF7");
  // Neither file holds a single. The skipped multi is only a note, but with nothing to write the
  // run fails as a whole.
  const Outcome none = run({"build", "-o", path("none"), path("multi.syx"), path("empty.syx")});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, path("multi.syx") +
                          ": note: skipped the one-program multi dump at offset 0: Vorquill sends singles only\n" +
                          path("empty.syx") +
                          ": problem: the file is empty\n"
                          "vorquill-library: no K1 single was found in the input; nothing was written\n")
      << "the reasons come first";
  // A build that found nothing must leave no empty library behind.
  EXPECT_FALSE(fs::exists(dir.path() / "none" / "k1Index.dat"));
}

TEST_F(CommandFiles, BuildOptionsForChecksumsDuplicatesAndSections) {
  Bytes wrong = oneSingleDump(k1Record("Wrong"), 1);
  // Byte 95 is the checksum after 8 leading bytes and the record's 87.
  wrong[95] = static_cast<char>(wrong[95] ^ 1);
  const Bytes twice = oneSingleDump(k1Record("Twice"), 0);
  // Each dump is 97 bytes long, so the three start at offsets 0, 97 and 194, which the messages
  // below give.
  dir.write("dumps.syx", twice + wrong + twice);
  const Outcome strict = run({"build", "-o", path("strict"), path("dumps.syx")});
  EXPECT_EQ(strict.status, 1) << "a record left out as bad";
  // Without options duplicates are kept and only the record with the wrong checksum is left out.
  EXPECT_EQ(dir.read("strict/k1Index.dat"), k1Record("Twice") + k1Record("Twice"));

  const Outcome lenient = run({"build", "-o", path("My Library"), "--accept-bad-checksums", "--skip-duplicates",
                               "--section-by", "none", path("dumps.syx")});
  // Both departures were asked for on the command line, so they are reported but do not make the
  // run fail.
  EXPECT_EQ(lenient.status, 0) << "taken or skipped by rule: " << lenient.err;
  // The wrong record is taken in its place, and the third dump is skipped because it equals patch
  // 1.
  EXPECT_EQ(dir.read("My Library/k1Index.dat"), k1Record("Twice") + k1Record("Wrong"));
  EXPECT_NE(lenient.err.find(": warning: one-program single dump at offset 97 (IA2) 'Wrong     ': the checksum"),
            std::string::npos)
      << lenient.err;
  EXPECT_NE(lenient.err.find(": note: one-program single dump at offset 194 (IA1) 'Twice     ': same as patch 1"),
            std::string::npos)
      << lenient.err;
  const Outcome listed = run({"list", path("My Library")});
  // With no sections by file, the folder's name serves, cut to the six characters a section has:
  // "My Library" becomes "My Lib".
  EXPECT_NE(listed.out.find("    2 My Lib Wrong     "), std::string::npos) << listed.out;

  // The slash at the end must not make the section empty; the folder's name is still lib.
  const Outcome here = run({"build", "--section-by=none", "-o", path("lib") + "/", path("dumps.syx")});
  // The heading line takes 45 characters with its newline. The 12 after it are the number in five,
  // a space and the section in six.
  EXPECT_EQ(run({"list", path("lib")}).out.substr(45, 12), "    1 lib   ") << "a folder's own name";
  // The record with the wrong checksum was left out again, which gives status 1 although the
  // library was written.
  EXPECT_EQ(here.status, 1);
}

// build says how it named the sections of files whose names begin alike,
// after what each file held and before what it wrote; --quiet leaves that
// out with the other notes.
TEST_F(CommandFiles, BuildSaysHowItNamedTheSectionsOfFilesWhoseNamesBeginAlike) {
  // The locations, 0 to 3, do not follow the order of the files, so the index below shows which of
  // the two orders the patches.
  dir.write("strings-1.syx", oneSingleDump(k1Record("Violins"), 0));
  dir.write("strings-12.syx", oneSingleDump(k1Record("Cellos"), 1) + oneSingleDump(k1Record("Basses"), 2));
  dir.write("organ.syx", oneSingleDump(k1Record("Drawbars"), 3));
  const Outcome built =
      run({"build", "-o", path("lib"), path("strings-1.syx"), path("organ.syx"), path("strings-12.syx")});
  EXPECT_EQ(built.status, 0) << built.err;
  // Both names would be cut to "string". The end of each name is kept instead and the front gives
  // way: five letters and 1, or four letters and 12, always six characters. organ.syx shares its
  // beginning with no other file and gets no note.
  EXPECT_EQ(built.err, path("strings-1.syx") + ": note: section 'strin1' (2 files' names begin 'string')\n" +
                           path("strings-12.syx") + ": note: section 'stri12' (2 files' names begin 'string')\n");
  EXPECT_EQ(built.out, "vorquill-library: wrote 4 patches into " + path("lib") + "\n");
  // Patches are numbered by file in the order given, so organ stands between the two strings
  // files. The location is the one in the dump: 3 shows as IA4.
  EXPECT_EQ(dir.read("lib/k1Index.txt"),
            "Vorquill library: 4 K1 singles from 3 files \r\n"
            "   No Sect.  Name       Loc From            \r\n"
            "----- ------ ---------- --- ----------------\r\n"
            "    1 strin1 Violins    IA1 strings-1.syx   \r\n"
            "    2 organ  Drawbars   IA4 organ.syx       \r\n"
            "    3 stri12 Cellos     IA2 strings-12.syx  \r\n"
            "    4 stri12 Basses     IA3 strings-12.syx  \r\n");
  // --force is needed because the folder holds the library just built. The two names still begin
  // alike, so there would be notes to leave out.
  const Outcome quiet =
      run({"build", "-q", "--force", "-o", path("lib"), path("strings-1.syx"), path("strings-12.syx")});
  EXPECT_EQ(quiet.status, 0) << quiet.err;
  EXPECT_EQ(quiet.err, "");
}

TEST_F(CommandFiles, ListsForSpreadsheetsAndPrograms) {
  // What k1Record's filler bytes hold that a K1 does not.
  const std::string kFillerOutOfRange =
      "\"pitch bend range: 49, outside 0-12\", \"byte 22: bits 0x30 set, which no parameter uses\"";
  // The quotation marks in the name are there for the escaping of both formats.
  Bytes quiet = k1Record("Say \"Hi\"");
  // The byte holds one less than the volume shown: 7 is listed as 8.
  quiet[10] = 7;
  quiet[11] = 0x06;  // Solo, four sources
  // The comma in the file name goes into the section, so that field needs quoting as well.
  // Location 64 is shown as EA1, and 0x3F, which is 63, as iD8.
  dir.write("a,b.syx", oneSingleDump(k1Record("Brass,Big"), 64) + oneSingleDump(quiet, 0x3F));
  ASSERT_EQ(run({"build", "-o", path("lib"), path("a,b.syx")}).status, 0);
  const Outcome csv = run({"list", "--format", "csv", path("lib")});
  EXPECT_EQ(csv.status, 0) << csv.err;
  // Fields with a comma or a quotation mark are put in quotation marks, and a mark inside is
  // doubled; plain fields stay bare.
  EXPECT_EQ(csv.out,
            "No,Section,Name,Volume,Mode,Sources,Location\n"
            "1,\"a,b\",\"Brass,Big\",50,Poly2,2,EA1\n"
            "2,\"a,b\",\"Say \"\"Hi\"\"\",8,Solo,4,iD8\n");
  // An index line that names no location leaves the last field empty.
  ASSERT_EQ(run({"sample", "-o", path("plain"), "--count", "1"}).status, 0);
  EXPECT_EQ(run({"list", "--format", "csv", path("plain")}).out,
            "No,Section,Name,Volume,Mode,Sources,Location\n"
            "1,Piano,Grand 1,83,Poly2,2,\n");
  // JSON escapes the marks with a backslash instead, and it alone adds the list of values out of
  // range.
  const Outcome json = run({"list", "--format=json", path("lib")});
  EXPECT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(
      json.out,
      "[\n"
      "  {\"number\": 1, \"section\": \"a,b\", \"name\": \"Brass,Big\", \"volume\": 50, \"mode\": \"Poly2\", "
      "\"sources\": 2, \"location\": \"EA1\", \"out_of_range\": [" +
          kFillerOutOfRange +
          "]},\n"
          "  {\"number\": 2, \"section\": \"a,b\", \"name\": \"Say \\\"Hi\\\"\", \"volume\": 8, \"mode\": \"Solo\", "
          "\"sources\": 4, \"location\": \"iD8\", \"out_of_range\": [" +
          kFillerOutOfRange +
          "]}\n"
          "]\n");
}

TEST_F(CommandFiles, CheckAndListSayWhetherTheLibraryIsSound) {
  // The sample library is the sound case; the same folder is spoiled further down.
  ASSERT_EQ(run({"sample", "-o", path("lib"), "--count", "5"}).status, 0);
  const Outcome sound = run({"check", path("lib")});
  EXPECT_EQ(sound.status, 0) << sound.err;
  EXPECT_EQ(sound.out, path("lib") + ": 5 patches, no problems found\n");
  const Outcome listed = run({"list", path("lib")});
  EXPECT_EQ(listed.status, 0) << listed.err;
  // Six lines are the heading and one for each of the five patches.
  EXPECT_EQ(std::count(listed.out.begin(), listed.out.end(), '\n'), 6) << listed.out;

  // 20 bytes are less than a record of 87, so they form a torn end. The stream is a temporary that
  // closes at the end of the statement, so the bytes are in the file before check reads it.
  std::ofstream(path("lib/k1Index.dat"), std::ios::app) << std::string(20, 'z');
  const Outcome broken = run({"check", path("lib")});
  EXPECT_EQ(broken.status, 1);
  // The five whole records are no problem; only the torn end is counted.
  EXPECT_EQ(broken.err, path("lib") +
                            ": k1Index.dat: ends in 20 bytes that are no whole record (Vorquill does not "
                            "count them)\nvorquill-library: 1 problem found in " +
                            path("lib") + "\n");
  EXPECT_EQ(broken.out, "");
}

// What vorquill says after its screen, each command says of its folder: what
// is missing, where, and the three ways to make a library there (a folder of
// the temporary folder is too long for what each makes to fit beside it).
TEST_F(CommandFiles, EveryCommandSaysTheSameOfAFolderWithoutALibrary) {
  // The advice differs only in the folder it names, so each expected text is put together from
  // this one.
  const auto advice = [](const std::string& folder) {
    return "vorquill-library: no library in " + folder +
           "; make one there with one of:\n"
           "  vorquill-library build -o " +
           folder +
           " FILE ...\n"
           "      the singles of SysEx dumps and MIDI files\n"
           "  vorquill-library backup -o " +
           folder +
           "\n"
           "      the singles the K1 holds\n"
           "  vorquill-library sample -o " +
           folder +
           "\n"
           "      a sample library of plausible singles\n";
  };
  const std::string none = path("none");
  const std::string empty = path("empty");
  fs::create_directory(empty);
  // A library without its index: the data file is sound, and the index alone is reported as
  // missing.
  ASSERT_EQ(run({"sample", "-o", path("half"), "--count", "2"}).status, 0);
  fs::remove(path("half/k1Index.txt"));
  const std::string half = path("half");
  const std::string noFolder = "vorquill-library: " + none + ": no such folder\n" + advice(none);
  const std::string noData = "vorquill-library: " + empty + ": k1Index.dat -- missing file.\n" + advice(empty);
  // show and diff name the SPEC that could not be read.
  const std::string spec = "vorquill-library: 1: ";
  // In diff an unreadable library is status 2, where the other commands give 1, and it stops at
  // the first SPEC, so the text appears once. check names both missing files and counts them
  // before the advice, while list stops at the first.
  const struct {
    std::vector<std::string> arguments;
    int status;
    std::string err;
  } cases[] = {
      {{"check", none}, 1, noFolder},
      {{"list", none}, 1, noFolder},
      {{"export", "1", "--to", "IA1", "--library", none, "-o", path("x.syx")}, 1, noFolder},
      {{"send", "1", "--to", "IA1", "--library", none, "--midi", "sim"}, 1, noFolder},
      {{"compare", "--library", none, "--midi", "sim"}, 1, noFolder},
      {{"show", "1", "--library", none}, 1, spec + none + ": no such folder\n" + advice(none)},
      {{"diff", "1", "2", "--library", none},
       2,
       spec + none + ": no such folder\n" + advice(none) +
           "vorquill-library: diff: '1' could not be read; nothing was compared\n"},
      {{"check", empty},
       1,
       empty + ": k1Index.dat -- missing file.\n" + empty + ": k1Index.txt -- missing file.\n" +
           "vorquill-library: 2 problems found in " + empty + "\n" + advice(empty)},
      {{"list", empty}, 1, noData},
      {{"send", "1", "--to", "IA1", "--library", empty, "--midi", "sim"}, 1, noData},
      {{"show", "1", "--library", empty}, 1, spec + empty + ": k1Index.dat -- missing file.\n" + advice(empty)},
      {{"list", half}, 1, "vorquill-library: " + half + ": k1Index.txt -- missing file.\n" + advice(half)},
  };
  for (const auto& c : cases) {
    // The whole error text is compared, so advice given twice or in another order fails.
    const Outcome outcome = run(c.arguments);
    EXPECT_EQ(outcome.status, c.status) << c.arguments[0] << " " << c.arguments[1];
    EXPECT_EQ(outcome.err, c.err) << c.arguments[0] << " " << c.arguments[1];
    EXPECT_EQ(outcome.out, "") << c.arguments[0] << " " << c.arguments[1];
  }
  // A library file that is there but cannot be read wants no new library.
  fs::create_directory(path("half/k1Index.txt"));
  // The name is taken by a folder, so the advice is left out: making a library there would not
  // settle what is in the way.
  EXPECT_EQ(run({"list", half}).err,
            "vorquill-library: " + half + ": k1Index.txt -- missing file. (a folder, not a regular file)\n");
  // The argument is the data file itself, not its folder, which is a mistake in the path and gets
  // no advice either.
  EXPECT_EQ(run({"list", path("half/k1Index.dat")}).err,
            "vorquill-library: " + path("half/k1Index.dat") + ": not a folder\n");
}

TEST_F(CommandFiles, ExportWritesTheProgramsDumpAndKeepsExistingFiles) {
  ASSERT_EQ(run({"sample", "-o", path("lib"), "--count", "5"}).status, 0);
  // The library is read here as well, so the expected dump can be made from the same patch by
  // exportDump.
  const auto files = libraryFolderFiles(path("lib"));
  const Library library = loadLibrary(*files);

  const Outcome written =
      run({"export", "3", "--to", "eD8", "--channel", "16", "--library", path("lib"), "-o", path("out.syx")});
  ASSERT_EQ(written.status, 0) << written.err;
  // eD8 has to arrive as location 127 and the channel as 16; the file must equal the program's own
  // dump byte for byte.
  EXPECT_EQ(dir.read("out.syx"), tool::exportDump(library, 3, 127, 16));
  EXPECT_EQ(written.out.rfind("vorquill-library: wrote patch 3 '", 0), 0u) << written.out;

  const Outcome kept = run({"export", "4", "--to", "IA1", "--library", path("lib"), "-o", path("out.syx")});
  EXPECT_EQ(kept.status, 1);
  EXPECT_NE(kept.err.find("out.syx already exists; nothing was written (--force replaces it)"), std::string::npos);
  // The refused export asked for patch 4, so the file still holding patch 3 shows that it was not
  // touched.
  EXPECT_EQ(dir.read("out.syx"), tool::exportDump(library, 3, 127, 16));

  const Outcome forced =
      run({"export", "4", "--to", "Ia1", "--force", "--library", path("lib"), "--output", path("out.syx")});
  ASSERT_EQ(forced.status, 0) << forced.err;
  // IA1 is location 0, and the a of Ia1 reads as A. No --channel was given, which stands for
  // channel 1.
  EXPECT_EQ(dir.read("out.syx"), tool::exportDump(library, 4, 0, 1)) << "bank letter in either case, channel 1";

  // Patch 6 is one past the end of a library of five, so this tests the limit itself.
  const Outcome missing = run({"export", "6", "--to", "IA1", "--library", path("lib"), "-o", path("six.syx")});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("there is no patch 6: the library has 5 patches"), std::string::npos) << missing.err;
  // The patch is looked up before the file is made, so no empty file may be left.
  EXPECT_FALSE(fs::exists(path("six.syx")));
}

// A record with a status byte in it: every command that looks at whether a
// K1 can take it says no, and export writes nothing.
TEST_F(CommandFiles, EveryCommandAgreesAboutARecordTheK1CannotTake) {
  Bytes high = k1Record("High");
  // In a SysEx message data bytes stay below 0x80. 0xF8 is a MIDI status byte and cannot be sent
  // inside a dump.
  high[30] = static_cast<char>(0xF8);
  fs::create_directories(dir.path() / "lib");
  // The library is written by hand, with one good record before the bad one, so the commands meet
  // the byte in a library that is otherwise in order.
  dir.write("lib/k1Index.dat", k1Record("Good") + high);
  dir.write("lib/k1Index.txt", fixtureIndexFile(fixturePatches({"Good", "High"})));
  // Records are counted from 1 and bytes from 0: the byte set above at index 30 is byte 30 of
  // record 2.
  const std::string says = "patch 2 'High      ' is record 2 of k1Index.dat, whose byte 30 is 0xF8";

  const Outcome exported = run({"export", "2", "--to", "IA1", "--library", path("lib"), "-o", path("high.syx")});
  EXPECT_EQ(exported.status, 1);
  EXPECT_NE(exported.err.find(says), std::string::npos) << exported.err;
  EXPECT_NE(exported.err.find("nothing was written"), std::string::npos) << exported.err;
  EXPECT_FALSE(fs::exists(path("high.syx")));

  // The simulated K1 here does not answer, yet the message must be about the record, so the record
  // has to be looked at without waiting for a reply.
  const Outcome sent = run({"send", "2", "--to", "IA1", "--library", path("lib"), "--midi", "sim:silent"});
  EXPECT_EQ(sent.status, 1);
  EXPECT_NE(sent.err.find(says), std::string::npos) << sent.err;

  const Outcome listed = run({"list", path("lib")});
  EXPECT_EQ(listed.status, 1);
  // list still shows the patch in its row, with the reason where the sound values would stand.
  EXPECT_NE(listed.out.find("    2 Sect   High        (record 2: byte 30 is 0xF8)\n"), std::string::npos) << listed.out;
  // The reason is in the row already, so the error text only counts the patches and names the
  // command that tells more.
  EXPECT_EQ(listed.err, "vorquill-library: 1 patch cannot be sent ('vorquill-library check' tells why)\n");

  const Outcome checked = run({"check", path("lib")});
  EXPECT_EQ(checked.status, 1);
  // check uses words of its own, but names the same record and byte as the others.
  EXPECT_NE(checked.err.find("record 2 'High      ': byte 30 is 0xF8"), std::string::npos) << checked.err;
}

}  // namespace
}  // namespace vorquill
