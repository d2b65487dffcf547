#include <string>
#include <vector>

#include "common/escaped_text.h"
#include "k1/location.h"
#include "librarian/base/tool_error.h"
#include "librarian/commands/commands.h"
#include "librarian/files/input_files.h"
#include "librarian/import/dump_file.h"
#include "librarian/session/dump_writes.h"
#include "librarian/session/k1_session.h"

namespace vorquill::tool {

const CommandHelp kRestoreHelp = {
    "Sends every single, multi and block dump in the files to the K1, each to the\n"
    "memory and location it names, on the K1's channel whatever channel it was\n"
    "made on: the way back from a backup's k1-backup.syx. Each dump waits for the\n"
    "K1's answer; any answer but write complete, or none, stops the run at once,\n"
    "and what was restored and what was not is listed. Messages that are not K1\n"
    "dumps are skipped with a note; a damaged dump (cut off, a wrong checksum)\n"
    "stops the run before anything is sent. Program changes frame the dumps as\n"
    "send's do, and what the dumps write over is kept in the history first, and\n"
    "what they wrote read back, as send does.\n"
    "\n"
    "Options:\n",
    "Exit status: 0 all restored (and verified), 1 not all restored, not verified\n"
    "or a write error, 2 usage error, 130 interrupted.\n"};

namespace {

// What restore was asked to send.
struct RestoreRequest {
  std::vector<std::string> files;
  K1Options k1;
  WriteOptions writes;
};

// Throws UsageError for anything that is wrong with the command line.
RestoreRequest parseRestore(const Parsed& parsed) {
  if (parsed.operands().empty()) throw UsageError("restore: name at least one SysEx file");
  return {parsed.operands(), k1Options("restore", parsed), writeOptions("restore", parsed)};
}

std::string counted(std::size_t dumps) { return std::to_string(dumps) + (dumps == 1 ? " dump" : " dumps"); }

// Every K1 dump of the files, in order, each to the memory and location it
// names. Nothing is sent when a file cannot be read or holds a damaged
// dump: its notices go to `io.err` with the rest, then ToolError is thrown.
WritePlan planRestore(const RestoreRequest& request, Io io) {
  WritePlan plan;
  plan.what = "restore";
  plan.unit = "dumps";
  std::vector<std::string> names;  // "singles IA1-ID8"
  int problems = 0;
  for (const std::string& name : request.files) {
    const std::string shown = escapedPath(name);
    const InputFile input = readInput(name);
    if (!input.unreadable.empty()) {
      io.err << shown << ": problem: " << input.unreadable << "\n";
      ++problems;
      continue;
    }
    DumpFileContents found = readDumpFile(input.contents);
    problems += found.notices.count(Notice::Kind::problem);
    for (Notice& notice : found.notices.lines()) {
      notice.file = shown;
      printNotice(io, notice);
    }
    for (const FileDump& dump : found.dumps) {
      names.push_back(dumpName(dump.header));
      plan.dumps.push_back(
          {dump.message, 1, "the " + names.back() + " of " + shown + " (offset " + std::to_string(dump.offset) + ")"});
    }
  }
  if (problems > 0) {
    throw ToolError(std::to_string(problems) + (problems == 1 ? " problem" : " problems") +
                    " in the files; nothing was sent");
  }
  if (plan.dumps.empty()) throw ToolError("the files hold no K1 dump; nothing was sent");
  plan.listed = [names](std::size_t from, std::size_t to) {
    std::string text;
    for (std::size_t i = from; i < to; ++i) text += (i == from ? "" : ", ") + names[i];
    return text;
  };
  plan.done = [names, listed = plan.listed](int channel, std::optional<int> selected) {
    return "restored " + counted(names.size()) + " on MIDI channel " + std::to_string(channel) + ": " +
           listed(0, names.size()) +
           (selected ? "\n" + std::string(kProgramName) + ": " + formatLocation(*selected) + " is selected" : "");
  };
  return plan;
}

}  // namespace

int restoreCommand(const Parsed& parsed, Io io) {
  const RestoreRequest request = parseRestore(parsed);
  const WritePlan plan = planRestore(request, io);
  // Where the history goes is known before anything is sent.
  historyFor(request.writes);
  K1Session session(request.k1, io);
  session.link().setPace(request.writes.pace);
  const int channel = session.channelToWrite();
  const WriteOutcome outcome = runWrites(session, channel, plan, request.writes);
  return reportWrites(io, channel, plan, outcome);
}

}  // namespace vorquill::tool
