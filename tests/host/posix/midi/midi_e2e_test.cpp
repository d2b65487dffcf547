// The MIDI link as the real program chooses and opens it, in a real terminal
// (tmux).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>

#include "e2e/e2e_support.h"
#include "e2e/tmux_session.h"
#include "host/posix/midi/midi_devices.h"
#include "k1/sysex.h"
#include "support/pty_k1.h"
#include "support/temp_dir.h"

namespace vorquill {
namespace {

using namespace vorquill::testing;

// Drives the built programs from outside, in tmux sessions or through a shell, and judges them by
// what they leave behind. The evidence is the recorded exit status, stderr and terminal settings
// in a temporary directory, the rows on the screen, the bytes a pseudo-terminal K1 received and
// the system calls strace logged. A test's runs share its directory, so records of one run must be
// gone before the next starts. Screen text has to be read while its session lives, and files only
// after the program's end has been recorded.
class MidiEndToEnd : public ::testing::Test {
 protected:
  void writeLibrary() { ASSERT_TRUE(writeSampleLibrary(dir)); }
  // Runs until the program ends; its stderr then.
  std::string runToTheEnd(const std::string& environment, const std::string& arguments) {
    // A test may run the program several times in the same directory. A status.txt left from the
    // previous case could pass for the end of this one.
    for (const char* record : {"stty.before", "stty.after", "status.txt", "stderr.txt"}) {
      std::filesystem::remove(dir.path() / record);
    }
    TmuxSession session(recordedRun(arguments, environment), dir.path().string());
    const bool ended = waitForRecordedEnd(session, dir);
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and this
    // function returns a string.
    EXPECT_TRUE(ended) << session.dump();
    // Copied now because the session is a local and is gone once the function returns.
    screenRow1 = session.row(1);
    return dir.read("stderr.txt");
  }

