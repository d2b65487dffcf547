// The commands on what only POSIX file systems hold: names with control
// bytes (no Windows file name has them), FIFOs, devices, unreadable files,
// a run without root's rights.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <sstream>

#include "librarian/commands/run_tool.h"
#include "support/k1_dumps.h"
#include "support/manual_clock.h"
#include "support/temp_dir.h"
#include "support/tool_run.h"

namespace vorquill {
namespace {

using namespace vorquill::testing;
namespace fs = std::filesystem;

using Outcome = ToolOutcome;
const auto run = runLibraryTool;

// With the simulated K1 on a clock of its own, that does not wait.
Outcome runOnClock(const std::vector<std::string>& arguments) { return runLibraryToolOnClock(arguments); }

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// googletest makes a new fixture object for each test, so each has a folder of its own and no
// library is left over from another test.
class PosixCommandFiles : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return dir.file(name); }

  TempDir dir;
};

TEST_F(PosixCommandFiles, NamesWithControlBytesReachNoTerminalRaw) {
  // ESC ] 0 ; starts the sequence that sets a terminal's title and BEL ends it, so a name printed
  // raw would act on the terminal instead of being read.
  const std::string evil = "evil\x1B]0;PWN\x07";
  // The backslashes here are real characters: ESC is to appear as \e and BEL as \x07.
  const std::string shown = "evil\\e]0;PWN\\x07";
  // One byte that is no dump makes build report the file, and so print its name.
  dir.write(evil + ".syx", "\x01");
  dir.write("good.syx", oneSingleDump(k1Record("Good"), 0));
  // The order matters: the second command makes the library that the third finds in its way and
  // the last one checks.
  const std::vector<std::vector<std::string>> commands = {
      {"build", "-o", path("lib"), path(evil + ".syx"), path(evil + "-gone.syx"), path("good.syx")},
      {"build", "-o", path(evil), path("good.syx")},
      {"build", "-o", path(evil), path("good.syx")},  // a library is there now
      {"check", path(evil + "-gone")},
      {"list", path(evil + "-gone")},
      {"check", path(evil)},
  };
  for (const auto& command : commands) {
    const Outcome result = run(command);
    // The name may come out on either stream, so both are searched as one text.
    const std::string said = result.out + result.err;
    EXPECT_EQ(said.find_first_of("\x1B\x07"), std::string::npos) << command[0] << ": " << said;
    // The escaped name must be there as well; a message that just dropped the name would pass the
    // check above.
    EXPECT_NE(said.find(shown), std::string::npos) << command[0] << ": " << said;
  }
}

TEST_F(PosixCommandFiles, NamesFromOutsideCannotActOnTheTerminal) {
  const std::string odd = path("bk\x1B]0;owned\x07");
  const Outcome written = runOnClock({"backup", "--midi", "sim", "--channel", "1", "-o", odd});
  ASSERT_EQ(written.status, 0) << written.err;
  EXPECT_TRUE(has(written.out, "into " + path("bk\\e]0;owned\\x07") + "\n")) << written.out;
  // The folder now holds the first backup. What this run returns is left open; only its output is
  // looked at below.
  const Outcome again = runOnClock({"backup", "--midi", "sim", "--channel", "1", "-o", odd});
  // The range holds the sequence that clears a screen. It is no valid range, so the usage error
  // has to quote it.
  const Outcome range = runOnClock({"send", "1-\x1B[2J", "--to", "IA1", "--midi", "sim"});
  EXPECT_EQ(range.status, 2);
  for (const Outcome* outcome : {&written, &again, &range}) {
    const std::string said = outcome->out + outcome->err;
    EXPECT_EQ(said.find('\x1B'), std::string::npos) << said;
    EXPECT_EQ(said.find('\x07'), std::string::npos) << said;
  }
}

