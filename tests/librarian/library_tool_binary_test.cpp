// The built vorquill-library as a shell runs it: exit statuses and streams.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "librarian/import_fixtures.h"
#include "support/k1_dumps.h"
#include "support/pty_pair.h"
#include "support/temp_dir.h"

namespace vorquill {
namespace {

using namespace vorquill::testing;

// Every command changes into the temporary folder before it starts the tool, so this has to be an
// absolute path; a relative one would be looked up from the wrong folder.
const std::string kLibraryTool = VORQUILL_LIBRARY_TOOL;

// A status of -1 means that no exit status was obtained. runTool fills both streams, while
// runShell leaves out empty, so its callers redirect standard output to a file and read that.
struct Result {
  int status;
  std::string out;
  std::string err;
};

// Makes one shell word of any text: inside single quotes only the quote itself is special, so it
// closes the string, adds an escaped quote and opens it again. For example, it's becomes
// 'it'\''s'.
std::string quoted(const std::string& text) {
  std::string result = "'";
  for (const char c : text) result += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return result + "'";
}

// Runs the tool in `dir` with `arguments` (shell words).
Result runTool(const TempDir& dir, const std::string& arguments) {
  // The arguments go in unquoted so that the shell expands patterns such as evil*.syx, and it does
  // so after the cd, inside dir. Standard input is /dev/null, so the tool can't wait for input,
  // and the two stream files are overwritten by each run.
  const std::string command = "cd " + quoted(dir.path().string()) + " && " + quoted(kLibraryTool) + " " + arguments +
                              " > stdout.txt 2> stderr.txt < /dev/null";
  const int status = std::system(command.c_str());
  // std::system returns a wait status, not an exit code, so it has to be unpacked; a shell that
  // did not exit normally gives -1.
  Result result{WIFEXITED(status) ? WEXITSTATUS(status) : -1, dir.read("stdout.txt"), dir.read("stderr.txt")};
  return result;
}

// The status and stderr of a bash command line run in `dir`, a pipeline's
// status the first that is not 0; "TOOL" in it stands for the tool.
Result runShell(const TempDir& dir, std::string line) {
  for (std::size_t at; (at = line.find("TOOL")) != std::string::npos;) line.replace(at, 4, quoted(kLibraryTool));
  // The line is quoted a second time as the single argument of bash -c, which is why quoted must
  // cope with quotes already in it. The braces send the stderr of every command in the line to one
  // file, yet a redirection written in the line itself, such as 2> /dev/full or < one.syx, still
  // wins over the outer one.
  const std::string command = "cd " + quoted(dir.path().string()) + " && bash -c " +
                              quoted("set -o pipefail; { " + line + "; echo $? > status.txt; } 2> stderr.txt") +
                              " < /dev/null";
  // The result is not used, because the status of the line itself is what echo leaves in
  // status.txt.
  std::system(command.c_str());
  const std::string status = dir.read("status.txt");
  // An empty status text becomes -1 here, since std::stoi throws on it; the newline that echo adds
  // just ends the number.
  return {status.empty() ? -1 : std::stoi(status), "", dir.read("stderr.txt")};
}

// Writes to /dev/full fail with "No space left on device", which stands in for a full disk without
// needing one.
TEST(LibraryToolBinary, OutputThatCannotBeWrittenIsNoSuccess) {
  TempDir dir;
  // 2000 patches make the listing long enough for the head -1 case below, where the tool must
  // still be writing when its reader has gone.
  ASSERT_EQ(runShell(dir, "TOOL sample -o lib --count 2000").status, 0);
  // Input for the build case whose stderr is /dev/full: the single gives build something to write,
  // and the multis beside it give it something to report.
  dir.write("multis.syx", multiBlockDump(0) + oneSingleDump(k1Record("One"), 0));
  // One sound under two names: diff says only that the names differ.
  dir.write("twins.syx", oneSingleDump(k1Record("Twin A"), 0) + oneSingleDump(k1Record("Twin B"), 1));
  const std::string full = "vorquill-library: standard output: No space left on device\n";
  const std::string sim = " --midi sim --channel 1";
  // Each command in turn: 1, the status of a failure, or 2 where 1 is an
  // answer (different sounds, problems found, a check failed, no K1).
  const struct {
    std::string line;
    int status;
    std::string err;
  } cases[] = {
      {"TOOL list lib > /dev/full", 1, full},
      {"TOOL list --format csv lib > /dev/full", 1, full},
      {"TOOL check lib > /dev/full", 2, full},
      {"TOOL show 1 --library lib > /dev/full", 1, full},
      {"TOOL diff twins.syx:1 twins.syx:2 > /dev/full", 2, full},
      {"TOOL diff 1 2 --library lib > /dev/full", 2, full},
      {"TOOL find --midi sim > /dev/full", 2, full},
      {"TOOL doctor" + sim + " > /dev/full", 2, full},
      {"TOOL compare --library lib" + sim + " > /dev/full", 1, full},
      {"TOOL --version > /dev/full", 1, full},
      {"TOOL list --help > /dev/full", 1, full},
      {"TOOL diff --help > /dev/full", 2, full},
      // What was done is a result, on standard output.
      {"TOOL sample -o lib2 > /dev/full", 1, full},
      {"TOOL export 1 --to IA1 --library lib -o one.syx > /dev/full", 1, full},
      {"TOOL export 1 --to IA1 --library lib -o - > /dev/full", 1, full},
      {"TOOL backup -o bk" + sim + " > /dev/full", 1, full},
      {"TOOL send 1 --to IA1 --library lib" + sim + " > /dev/full", 1, full},
      {"TOOL restore one.syx" + sim + " > /dev/full", 1, full},
      // A message that cannot be written can only be told by the status.
      {"TOOL build -o lib3 multis.syx > /dev/null 2> /dev/full", 1, ""},
      {"TOOL send 1 --to IA1 --library lib --midi sim > /dev/null 2> /dev/full", 1, ""},
      // A reader that stops reading is no failure; a listing of 2000 lines
      // is more than a pipe holds.
      {"trap '' PIPE; TOOL list lib | head -1 > /dev/null", 0, ""},
      {"TOOL list lib > /dev/null", 0, ""},
  };
  // The cases share one folder and run in order: restore reads the one.syx that the earlier export
  // case wrote, and sample, build and backup each get an output folder of their own.
  for (const auto& c : cases) {
    // In the head -1 case the trap makes the tool inherit an ignored SIGPIPE, so its write fails
    // with an error instead of the signal ending it. As pipefail is set, the tool's own status
    // then counts, and 0 shows that it took the closed pipe as a normal end.
    const Result result = runShell(dir, c.line);
    EXPECT_EQ(result.status, c.status) << c.line;
    // After the progress lines of a K1 command that takes a second or more.
    const std::size_t lastLine = result.err.rfind('\n', result.err.size() < 2 ? 0 : result.err.size() - 2);
    // The search starts before the final newline, so it finds the one that ends the line before.
    // With "a\nb\n" it starts at index 2, finds the newline at 1 and leaves "b\n"; with a single
    // line it finds none and the whole text is compared.
    EXPECT_EQ(lastLine == std::string::npos ? result.err : result.err.substr(lastLine + 1), c.err) << c.line;
  }
  // The dump was complete before the message about it failed on standard output, so status 1 does
  // not mean that the file is missing.
  EXPECT_EQ(dir.read("one.syx").size(), 97u) << "export wrote its file all the same";
}

TEST(LibraryToolBinary, ExitStatusesAndStreams) {
  TempDir dir;
  const Result help = runTool(dir, "--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Exit status: 0 success, 1 problems found, 2 usage error, 130 interrupted."),
            std::string::npos);
  EXPECT_EQ(help.err, "");

