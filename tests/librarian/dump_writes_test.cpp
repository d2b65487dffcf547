// The one report of send and restore: every way a run of dumps can end.
#include "librarian/session/dump_writes.h"

#include <gtest/gtest.h>

#include <sstream>

#include "k1/memory_image.h"
#include "k1/sysex.h"
#include "librarian/base/tool_error.h"
#include "support/k1_dumps.h"

namespace vorquill {
namespace {

using namespace vorquill::testing;

// Three dumps: singles to IA2, IA3 and IA4 (from `first` on), or three
// multis.
tool::WritePlan planOf(bool singles, int first = 1) {
  tool::WritePlan plan;
  plan.what = "test";
  plan.unit = "dumps";
  for (int i = 0; i < 3; ++i) {
    const Bytes record = k1Record("D" + std::to_string(i));
    // Places count from zero through the internal memory and on into the card: the default first
    // of 1 gives IA2, IA3 and IA4, while 65 makes the first dump go to EA2. The refusal cases rely
    // on this to get the advice for the card.
    const Bytes message = singles ? oneSingleDump(record, first + i)
                                  : sysex::oneMultiDump(Bytes(sysex::kMultiDataLength, '\x10'), 0, i, 1);
    // The last member is true for dump 2 alone. That is the dump for which the report is expected
    // to say "wrote them" instead of "wrote it".
    plan.dumps.push_back({message, 1, "dump " + std::to_string(i), i == 2});
  }
  // The range is half open: listed(1, 3) gives "d1 d2", and an empty range gives an empty text.
  // The "nothing" in the expected reports is therefore the report's own word.
  plan.listed = [](std::size_t from, std::size_t to) {
    std::string text;
    for (std::size_t i = from; i < to; ++i) text += (i == from ? "d" : " d") + std::to_string(i);
    return text;
  };
  // Without a selected place the text ends after the channel. This is how the tests see that no
  // program change is claimed for multis, or after one that was lost.
  plan.done = [](int channel, std::optional<int> selected) {
    return "all on " + std::to_string(channel) + (selected ? ", " + std::to_string(*selected) + " plays" : "");
  };
  return plan;
}

// Holds both ways a report can end, a returned status or a thrown ToolError, so that the tables
// can compare them alike. The error's text is empty when nothing was thrown.
struct Report {
  int status;
  std::string out;   // what was printed on standard output
  std::string text;  // the error's text
  std::string err;   // what was printed on standard error
};

// The streams live outside the try block, so what was printed before a throw is still there to be
// compared. The 3 is the channel that comes back in "all on 3".
Report report(const tool::WritePlan& plan, const tool::WriteOutcome& outcome) {
  std::ostringstream out;
  std::ostringstream err;
  try {
    const int status = tool::reportWrites({out, err}, 3, plan, outcome);
    return {status, out.str(), "", err.str()};
  } catch (const tool::ToolError& error) {
    return {error.exitStatus(), out.str(), error.what(), err.str()};
  }
}

// A run that ended with this problem after so many dumps were written; three dumps and
// Problem::none make a complete one. Reading back, a history entry or a lost program change are
// added by the test that needs them.
tool::WriteOutcome ran(std::size_t written, Problem problem) {
  tool::WriteOutcome outcome;
  outcome.run = WriteRun{written, problem, 0, 0};
  return outcome;
}

// The count of written dumps is also the index of the dump that met the problem. With one written,
// a refusal gives "written: d0" and "not written: d1 d2", but a missing answer puts d1 under "not
// known" and leaves only d2 as not written. The line about the selected place is expected only if
// at least one single was written and the interface still takes bytes.
TEST(ReportWrites, SaysWhatWasWrittenWhatMayBeAndWhatWasNot) {
  // Joins the parts of an error's text. The first part has no program name before it, because the
  // text is taken from the exception and not from a stream.
  const std::string line = "\nvorquill-library: ";
  const struct {
    const char* what;
    tool::WritePlan plan;
    std::size_t written;
    Problem problem;
    int status;
    std::string says;
  } cases[] = {
      {"all written", planOf(true), 3, Problem::none, 0, "vorquill-library: all on 3, 1 plays\n"},
      {"multis only", planOf(false), 3, Problem::none, 0, "vorquill-library: all on 3\n"},
      {"interrupted", planOf(true), 1, Problem::stopped, 130,
       "interrupted" + line + "written: d0" + line + "not written: d1 d2" + line + "IA2 is selected"},
      // Each refusal says which of the K1's settings to change, for the memory written.
      {"refused at once", planOf(true), 0, Problem::writeProtected, 1,
       "K1 memory protect on: the K1 did not write dump 0; turn INT PROTECT off among the K1's SYSTEM settings "
       "to write its internal memory" +
           line + "written: nothing" + line + "not written: d0 d1 d2"},
      {"the card refused", planOf(true, 65), 1, Problem::writeProtected, 1,
       "K1 memory protect on: the K1 did not write dump 1; turn CARD PROTECT off among the K1's SYSTEM settings "
       "to write the card" +
           line + "written: d0" + line + "not written: d1 d2" + line + "EA2 is selected"},
      {"refused later", planOf(true, 65), 1, Problem::noCard, 1,
       "No card in K1: the K1 did not write dump 1; check that a card is in the K1's card slot" + line + "written: d0" +
           line + "not written: d1 d2" + line + "EA2 is selected"},
      {"a write error", planOf(true), 0, Problem::writeError, 1,
       "K1 write error: the K1 did not write dump 0" + line + "written: nothing" + line + "not written: d0 d1 d2"},
      {"no answer", planOf(true), 1, Problem::noAnswer, 1,
       "K1 not responding after dump 1; whether the K1 wrote it is not known; check that the K1's MIDI OUT is "
       "connected to the interface's MIDI IN, and that the K1 has MIDI exclusive receive on (RCV EXCL, among its "
       "MIDI settings)" +
           line + "written: d0" + line + "not known: d1" + line + "not written: d2" + line + "IA2 is selected"},
      {"no answer to a block", planOf(true), 2, Problem::noAnswer, 1,
       "K1 not responding after dump 2; whether the K1 wrote them is not known; check that the K1's MIDI OUT is "
       "connected to the interface's MIDI IN, and that the K1 has MIDI exclusive receive on (RCV EXCL, among its "
       "MIDI settings)" +
           line + "written: d0 d1" + line + "not known: d2" + line + "IA2 is selected"},
      // No program change went out after the interface stopped taking bytes.
      {"interface gone", planOf(true), 1, Problem::interfaceTimedOut, 1,
       "MIDI interface not responding after dump 1; whether the K1 wrote it is not known; check that the MIDI "
       "interface is plugged in and works" +
           line + "written: d0" + line + "not known: d1" + line + "not written: d2"},
      {"multis, interrupted", planOf(false), 1, Problem::stopped, 130,
       "interrupted" + line + "written: d0" + line + "not written: d1 d2"},
  };
  for (const auto& c : cases) {
    const Report result = report(c.plan, ran(c.written, c.problem));
    EXPECT_EQ(result.status, c.status) << c.what;
    // A complete run speaks on standard output and a failed one through its error, so one expected
    // text serves for both.
    EXPECT_EQ(c.status == 0 ? result.out : result.text, c.says) << c.what;
    EXPECT_EQ(result.err, "") << c.what;
    if (c.status != 0) {
      EXPECT_EQ(result.out, "") << c.what;
    }
  }
}

// What was read back, and the history entry, go to standard output however
// the run went; each place written but not verified is a problem, with why.
TEST(ReportWrites, SaysForEachPlaceWhetherItWasVerified) {
  const std::string line = "\nvorquill-library: ";
  // The entry names all the places of the plan, not just those written: the interrupted case wrote
  // only IA2 and still expects IA2-IA4 here.
  const std::string kept =
      "vorquill-library: history entry 7 keeps what IA2-IA4 held; 'vorquill-library undo 7' "
      "puts it back\n";
  const MemoryPlace ia2{false, 1};
  const MemoryPlace ia3{false, 2};
  const MemoryPlace ia4{false, 3};
  // Takes the outcome by value and returns the changed copy, so that calls can be nested in the
  // table. In each case the two lists together name exactly the places that were written, and the
  // entry number has to match the 7 in the expected text.
  const auto withReadBack = [](tool::WriteOutcome outcome, std::vector<MemoryPlace> verified,
                               std::vector<tool::NotVerified> notVerified) {
    outcome.entry = 7;
    outcome.readBack = true;
    outcome.verified = std::move(verified);
    outcome.notVerified = std::move(notVerified);
    return outcome;
  };
  // Marks the closing program change as lost. The run then fails even if every dump was written,
  // and ", 1 plays" goes from the success line.
  const auto selectLost = [](tool::WriteOutcome outcome) {
    outcome.selectFailed = true;
    return outcome;
  };
  // This reason already carries the advice to check the interface. The case that uses it expects
  // the sentence about selecting IA2 without that advice, whereas the case with only the program
  // change lost expects it there.
  const std::string interfaceGone =
      "reading back: MIDI interface not responding; check that the MIDI interface is plugged in and works";
  tool::WriteOutcome disagreed = ran(1, Problem::answersDisagree);
  // The expected text fixes the order and the wording: answerCode is named first, 0x40 as "write
  // complete", then otherCode, 0x42 as "K1 memory protect on". Since one of the two is a refusal,
  // the advice about INT PROTECT is expected as well.
  disagreed.run.answerCode = 0x40;
  disagreed.run.otherCode = 0x42;
  // Output and error text are separate here because a failed run can fill both. Neighbouring
  // places are expected as a range, even when there are only two: IA2-IA3, but IA2, IA4 when IA3
  // differs.
  const struct {
    const char* what;
    tool::WriteOutcome outcome;
    int status;
    std::string out;
    std::string text;
  } cases[] = {
      {"all verified", withReadBack(ran(3, Problem::none), {ia2, ia3, ia4}, {}), 0,
       "vorquill-library: all on 3, 1 plays\nvorquill-library: verified: IA2-IA4 (read back as written)\n" + kept, ""},
      {"one differs", withReadBack(ran(3, Problem::none), {ia2, ia4}, {{{ia3}, "read back, it differs"}}), 1,
       "vorquill-library: all on 3, 1 plays\nvorquill-library: verified: IA2, IA4 (read back as written)\n" + kept,
       "written but not verified: IA3 (read back, it differs)"},
      // No place could be read, nor the first location selected.
      {"the interface gone while reading back",
       selectLost(withReadBack(ran(3, Problem::none), {}, {{{ia2, ia3, ia4}, interfaceGone}})), 1,
       "vorquill-library: all on 3\n" + kept,
       "written but not verified: IA2-IA4 (" + interfaceGone + ")" + line +
           "MIDI interface not responding before IA2 could be selected"},
      {"the closing program change lost", selectLost(ran(3, Problem::none)), 1, "vorquill-library: all on 3\n",
       "MIDI interface not responding before IA2 could be selected; check that the MIDI interface is plugged in and "
       "works"},
      {"stopped, what was written verified", withReadBack(ran(2, Problem::writeError), {ia2, ia3}, {}), 1,
       "vorquill-library: verified: IA2-IA3 (read back as written)\n" + kept,
       "K1 write error: the K1 did not write dump 2" + line + "written: d0 d1" + line + "not written: d2" + line +
           "IA2 is selected"},
      {"interrupted before reading back",
       withReadBack(ran(1, Problem::stopped), {}, {{{ia2}, "interrupted before they were read back"}}), 130, kept,
       "interrupted" + line + "written: d0" + line + "not written: d1 d2" + line + "IA2 is selected" + line +
           "written but not verified: IA2 (interrupted before they were read back)"},
      {"answers that disagree", disagreed, 1, "",
       "two different answers came for dump 1: \"write complete\", then \"K1 memory protect on\"; whether the K1 "
       "wrote it is not known; check that nothing between the K1 and the interface (a merger, a MIDI thru box) "
       "repeats or mixes messages; turn INT PROTECT off among the K1's SYSTEM settings to write its internal memory" +
           line + "written: d0" + line + "not known: d1" + line + "not written: d2" + line + "IA2 is selected"},
  };
  for (const auto& c : cases) {
    // Every outcome is reported against the same three singles, so the places in the table have to
    // be among IA2 to IA4.
    const Report result = report(planOf(true), c.outcome);
    EXPECT_EQ(result.status, c.status) << c.what;
    EXPECT_EQ(result.out, c.out) << c.what;
    EXPECT_EQ(result.text, c.text) << c.what;
    EXPECT_EQ(result.err, "") << c.what;
  }
}

}  // namespace
}  // namespace vorquill