TEST_F(PosixCommandFiles, NamesWithControlBytesAreShownEscaped) {
  const std::string evil = "evil\x1B]0;PWN\x07";
  const std::string shown = "evil\\e]0;PWN\\x07";
  // The export cases below take their patch from this library, which has a plain name.
  ASSERT_EQ(run({"sample", "-o", path("lib"), "--count", "3"}).status, 0);
  // This folder exists but is empty, which leads to the missing file message; the name ending in
  // -none is never made and leads to "no such folder".
  fs::create_directory(path(evil + "-empty"));
  // The cases run in order: the first makes the library of 2 patches that a later check counts.
  const struct {
    std::vector<std::string> arguments;
    std::string says;
  } cases[] = {
      {{"sample", "-o", path(evil), "--count", "2"}, "into " + path(shown) + "\n"},
      {{"export", "1", "--to", "IA1", "--library", path("lib"), "-o", path(evil + ".syx")}, path(shown) + ".syx\n"},
      {{"export", "1", "--to", "IA1", "--library", path(evil + "-empty"), "-o", path("x.syx")},
       path(shown) + "-empty: k1Index.dat -- missing file."},
      {{"check", path(evil + "-none")}, path(shown) + "-none: no such folder"},
      {{"list", path(evil + "-empty")}, path(shown) + "-empty: k1Index.dat -- missing file."},
      {{"check", path(evil)}, path(shown) + ": 2 patches"},
      {{"build", "-o", path("built"), path(evil + "-none.syx")}, path(shown) + "-none.syx: problem"},
      {{"export", "1", "--to", "IA1", "--library", path("lib"), "-o", path("lib")}, path("lib") + " is a folder"},
      {{evil}, "unknown command '" + shown + "'"},
      {{"list", "--" + evil}, "unknown option '--" + shown + "'"},
  };
  for (const auto& c : cases) {
    const Outcome outcome = run(c.arguments);
    const std::string all = outcome.out + outcome.err;
    const std::string what = c.arguments[0] + " " + c.says;
    EXPECT_NE(all.find(c.says), std::string::npos) << what << ": " << all;
    EXPECT_EQ(all.find_first_of("\x1B\x07"), std::string::npos) << what << ": " << all;
  }
}