  // The folder holds no library either, so this also pins the order of checks: the bad location is
  // reported before a library is looked for.
  const Result usage = runTool(dir, "export 1 --to XX9 -o x.syx");
  EXPECT_EQ(usage.status, 2);
  EXPECT_EQ(usage.out, "");
  EXPECT_EQ(usage.err,
            "vorquill-library: export: 'XX9' is no K1 location; they go from IA1 to eD8\n"
            "Try 'vorquill-library export --help'.\n");

  // Without a folder argument check looks in the current one, which holds no library yet. Only
  // part of stderr is compared here; the test of a folder of dumps pins the full text.
  const Result missing = runTool(dir, "check");
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("k1Index.dat -- missing file.\nk1Index.txt -- missing file.\n"), std::string::npos)
      << missing.err;
}

TEST(LibraryToolBinary, RealDumpsBuildCheckAndExport) {
  const std::string folder = k1TestDataFolder().string();
  VORQUILL_NEEDS_K1_TESTDATA(k1TestFile("knobkraft-block-card-kk00-singles.syx"));
  TempDir dir;
  // Only the folder is quoted; the pattern stays outside the quotes, or the shell would pass the
  // asterisk on as it is.
  const Result built = runTool(dir, "build --section-by bank " + quoted(folder) + "/*.syx");
  EXPECT_EQ(built.status, 0) << built.err;
  EXPECT_EQ(built.out, "vorquill-library: wrote 68 patches into .\n");

  const Result checked = runTool(dir, "check");
  EXPECT_EQ(checked.status, 0) << checked.err;
  EXPECT_EQ(checked.out, "68 patches, no problems found\n");

  const Result exported = runTool(dir, "export 1 --to IA2 -o one.syx");
  EXPECT_EQ(exported.status, 0) << exported.err;
  EXPECT_EQ(dir.read("one.syx").size(), 97u);

  // The first build already wrote a library here, and a second one must refuse rather than replace
  // it.
  const Result again = runTool(dir, "build " + quoted(folder) + "/*.syx");
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.err.find("k1Index.dat already exists; nothing was written"), std::string::npos) << again.err;
}

