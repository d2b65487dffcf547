// doctor in process, with the simulated K1s on a clock that moves only while
// it waits: every line it prints, and its exit status.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/tool_run.h"

namespace vorquill {
namespace {

using namespace vorquill::testing;

// The expected output is put together from these pieces, in the order doctor prints them. The
// device's name is part of this line, so the cases for sim:protect, sim:nocard and sim:silent
// spell it out themselves.
const std::string kDevice = "ok: the MIDI device sim opens and takes bytes\n";
const std::string kFound = "ok: a K1 answers on MIDI channel 1\n";
// Patch names are printed with their padding to ten characters, so the blanks inside the quotes
// are part of what is compared.
const std::string kProgram =
    "ok: IA1 'Grand 1   ' came back with a right checksum: the K1's MIDI exclusive receive and send work\n"
    // The simulated K1 answers 10 ms after a message has come in.
    "ok: the K1 answers 10 ms after a request has reached it\n"
    "ok: the singles IA1-ID8, read twice, came back the same 2825 bytes with right checksums: the cable and the "
    "interface are clean\n";
const std::string kCard = "ok: a card is in the K1: EA1 'Warm 1    ' came back\n";
const std::string kNoCard =
    "note: no card in the K1: it answered \"No card in K1\" for EA1; EA1 to eD8 can be neither read nor written "
    "until one is in its card slot\n";
// Starts in lower case because it follows a semicolon in both kinds of "no K1 answered" line, with
// and without --channel.
const std::string kNoAnswer =
    "check that the K1's MIDI OUT is connected to the interface's MIDI IN, and that the K1 has MIDI exclusive "
    "receive on (RCV EXCL, among its MIDI settings)\n";

// The whole of standard output is compared, so a line that is added, lost or out of order fails
// the case. Only FAILED lines count towards the last line and the exit status: sim:protect has two
// and ends with "2 checks failed" and status 1, while the "note" and "not checked" lines leave the
// status at 0.
TEST(Doctor, SaysEachCheckInTheK1sTermsWithWhatToDo) {
  const struct {
    std::vector<std::string> arguments;
    int status;
    std::string out;
  } cases[] = {
      {{"--midi", "sim"},
       0,
       kDevice + kFound + kProgram + kCard +
           "not checked: memory protect: --write-test writes IA1 back with the sound it holds, to find out\n"
           "every check passed\n"},
      {{"--midi", "sim", "--write-test"},
       0,
       kDevice + kFound + kProgram + kCard +
           "ok: IA1 was written with the sound it held and reads back the same: memory protect is off for the "
           "internal memory\n"
           "ok: EA1 was written with the sound it held and reads back the same: memory protect is off for the card\n"
           "every check passed\n"},
      // Memory protect is a failed check, for each memory.
      {{"--midi", "sim:protect", "--write-test"},
       1,
       "ok: the MIDI device sim:protect opens and takes bytes\n" + kFound + kProgram + kCard +
           "FAILED: K1 memory protect on: the K1 did not write IA1, which keeps its sound; turn INT PROTECT off "
           "among the K1's SYSTEM settings to write its internal memory\n"
           "FAILED: K1 memory protect on: the K1 did not write EA1, which keeps its sound; turn CARD PROTECT off "
           "among the K1's SYSTEM settings to write the card\n"
           "2 checks failed\n"},
      // A K1 without a card is no fault; the card is not written.
      {{"--midi", "sim:nocard", "--write-test"},
       0,
       "ok: the MIDI device sim:nocard opens and takes bytes\n" + kFound + kProgram + kNoCard +
           "ok: IA1 was written with the sound it held and reads back the same: memory protect is off for the "
           "internal memory\n"
           "every check passed\n"},
      {{"--midi", "sim:silent", "--write-test"},
       1,
       "ok: the MIDI device sim:silent opens and takes bytes\n"
       "FAILED: no K1 answered on MIDI channels 1 to 16; " +
           kNoAnswer +
           "not checked: the rest, which needs a K1 that answers\n"
           "1 check failed\n"},
      {{"--midi", "sim:silent", "--channel", "4"},
       1,
       "ok: the MIDI device sim:silent opens and takes bytes\n"
       "FAILED: no K1 answered on channel 4, nor on any other channel; " +
           kNoAnswer +
           "not checked: the rest, which needs a K1 that answers\n"
           "1 check failed\n"},
      // The wrong channel fails, and the K1 found is checked all the same.
      {{"--midi", "sim", "--channel", "5"},
       1,
       kDevice +
           "FAILED: no K1 answered on channel 5; a K1 answered on channel 1: use --channel 1; the checks below are "
           "of the K1 on channel 1\n" +
           kProgram + kCard +
           "not checked: memory protect: --write-test writes IA1 back with the sound it holds, to find out\n"
           "1 check failed\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = {"doctor"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const ToolOutcome result = runLibraryToolOnClock(arguments);
    // Every case needs the device's name as its second argument, since it labels the failures
    // here. A third argument is added when there is one, which gives "sim --write-test", or "sim
    // --channel" without the number.
    const std::string named = c.arguments[1] + (c.arguments.size() > 2 ? " " + c.arguments[2] : "");
    EXPECT_EQ(result.status, c.status) << named << ": " << result.out << result.err;
    EXPECT_EQ(result.out, c.out) << named;
    // A failed check is a finding and belongs to standard output, so standard error stays empty
    // even where the status is 1.
    EXPECT_EQ(result.err, "") << named;
  }
}

TEST(Doctor, ADeviceThatDoesNotOpenIsAFailedCheck) {
  const ToolOutcome result = runLibraryToolOnClock({"doctor", "--midi", "sim:nothing"});
  EXPECT_EQ(result.status, 1) << "not a usage error: doctor found the fault";
  // What follows the name is the platform's own.
  EXPECT_EQ(result.out.rfind("FAILED: unknown MIDI device \"sim:nothing\"", 0), 0u) << result.out;
  // The leading newline makes sure that the closing text begins on a line of its own.
  const std::string end = "\nnot checked: the rest, which needs the MIDI device\n1 check failed\n";
  // Compares the tail of the output. The smaller of the two sizes keeps the subtraction from
  // wrapping below zero when the output is shorter than the expected end; substr would then throw
  // instead of the test reporting a mismatch.
  EXPECT_EQ(result.out.substr(result.out.size() - std::min(result.out.size(), end.size())), end) << result.out;
  // The clock moves only while doctor waits, so exactly zero means that it gave up without waiting
  // for an answer from a device that never opened.
  EXPECT_EQ(result.seconds, 0.0);
}

}  // namespace
}  // namespace vorquill
