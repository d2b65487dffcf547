#include "session/dump_writes.h"

#include "base/tool_error.h"
#include "k1/location.h"
#include "k1/sysex.h"
#include "session/problem_texts.h"
#include "session/progress.h"

namespace vorquill::tool {
namespace {

// The single location that writeDumps selects once the first `written`
// dumps are in: the first written.
std::optional<int> firstSingleOf(const WritePlan& plan, std::size_t written) {
  for (std::size_t i = 0; i < written && i < plan.dumps.size(); ++i) {
    const std::vector<int> locations = singleLocationsOf(plan.dumps[i].message);
    if (!locations.empty()) return locations.front();
  }
  return std::nullopt;
}

// The lines after a run that stopped: the dumps before `unknownFrom` were
// written, those up to `notFrom` may or may not have been, the rest were
// not.
std::string outcomeLines(const WritePlan& plan, std::size_t unknownFrom, std::size_t notFrom) {
  const auto listed = [&](std::size_t from, std::size_t to) {
    return from < to ? plan.listed(from, to) : std::string("nothing");
  };
  const std::string line = std::string("\n") + kProgramName + ": ";
  std::string text = line + "written: " + listed(0, unknownFrom);
  if (notFrom > unknownFrom) text += line + "not known: " + listed(unknownFrom, notFrom);
  if (notFrom < plan.dumps.size()) text += line + "not written: " + listed(notFrom, plan.dumps.size());
  return text;
}

}  // namespace

WriteRun runWrites(K1Session& session, int channel, const WritePlan& plan) {
  std::vector<Bytes> messages;
  std::vector<double> before;  // the units of the dumps before each
  double total = 0;
  for (const PlannedWrite& dump : plan.dumps) {
    messages.push_back(dump.message);
    messages.back()[sysex::kChannelOffset] = static_cast<char>(channel - 1);
    before.push_back(total);
    total += dump.units;
  }
  Progress progress(session.io(), session.clock(), plan.what, static_cast<int>(total), plan.unit);
  return writeDumps(
      session.link(), channel, messages,
      [&](std::size_t done, std::size_t bytes) {
        if (done >= messages.size()) return progress.show(total);
        const double part = static_cast<double>(bytes) / static_cast<double>(messages[done].size());
        progress.show(before[done] + plan.dumps[done].units * part);
      },
      session.stop());
}

int reportWrites(Io io, int channel, const WritePlan& plan, const WriteRun& run) {
  const std::size_t count = plan.dumps.size();
  // After a timed-out interface no closing program change was sent.
  const std::optional<int> firstSingle = firstSingleOf(plan, run.written);
  const std::optional<int> selected = run.problem == Problem::interfaceTimedOut ? std::nullopt : firstSingle;
  if (run.problem == Problem::none) {
    io.err << kProgramName << ": " << plan.done(channel, selected) << "\n";
    return 0;
  }
  const std::string selectedLine =
      selected ? std::string("\n") + kProgramName + ": " + formatLocation(*selected) + " is selected" : "";
  if (run.problem == Problem::stopped) {
    throw Interrupted("interrupted" + outcomeLines(plan, run.written, run.written) + selectedLine);
  }
  if (run.written >= count) {  // the closing program change did not go out
    throw ToolError("wrote " + plan.listed(0, count) + ", then " + problemText(run.problem) +
                    (firstSingle ? " before " + formatLocation(*firstSingle) + " could be selected" : ""));
  }
  const PlannedWrite& failed = plan.dumps[run.written];
  if (isRefusal(run.problem)) {
    const std::string advice = whatToCheck(run.problem, sysex::identify(failed.message).memory);
    throw ToolError(problemText(run.problem) + ": the K1 did not write " + failed.stoppedAt +
                    (advice.empty() ? "" : "; " + advice) + outcomeLines(plan, run.written, run.written) +
                    selectedLine);
  }
  throw ToolError(problemText(run.problem) + " after " + failed.stoppedAt + "; whether the K1 wrote " +
                  (failed.several ? "them" : "it") + " is not known; " + whatToCheck(run.problem) +
                  outcomeLines(plan, run.written, run.written + 1) + selectedLine);
}

std::string locationRange(int first, int count) {
  return count <= 1 ? formatLocation(first) : formatLocation(first) + "-" + formatLocation(first + count - 1);
}

std::string numberRange(int first, int count) {
  return count <= 1 ? std::to_string(first) : std::to_string(first) + "-" + std::to_string(first + count - 1);
}

}  // namespace vorquill::tool