TEST(LibraryToolBinary, RealDumpsInMidiFilesBuildTheSameLibrary) {
  const std::string folder = k1TestDataFolder().string();
  VORQUILL_NEEDS_K1_TESTDATA(k1TestFile("knobkraft-block-card-kk00-singles.syx"));
  TempDir dir;
  std::filesystem::create_directory(dir.path() / "mid");
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    // Takes the same files that *.syx gives the build from SysEx below, so that both libraries
    // come from the same dumps.
    if (entry.path().extension() != ".syx") continue;
    const Bytes dump = *k1TestFile(entry.path().filename().string());
    // Keeping the stem matters: the shell sorts the names a pattern gives, so both builds meet the
    // dumps in the same order and number the patches alike. The dump is split at half its size and
    // sits in a second track beside music events, so the reader has to join the pieces.
    dir.write("mid/" + entry.path().stem().string() + ".mid",
              midiFile(1, {midiTrack(musicEvents()), midiTrack(splitSysexEvents(dump, dump.size() / 2, 96))}));
  }
  const Result fromSyx = runTool(dir, "build -o syx --section-by bank " + quoted(folder) + "/*.syx");
  ASSERT_EQ(fromSyx.status, 0) << fromSyx.err;
  const Result fromMidi = runTool(dir, "build -o midi --section-by bank mid/*.mid");
  ASSERT_EQ(fromMidi.status, 0) << fromMidi.err;
  EXPECT_EQ(fromMidi.out, "vorquill-library: wrote 68 patches into midi\n");
  // Only the binary index is compared, as the text index names the source files and those differ
  // between .syx and .mid.
  EXPECT_EQ(dir.read("midi/k1Index.dat"), dir.read("syx/k1Index.dat"));
  const Result listed = runTool(dir, "list --format csv midi");
  EXPECT_EQ(listed.status, 0) << listed.err;
  // 61 characters are the 45 of the heading with its newline and the 16 of "1,IA,Init Patch,".
  EXPECT_EQ(listed.out.substr(0, 61), "No,Section,Name,Volume,Mode,Sources,Location\n1,IA,Init Patch,") << listed.out;
}

