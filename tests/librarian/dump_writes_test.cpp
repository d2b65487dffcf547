// The one report of send and restore: every way a run of dumps can end.
#include "librarian/session/dump_writes.h"

#include <gtest/gtest.h>

#include <sstream>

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
    const Bytes message = singles ? oneSingleDump(record, first + i)
                                  : sysex::oneMultiDump(Bytes(sysex::kMultiDataLength, '\x10'), 0, i, 1);
    plan.dumps.push_back({message, 1, "dump " + std::to_string(i), i == 2});
  }
  plan.listed = [](std::size_t from, std::size_t to) {
    std::string text;
    for (std::size_t i = from; i < to; ++i) text += (i == from ? "d" : " d") + std::to_string(i);
    return text;
  };
  plan.done = [](int channel, std::optional<int> selected) {
    return "all on " + std::to_string(channel) + (selected ? ", " + std::to_string(*selected) + " plays" : "");
  };
  return plan;
}

struct Report {
  int status;
  std::string text;  // the line printed on standard output, or the error's text
};

Report report(const tool::WritePlan& plan, std::size_t written, Problem problem) {
  std::ostringstream out;
  std::ostringstream err;
  try {
    tool::WriteOutcome outcome;
    outcome.run = WriteRun{written, problem, 0};
    const int status = tool::reportWrites({out, err}, 3, plan, outcome);
    EXPECT_EQ(err.str(), "");
    return {status, out.str()};
  } catch (const tool::ToolError& error) {
    return {error.exitStatus(), error.what()};
  }
}

TEST(ReportWrites, SaysWhatWasWrittenWhatMayBeAndWhatWasNot) {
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
      {"closing program change lost", planOf(true), 3, Problem::interfaceTimedOut, 1,
       "wrote d0 d1 d2, then MIDI interface not responding before IA2 could be selected"},
      {"multis, interrupted", planOf(false), 1, Problem::stopped, 130,
       "interrupted" + line + "written: d0" + line + "not written: d1 d2"},
  };
  for (const auto& c : cases) {
    const Report result = report(c.plan, c.written, c.problem);
    EXPECT_EQ(result.status, c.status) << c.what;
    EXPECT_EQ(result.text, c.says) << c.what;
  }
}

}  // namespace
}  // namespace vorquill
