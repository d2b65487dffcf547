#include <string>
#include <vector>

#include "command_support.h"
#include "common/shown_text.h"
#include "dump_file.h"
#include "k1/location.h"
#include "k1/sysex.h"
#include "k1_session.h"
#include "tool_commands.h"
#include "tool_error.h"

namespace vorquill::tool {
namespace {

const char* const kRestoreHelp =
    "Usage: vorquill-library restore FILE.syx ... [--midi DEVICE] [--channel C]\n"
    "\n"
    "Sends every single, multi and block dump in the files to the K1, each to the\n"
    "memory and location it names, on the K1's channel whatever channel it was\n"
    "made on: the way back from a backup's k1-backup.syx. Each dump waits for the\n"
    "K1's answer; any answer but write complete, or none, stops the run at once,\n"
    "and what was restored and what was not is listed. Messages that are not K1\n"
    "dumps are skipped with a note; a damaged dump (cut off, a wrong checksum)\n"
    "stops the run before anything is sent. Program changes frame the dumps as\n"
    "send's do.\n"
    "\n"
    "Options:\n";

const char* const kRestoreExit =
    "\nExit status: 0 all restored, 1 not all restored, 2 usage error, 130\n"
    "interrupted.\n";

struct Source {
  std::string file;
  FileDump dump;
};

std::string names(const std::vector<Source>& sources, std::size_t from, std::size_t to) {
  if (from >= to) return "nothing";
  std::string text;
  for (std::size_t i = from; i < to; ++i) text += (i == from ? "" : ", ") + dumpName(sources[i].dump.header);
  return text;
}

std::string counted(std::size_t dumps) { return std::to_string(dumps) + (dumps == 1 ? " dump" : " dumps"); }

}  // namespace

int restoreCommand(const Arguments& arguments, Io io) {
  std::vector<OptionSpec> options;
  addK1Options(options);
  const Parsed parsed = parseArguments("restore", arguments, options);
  if (parsed.help) {
    io.out << kRestoreHelp << k1OptionsHelp() << kRestoreExit;
    return 0;
  }
  if (parsed.operands().empty()) throw UsageError("restore: name at least one SysEx file");
  channelOption("restore", parsed);

  std::vector<Source> sources;
  int problems = 0;
  for (const std::string& name : parsed.operands()) {
    const std::string shown = shownText(name);
    const InputFile input = readInput(name);
    if (!input.unreadable.empty()) {
      io.err << shown << ": problem: " << input.unreadable << "\n";
      ++problems;
      continue;
    }
    DumpFileContents found = readDumpFile(input.contents);
    for (Notice& notice : found.notices) {
      notice.file = shown;
      if (notice.kind == Notice::Kind::problem) ++problems;
      io.err << noticeLine(notice) << "\n";
    }
    for (FileDump& dump : found.dumps) sources.push_back({shown, std::move(dump)});
  }
  if (problems > 0) {
    throw ToolError(std::to_string(problems) + (problems == 1 ? " problem" : " problems") +
                    " in the files; nothing was sent");
  }
  if (sources.empty()) throw ToolError("the files hold no K1 dump; nothing was sent");

  K1Session session("restore", parsed, io);
  const int channel = session.channel();
  std::vector<Bytes> messages;
  for (const Source& source : sources) {
    Bytes message = source.dump.message;
    message[sysex::kChannelOffset] = static_cast<char>(channel - 1);
    messages.push_back(std::move(message));
  }
  WriteRun run;
  {
    Progress progress(io, session.clock(), "restore", static_cast<int>(messages.size()), "dumps");
    run = writeDumps(
        session.link(), channel, messages,
        [&](std::size_t done, std::size_t bytes) {
          const double part =
              done < messages.size() ? static_cast<double>(bytes) / static_cast<double>(messages[done].size()) : 0;
          progress.show(static_cast<double>(done) + part);
        },
        session.stop());
  }
  // writeDumps selects the first single location written.
  std::string selected;
  for (std::size_t i = 0; i < run.written && selected.empty() && run.problem != Problem::interfaceTimedOut; ++i) {
    const auto locations = singleLocationsOf(messages[i]);
    if (!locations.empty())
      selected = "\n" + std::string(kProgramName) + ": " + formatLocation(locations.front()) + " is selected";
  }
  if (run.problem == Problem::none) {
    io.err << kProgramName << ": restored " << counted(sources.size()) << " on MIDI channel " << channel << ": "
           << names(sources, 0, sources.size()) << selected << "\n";
    return 0;
  }
  const std::string line = std::string("\n") + kProgramName + ": ";
  const auto lists = [&](std::size_t notFrom) {
    std::string text = line + "restored: " + names(sources, 0, run.written);
    if (notFrom > run.written) text += line + "not known: " + names(sources, run.written, notFrom);
    if (notFrom < sources.size()) text += line + "not restored: " + names(sources, notFrom, sources.size());
    return text;
  };
  if (run.problem == Problem::stopped) throw Interrupted("interrupted" + lists(run.written) + selected);
  if (run.written >= sources.size()) {
    throw ToolError("restored everything, then " + problemText(run.problem) + " at the closing program change");
  }
  const Source& failed = sources.at(run.written);
  const std::string what = "the " + dumpName(failed.dump.header) + " of " + failed.file + " (offset " +
                           std::to_string(failed.dump.offset) + ")";
  if (isRefusal(run.problem)) {
    throw ToolError(problemText(run.problem) + ": the K1 did not write " + what + lists(run.written));
  }
  throw ToolError(problemText(run.problem) + " after " + what + "; whether the K1 wrote it is not known; " +
                  whatToCheck(run.problem) + lists(run.written + 1) + selected);
}

}  // namespace vorquill::tool