TEST(LibraryToolBinary, ShowAndDiffOfRealDumps) {
  const std::string folder = k1TestDataFolder().string();
  VORQUILL_NEEDS_K1_TESTDATA(k1TestFile("knobkraft-block-card-kk00-singles.syx"));
  TempDir dir;
  const std::string block = quoted(folder + "/knobkraft-block-card-kk00-singles.syx");
  // The :7 after the file name picks one record; the second file has no number and is shown from
  // its record 1.
  const Result shown = runTool(dir, "show " + block + ":7 " + quoted(folder + "/edisyn-multi-D8-initmulti.syx"));
  EXPECT_EQ(shown.status, 0) << shown.err;
  EXPECT_EQ(shown.out.substr(0, shown.out.find('\n')), "Record 7: Single EA7  Fretless");
  EXPECT_NE(shown.out.find("\n\nRecord 1: Multi MD8  INIT MULTI\n"), std::string::npos) << shown.out;
  EXPECT_EQ(shown.err, "");

  const Result json = runTool(dir, "show --format json " + block);
  EXPECT_EQ(json.status, 0) << json.err;
  // rfind with position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(
      json.out.rfind("[\n  {\"name\": \"Peace\", \"kind\": \"single\", \"location\": \"EA1\", \"record\": 1, ", 0), 0u)
      << json.out.substr(0, 200);
  EXPECT_EQ(json.out.substr(json.out.size() - 4), "}\n]\n") << "the array closed";

  // The one-program Fretless 1 is block record 7 under another name.
  const std::string fretless1 = quoted(folder + "/knobkraft-single-IA1-fretless1.syx");
  // Status 0 means the same sound, even under another name, and 1 a different sound. Status 2
  // means that no comparison was possible, as with a block given without a record number or a file
  // that does not exist.
  const struct {
    std::string arguments;
    int status;
    const char* out;  // how it begins
  } diffs[] = {
      {fretless1 + " " + fretless1, 0, ""},
      {fretless1 + " " + block + ":7", 0, "name: 'Fretless 1' -> 'Fretless  '\n"},
      {fretless1 + " " + quoted(folder + "/knobkraft-single-IA2-fretless2.syx"), 1,
       "name: 'Fretless 1' -> 'Fretless 2'\nvolume: 60 -> 94\n"},
      {fretless1 + " " + block, 2, ""},
      {fretless1 + " no-such.syx", 2, ""},
  };
  for (const auto& d : diffs) {
    const Result result = runTool(dir, "diff " + d.arguments);
    EXPECT_EQ(result.status, d.status) << d.arguments << ": " << result.err;
    EXPECT_EQ(result.out.rfind(d.out, 0), 0u) << d.arguments << ": " << result.out;
    // An empty prefix matches any output, so silence on standard output has to be checked
    // separately for the failures.
    if (d.status == 2) {
      EXPECT_EQ(result.out, "") << d.arguments;
    }
  }
}