  TempDir dir;
  std::string screenRow1;
};

TEST_F(MidiEndToEnd, ADeviceThatWillNotOpenEndsTheRunBeforeTheScreenChanges) {
  writeLibrary();
  // The "-u" entries take VORQUILL_MIDI out of the environment, so that a value set on the test
  // machine cannot supply a device.
  const std::pair<std::string, std::string> cases[] = {
      {"-u VORQUILL_MIDI", "--midi SIM"},
      {"-u VORQUILL_MIDI", "--midi /dev/snd/midiC97D0"},
      {"VORQUILL_MIDI=hw:97,0", ""},  // taken from the environment
  };
  for (const auto& [environment, arguments] : cases) {
    SCOPED_TRACE(arguments + " " + environment);
    const std::string errors = runToTheEnd(environment, arguments);
    EXPECT_EQ(dir.read("status.txt"), "2\n");
    EXPECT_EQ(errors.rfind("vorquill: ", 0), 0u) << errors;
    // "--midi " is seven characters long, so substr(7) leaves the name: "--midi SIM" must be
    // answered with "SIM" in the message. The environment case has no arguments and expects the
    // name together with the path it stands for, card 97 and device 0 giving midiC97D0.
    EXPECT_NE(errors.find(arguments.empty() ? "\"hw:97,0\" (/dev/snd/midiC97D0)" : arguments.substr(7)),
              std::string::npos)
        << errors;
    EXPECT_EQ(screenRow1.find("Vorquill"), std::string::npos) << screenRow1;
    EXPECT_EQ(dir.read("stty.after"), dir.read("stty.before"));
  }
}

TEST_F(MidiEndToEnd, WithNoDeviceChosenNorFoundSaysHowToChoose) {
  const auto found = findMidiDevices();
  // Skipped when exactly one ALSA port exists, or no ALSA port and exactly one OSS device. With
  // two ALSA ports the test still runs and expects the same refusal as with none.
  if (found.alsa.size() == 1 || (found.alsa.empty() && found.oss.size() == 1)) GTEST_SKIP() << "one device here";
  const std::string errors = runToTheEnd("-u VORQUILL_MIDI", "");
  EXPECT_EQ(dir.read("status.txt"), "2\n");
  EXPECT_NE(errors.find("--midi sim"), std::string::npos) << errors;
  EXPECT_NE(errors.find("VORQUILL_MIDI"), std::string::npos) << errors;
}

TEST_F(MidiEndToEnd, RunsOnADeviceFileAndGivesItsSettingsBack) {
  writeLibrary();
  PtyK1 far;
  // Opened before the program starts, so that one descriptor can read the settings before, during
  // and after the run. O_NOCTTY keeps the terminal from becoming the test's own controlling
  // terminal.
  const int fd = ::open(far.slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  termios before{};
  ASSERT_EQ(::tcgetattr(fd, &before), 0);
  {
    // --midi wins over the environment.
    TmuxSession session(recordedRun("--midi " + far.slavePath(), "VORQUILL_MIDI=bogus"), dir.path().string());
    ASSERT_TRUE(session.waitForText(2, "Patches Available")) << session.dump() << dir.read("stderr.txt");
    termios during{};
    ASSERT_EQ(::tcgetattr(fd, &during), 0);
    // With ICANON off, bytes arrive without waiting for a line end; with ECHO off, what the K1
    // sends is not returned to it.
    EXPECT_EQ(during.c_lflag & (ECHO | ICANON), 0u);
    session.sendKeys("Escape");
    // The settings can be compared only once the program has ended, since giving them back is part
    // of its exit.
    ASSERT_TRUE(waitForRecordedEnd(session, dir)) << session.dump();
  }
  termios after{};
  ASSERT_EQ(::tcgetattr(fd, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  ::close(fd);
}

// The system calls a run made on one device, counted from strace's record
// (-y names each descriptor's file).
struct DeviceCalls {
  // Only the writes are held to a limit; polls and reads are there to explain a failure.
  int writes = 0;
  int polls = 0;
  int reads = 0;
};

// A command prefix; the leak checker of a sanitizer build cannot run under
// ptrace.
std::string tracedBy(const std::string& log) {
  // The shell expands this: with ASAN_OPTIONS set to a=1 it becomes a=1:detect_leaks=0, and with
  // it unset or empty just detect_leaks=0, with no stray colon.
  const std::string noLeakCheck = "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0";
  return noLeakCheck + " strace -f -y -e trace=read,write,writev,poll,ppoll -o " + shellQuote(log) + " ";
}

DeviceCalls callsOn(const std::string& log, const std::string& device) {
  // With -f, strace may put a process number first, so "123 write(5</dev/pts/3>" gives "write". A
  // "<... write resumed>" line does not match, so an interrupted call is counted once.
  const std::regex call(R"(^(\d+ +)?(\w+)\()");
  DeviceCalls calls;
  std::istringstream lines(log);
  std::string line;
  while (std::getline(lines, line)) {
    std::smatch match;
    // The angle brackets belong to the search: without them /dev/pts/1 would also match
    // /dev/pts/12.
    if (line.find("<" + device + ">") == std::string::npos || !std::regex_search(line, match, call)) continue;
    const std::string name = match[2];
    if (name == "write" || name == "writev") ++calls.writes;
    if (name == "poll" || name == "ppoll") ++calls.polls;
    if (name == "read") ++calls.reads;
  }
  return calls;
}

// A one-program dump and its two program changes, 101 bytes, reach the
// device in a few writes, not one a byte: from the text-mode program and
// from the librarian, which asks first whether a K1 answers on the channel.
TEST_F(MidiEndToEnd, ASendReachesTheDeviceInAFewWrites) {
  writeLibrary();
  {
    PtyK1 k1;
    const std::string log = dir.file("vorquill.strace");
    // The shell writes status.txt when the program ends, then sleeps so that the session stays up
    // and can still be dumped on failure.
    TmuxSession session("sh -c " + shellQuote(tracedBy(log) + kProgram + " --midi " + k1.slavePath() +
                                              " 2> stderr.txt; echo $? > status.txt; exec sleep 600"),
                        dir.path().string());
    ASSERT_TRUE(session.waitForText(4, "ESC to quit:1")) << session.dump();
    session.sendKeys("Enter Enter");
    ASSERT_TRUE(session.waitForText(15, "change patch:")) << session.dump();
    session.sendKeys("Enter");
    ASSERT_TRUE(session.waitForText(13, "...Sent to K1")) << session.dump();
    ASSERT_TRUE(k1.waitForBytes(2 + sysex::kOneSingleLength + 2));
    session.sendKeys("Escape Escape");
    ASSERT_TRUE(session.waitFor([&] { return !dir.read("status.txt").empty(); })) << session.dump();
    EXPECT_EQ(dir.read("status.txt"), "0\n") << dir.read("stderr.txt");
    // Checked after the program has ended, so bytes beyond the two program changes and the dump
    // would show here.
    EXPECT_EQ(k1.received().size(), 2 + sysex::kOneSingleLength + 2);
    const DeviceCalls calls = callsOn(dir.read("vorquill.strace"), k1.slavePath());
    // Without this lower bound, a log that never mentions the device would count zero writes and
    // pass the limit below.
    EXPECT_GT(calls.writes, 0) << "strace saw the device";
    EXPECT_LE(calls.writes, 8) << "polls " << calls.polls << ", reads " << calls.reads;
  }
  {
    PtyK1 k1;
    const std::string log = dir.file("library.strace");
    const std::string output =
        shellOutput(tracedBy(log) + kLibraryTool + " send 1 --to IA1 --channel 1 --no-history --no-verify --library " +
                    shellQuote(dir.path().string()) + " --midi " + k1.slavePath() + " 2>&1; echo status=$?");
    ASSERT_NE(output.find("status=0"), std::string::npos) << output;
    // The last bytes may still be on their way to the K1 when the command ends.
    const std::size_t sent = sysex::kMachineIdRequestLength + 2 + sysex::kOneSingleLength + 2;
    EXPECT_TRUE(k1.waitForBytes(sent));
    EXPECT_EQ(k1.received().size(), sent);
    const DeviceCalls calls = callsOn(dir.read("library.strace"), k1.slavePath());
    EXPECT_GT(calls.writes, 0) << "strace saw the device";
    EXPECT_LE(calls.writes, 8) << "polls " << calls.polls << ", reads " << calls.reads;
  }
}

TEST(MidiListing, ListsTheDevicesAndEnds) {
  const std::string output = shellOutput(kProgram + " --list-midi < /dev/null 2>&1; echo status=$?");
  // Either opening is right, as the machine's devices are unknown. Matching at position 0 also
  // shows that nothing, stderr included, was printed before it.
  const bool listed = output.rfind("MIDI devices found:\n", 0) == 0 || output.rfind("No MIDI devices found", 0) == 0;
  EXPECT_TRUE(listed) << output;
  EXPECT_NE(output.find("status=0"), std::string::npos) << output;
}

}  // namespace
}  // namespace vorquill
