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

namespace {

std::string counted(std::size_t dumps) { return std::to_string(dumps) + (dumps == 1 ? " dump" : " dumps"); }

// Every K1 dump of the files, in order, each to the memory and location it
// names. Nothing is sent when a file cannot be read or holds a damaged
// dump: its notices go to `io.err` with the rest, then ToolError is thrown.
WritePlan planRestore(const std::vector<std::string>& files, Io io) {
  WritePlan plan;
  plan.what = "restore";
  plan.unit = "dumps";
  std::vector<std::string> names;  // "singles IA1-ID8"
  int problems = 0;
  for (const std::string& name : files) {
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

int restoreCommand(Invocation& call) {
  const WritePlan plan = planRestore(call.operands(), call.io);
  // Where the history goes is known before anything is sent.
  historyFor(call.writes);
  const int channel = call.channel();
  const WriteOutcome outcome = runWrites(call.session(), channel, plan, call.writes);
  return reportWrites(call.io, channel, plan, outcome);
}

}  // namespace vorquill::tool