// "-" is standard input for build and standard output for export -o, as a
// pipeline uses them; neither is a terminal.
TEST(LibraryToolBinary, DashIsStandardInputForBuildAndStandardOutputForExport) {
  TempDir dir;
  ASSERT_EQ(runShell(dir, "TOOL sample -o lib --count 3 > /dev/null").status, 0);
  const Result exported = runShell(dir, "TOOL export 2 --to IB4 --channel 3 --library lib -o - > two.syx");
  EXPECT_EQ(exported.status, 0) << exported.err;
  // With -o - standard output carries the dump, so the message has to go to stderr, or it would
  // end up among the bytes of two.syx.
  EXPECT_EQ(exported.err, "vorquill-library: wrote patch 2 'EPiano 1  ' for IB4 on channel 3 to stdout\n");
  ASSERT_EQ(runShell(dir, "TOOL export 2 --to IB4 --channel 3 --library lib -o file.syx > /dev/null").status, 0);
  EXPECT_EQ(dir.read("two.syx"), dir.read("file.syx")) << "the same dump as into a file";
  EXPECT_EQ(dir.read("two.syx").size(), 97u);
  EXPECT_EQ(runShell(dir, "TOOL export 2 --to IB4 --library lib -o - -q > /dev/null").err, "");

  // Program 0x10 is 16; with eight places to a bank that is the first place of the third bank, the
  // IC1 in the table below.
  dir.write("one.syx", oneSingleDump(k1Record("Piped"), 0x10));
  const Result piped = runShell(dir, "cat one.syx | TOOL build -o piped - two.syx > /dev/null");
  EXPECT_EQ(piped.status, 0) << piped.err;
  // Patches are numbered in the order of the arguments, so standard input comes first. The section
  // is the file name without its extension, or stdin.
  EXPECT_EQ(dir.read("piped/k1Index.txt"),
            "Vorquill library: 2 K1 singles from 2 files \r\n"
            "   No Sect.  Name       Loc From            \r\n"
            "----- ------ ---------- --- ----------------\r\n"
            "    1 stdin  Piped      IC1 stdin           \r\n"
            "    2 two    EPiano 1   IB4 two.syx         \r\n");
  // The binary index is just the 87-byte records one after another. In a one-single dump the
  // record follows 8 bytes of header, hence substr(8, 87).
  EXPECT_EQ(dir.read("piped/k1Index.dat"), k1Record("Piped") + dir.read("two.syx").substr(8, 87));
  // The same input by redirection, where standard input is a file and not a pipe.
  EXPECT_EQ(runShell(dir, "TOOL build -o redirected - < one.syx > /dev/null").status, 0);
  EXPECT_EQ(dir.read("redirected/k1Index.dat"), k1Record("Piped"));

  // Naming standard input twice is a usage error, status 2, found before anything is read; input
  // without a usable single is a failure, status 1.
  const struct {
    std::string line;
    int status;
    std::string err;
  } refused[] = {
      {"TOOL build -o twice - - < one.syx", 2,
       "vorquill-library: build: standard input (-) can be read once; a file named - is ./-\n"
       "Try 'vorquill-library build --help'.\n"},
      {"TOOL build -o empty - < /dev/null", 1,
       "stdin: problem: the file is empty\n"
       "vorquill-library: no K1 single was found in the input; nothing was written\n"},
      // A file of that name is ./-.
      {"TOOL build -o dashed ./- < one.syx", 1,
       "./-: problem: cannot open it: No such file or directory\n"
       "vorquill-library: no K1 single was found in the input; nothing was written\n"},
  };
  for (const auto& c : refused) {
    const Result result = runShell(dir, c.line);
    EXPECT_EQ(result.status, c.status) << c.line;
    EXPECT_EQ(result.err, c.err) << c.line;
  }
  // The usage error came before the output folder was made.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "twice"));

  // A terminal holds no dump to read, and no place for one.
  PtyPair terminal;
  // The slave end counts as a terminal for the program that opens it, so the refusals can be
  // tested where the test run itself has none.
  ASSERT_GE(terminal.slave, 0);
  // Reading on would wait for someone to type, so build refuses and treats the terminal as one
  // more input with a problem, status 1; export below calls it a usage error, status 2.
  const Result fromTerminal = runShell(dir, "TOOL build -o typed - < " + terminal.path);
  EXPECT_EQ(fromTerminal.status, 1);
  EXPECT_EQ(fromTerminal.err,
            "stdin: problem: is a terminal: give it the dumps from a file or a pipe (- < FILE.syx)\n"
            "vorquill-library: no K1 single was found in the input; nothing was written\n");
  const Result toTerminal = runShell(dir, "TOOL export 1 --to IA1 --library lib -o - > " + terminal.path);
  EXPECT_EQ(toTerminal.status, 2);
  EXPECT_EQ(toTerminal.err,
            "vorquill-library: export: -o - writes the dump's bytes to standard output, which is a terminal here; "
            "send them to a file or a pipe (-o - > FILE.syx)\nTry 'vorquill-library export --help'.\n");
  EXPECT_EQ(terminal.written(), "") << "nothing reached the terminal";
}

