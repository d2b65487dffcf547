#include "flow/send_patch.h"

#include "flow/program.h"
#include "k1/answer_texts.h"
#include "k1/transfer.h"

namespace vorquill {
namespace {

constexpr int kStatusRow = 13;
constexpr int kStatusColumn = 6;
const Bytes kTrailingBlanks(20, ' ');

}  // namespace

void sendCurrentPatch(Program& program) {
  Console& console = program.console;
  const Library& library = program.library;
  const Selection& selection = program.selection;
  console.locate(kStatusRow, kStatusColumn);
  const int recordNo = library.recordOfPatch(selection.patchNo);
  if (recordNo == 0) {
    console.printText("...Patch not in data file");
    console.beep();
    return;
  }
  const Bytes patchRecord = library.readDataRecord(recordNo);
  if (patchRecord.size() < static_cast<std::size_t>(libraryFormat::recordSize)) {
    // The data file's incomplete last record: a dump needs all 87 bytes.
    console.printText("...Patch record incomplete");
    console.beep();
    return;
  }
  console.locate(kStatusRow, kStatusColumn);
  console.printText("Sending..." + Bytes(30, ' '));
  program.ports.reopenIfGone();

  // In one write: a console that shows each write at once would show
  // "..." over "Sending..." first.
  const auto showAnswer = [&console](const SendOutcome& outcome) {
    console.locate(kStatusRow, kStatusColumn);
    console.printText("..." + Bytes(answerTextOf(outcome.replyCode)) + kTrailingBlanks);
  };
  const SendOutcome outcome = sendSingle(program.ports, program.clock, patchRecord,
                                         Destination{selection.midiChannel, selection.k1Program}, showAnswer);
  if (outcome.interfaceTimedOut) {
    console.locate(kStatusRow, kStatusColumn);
    console.printText("..." + Bytes(answerText::kInterfaceNotResponding) + kTrailingBlanks);
    console.beep();
  }
}

}  // namespace vorquill