// `arguments` run by a process without root's right to read any file.
Outcome runUnprivileged(const std::vector<std::string>& arguments) {
  // Without root's rights to begin with, no second process is needed.
  if (::geteuid() != 0) return run(arguments);
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return {-1, "", "no pipe"};
  const pid_t child = ::fork();
  // The rights are given up in a child because a process cannot take them back after setuid, and
  // the tests that follow need theirs. The child leaves by _exit, so it neither goes on with the
  // tests nor runs the exit handlers it got from the parent.
  if (child == 0) {
    ::close(pipeFds[0]);
    const gid_t nobody = 65534;
    Outcome outcome{-1, "", "could not become nobody"};
    // The groups go first: after setuid the process has no right to change them any more. If a
    // step fails, the tool is not run and the status stays -1.
    if (::setgroups(1, &nobody) == 0 && ::setgid(nobody) == 0 && ::setuid(nobody) == 0) outcome = run(arguments);
    // The report is the status, a newline and the error text; standard output is not passed on.
    const std::string report = std::to_string(outcome.status) + "\n" + outcome.err;
    [[maybe_unused]] const auto written = ::write(pipeFds[1], report.data(), report.size());
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  std::string report;
  char buffer[4096];
  // The parent has closed its own writing end, so read returns 0 once the child is gone. Reading
  // comes before waitpid because a report larger than the pipe holds would block the child, and
  // both would wait forever.
  for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
    report.append(buffer, static_cast<std::size_t>(n));
  ::close(pipeFds[0]);
  ::waitpid(child, nullptr, 0);
  const auto lineEnd = report.find('\n');
  // No newline means that the child ended before it had reported a status.
  if (lineEnd == std::string::npos) return {-1, "", report};
  // Only the first newline divides: "1\nno file\n" gives status 1 and the error text "no file\n".
  return {std::stoi(report.substr(0, lineEnd)), "", report.substr(lineEnd + 1)};
}

// Of several devices asked in turn, one that cannot be opened is said so
// and passed; when none could be, the device is at fault (status 2).
TEST_F(PosixCommandFiles, OfSeveralDevicesOneThatCannotBeOpenedIsPassed) {
  const std::string check =
      "check that the K1's MIDI OUT is connected to the interface's MIDI IN, and that the K1 has MIDI exclusive "
      "receive on (RCV EXCL, among its MIDI settings), or choose the device with --midi; nothing was sent to it\n";
  const std::string cannotOpen =
      "vorquill-library: cannot open MIDI device \"hw:97,0\" (/dev/snd/midiC97D0): No such file or directory; "
      "'vorquill --list-midi' shows the devices found\n";
  // The device that cannot be opened comes first, last and twice. One device that opens but stays
  // silent is enough for status 1 instead of 2, and a device given twice is tried and reported
  // twice.
  const struct {
    std::vector<std::string> arguments;
    std::vector<std::string> devices;
    int status;
    std::string out;
    std::string err;
  } cases[] = {
      {{"find", "--channel", "1"},
       {"hw:97,0", "sim:silent", "sim:nocard"},
       0,
       "K1 found on MIDI channel 1 at sim:nocard\n",
       cannotOpen + "vorquill-library: asked the MIDI devices hw:97,0, sim:silent and sim:nocard in turn: the K1 "
                    "answered at sim:nocard\n"},
      {{"backup", "-o", path("none")},
       {"sim:silent", "hw:97,0"},
       1,
       "",
       cannotOpen +
           "vorquill-library: no K1 answered on MIDI channels 1 to 16 at any of the MIDI devices found, asked in turn "
           "(sim:silent: no K1 answered; hw:97,0: it cannot be opened); " +
           check},
      {{"find"},
       {"hw:97,0", "hw:97,0"},
       2,
       "",
       cannotOpen + cannotOpen +
           "vorquill-library: no K1 answered on MIDI channels 1 to 16 at any of the MIDI devices found, asked in turn "
           "(hw:97,0: it cannot be opened; hw:97,0: it cannot be opened); " +
           check},
  };
  for (const auto& c : cases) {
    const Outcome outcome = runLibraryToolWithDevices(c.arguments, c.devices);
    EXPECT_EQ(outcome.status, c.status) << c.arguments[0];
    EXPECT_EQ(outcome.out, c.out) << c.arguments[0];
    EXPECT_EQ(outcome.err, c.err) << c.arguments[0];
  }
  // The backup that found no K1 must not leave its folder behind.
  EXPECT_FALSE(fs::exists(path("none")));
}

TEST_F(PosixCommandFiles, CheckReportsLibraryFilesThatAreNoReadableRegularFiles) {
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);  // for the unprivileged run
  const struct {
    const char* file;
    std::function<void(const std::string&)> make;
    const char* says;
  } cases[] = {
      {"k1Index.dat", [](const std::string& p) { ::mkfifo(p.c_str(), 0644); }, "(a FIFO, not a regular file)"},
      {"k1Index.txt", [](const std::string& p) { fs::create_directory(p); }, "(a folder, not a regular file)"},
      {"k1Index.dat", [](const std::string& p) { fs::create_symlink("/dev/null", p); },
       "(a device, not a regular file)"},
      {"k1Index.txt", [](const std::string& p) { ::chmod(p.c_str(), 0); }, "(permission denied)"},
  };
  for (const auto& c : cases) {
    // Each round starts from a whole library, so the file spoiled in the round before does not
    // count.
    fs::remove_all(path("lib"));
    ASSERT_EQ(run({"sample", "-o", path("lib"), "--count", "5"}).status, 0);
    // The other user must be able to enter the folder whatever the umask was; otherwise each case
    // would fail for want of permission.
    ASSERT_EQ(::chmod(path("lib").c_str(), 0755), 0);
    const std::string file = path("lib/" + std::string(c.file));
    // mkfifo, create_directory and create_symlink need the name to be free, while the last case
    // changes the mode of the file that is there.
    if (std::string(c.says) != "(permission denied)") fs::remove(file);
    c.make(file);
    // Root may read a file of mode 0, so that case shows only without its rights. The FIFO has no
    // writer: a check that simply opened it for reading would hang here.
    const Outcome checked = runUnprivileged({"check", path("lib")});
    EXPECT_EQ(checked.status, 1) << c.says << checked.err;
    EXPECT_NE(checked.err.find(path("lib") + ": " + c.file + " -- missing file. " + c.says), std::string::npos)
        << c.says << ": " << checked.err;
  }
}

}  // namespace
}  // namespace vorquill