TEST(LibraryToolBinary, DashIsStandardInputForAdd) {
  TempDir dir;
  ASSERT_EQ(runShell(dir, "TOOL sample -o lib --count 1 > /dev/null").status, 0);
  dir.write("one.syx", oneSingleDump(k1Record("Piped"), 0x10));
  // --at 1 puts the new patch in front, so the sample patch that was first moves to number 2, as
  // the index lines below show.
  const Result piped = runShell(dir, "cat one.syx | TOOL add - --at 1 --library lib > added.txt");
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(dir.read("added.txt"), "vorquill-library: lib: added patch 1 'Piped     '\n");
  EXPECT_EQ(dir.read("lib/k1Index.dat").substr(0, 87), k1Record("Piped"));
  const Bytes index = dir.read("lib/k1Index.txt");
  // All lines of the text index are equally long, so line n, counted from 0, starts at n * width.
  // Three heading lines come first, which puts patch 1 at 3 * width; width - 2 leaves out the
  // \r\n.
  const std::size_t width = index.find('\n') + 1;
  // Laid out as the sample library's lines are, the volume as the K1 shows it.
  EXPECT_EQ(index.substr(3 * width, width - 2), "    1 stdin  Piped      Poly2    2       50  ");
  EXPECT_EQ(index.substr(4 * width, 23), "    2 Piano  Grand 1   ");

  const Result twice = runShell(dir, "TOOL add - - --library lib < one.syx");
  EXPECT_EQ(twice.status, 2);
  EXPECT_EQ(twice.err,
            "vorquill-library: add: standard input (-) can be read once; a file named - is ./-\n"
            "Try 'vorquill-library add --help'.\n");
  const Result empty = runShell(dir, "TOOL add - --library lib < /dev/null");
  EXPECT_EQ(empty.status, 1);
  EXPECT_EQ(empty.err, "stdin: problem: the file is empty\nvorquill-library: 1 problem above; nothing was changed\n");
  // Compared with the text read before the two refused commands, so neither of them touched the
  // library.
  EXPECT_EQ(dir.read("lib/k1Index.txt"), index);
}

// A folder of dumps, as a newcomer has one: check says that build makes the
// library there.
TEST(LibraryToolBinary, CheckInAFolderOfDumpsSaysHowToMakeALibraryThere) {
  TempDir dir;
  dir.write("piano.syx", oneSingleDump(k1Record("Piano"), 0));
  const Result checked = runTool(dir, "check");
  EXPECT_EQ(checked.status, 1);
  EXPECT_EQ(checked.out, "");
  // The path is made canonical because the tool prints the resolved folder, and a temporary folder
  // may be reached through a symbolic link.
  EXPECT_EQ(checked.err,
            "k1Index.dat -- missing file.\n"
            "k1Index.txt -- missing file.\n"
            "vorquill-library: 2 problems found\n"
            "vorquill-library: no library in " +
                std::filesystem::canonical(dir.path()).string() +
                "; make one there with one of:\n"
                "  vorquill-library build -o . FILE ...   the singles of SysEx dumps and MIDI\n"
                "                                         files\n"
                "  vorquill-library backup -o .           the singles the K1 holds\n"
                "  vorquill-library sample -o .           a sample library of plausible singles\n");
  // Follows the advice just printed and checks that it leads to a library without problems, with
  // the dump still lying beside it.
  EXPECT_EQ(runTool(dir, "build -o . piano.syx").status, 0);
  EXPECT_EQ(runTool(dir, "check").status, 0);
}

TEST(LibraryToolBinary, AFileNameCannotRetitleTheTerminal) {
  TempDir dir;
  // The name holds ESC ] 0; and BEL, the sequence that sets a terminal's title. The stray byte
  // after the dump is there to make build print a note with the file name in it.
  dir.write("evil\x1B]0;PWN\x07.syx", oneSingleDump(k1Record("Evil"), 0) + "\x01");
  const Result built = runTool(dir, "build evil*.syx");
  EXPECT_EQ(built.status, 0) << built.err;
  // The control characters come out as visible text, \e and \x07. The dump fills offsets 0 to 96,
  // so the stray byte is at 97.
  EXPECT_EQ(built.err,
            "evil\\e]0;PWN\\x07.syx: note: skipped 1 byte outside whole messages (stray bytes, realtime bytes, "
            "unfinished messages), the first at offset 97\n");
  EXPECT_EQ(built.out, "vorquill-library: wrote 1 patch into .\n");
}

}  // namespace
}  // namespace vorquill
