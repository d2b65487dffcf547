/*
 * Writes a range of library patches to consecutive K1 locations. parseSend turns the command line
 * into a SendRequest, planSend loads the library and makes the dumps with the texts that describe
 * them, and sendCommand hands that plan to runWrites and reportWrites. A plan is all or nothing: a
 * patch that is missing or cannot be sent throws before the session is asked for. Dumps refer to
 * patches by record index, counted from the request's first patch, and patchesOf turns that index
 * back into patch numbers.
 */
#include <string>
#include <vector>

#include "common/escaped_text.h"
#include "host/library_files.h"
#include "k1/location.h"
#include "k1/memory_transfer.h"
#include "librarian/base/tool_error.h"
#include "librarian/commands/commands.h"
#include "librarian/content/program_library.h"
#include "librarian/session/dump_writes.h"
#include "librarian/session/k1_session.h"

namespace vorquill::tool {

namespace {

constexpr std::size_t kLocationCodeLength = 3;  // IA1
// The dumps are made before the K1's channel is known; the run puts it in.
constexpr int kAnyChannel = 1;

// What send was asked to write, and where.
struct SendRequest {
  int firstPatch = 1;
  int count = 1;
  int location = 0;  // of the first patch
};

// Throws UsageError for anything that is wrong with the command line.
SendRequest parseSend(const Parsed& parsed) {
  SendRequest request;
  // Indexing needs an operand to be there, so the command's synopsis must require one for the
  // Invocation to check.
  const std::string& text = parsed.operands()[0];
  const auto range = wholeNumberRange(text, libraryFormat::maxPatchCount);
  if (!range) {
    throw UsageError("send: patches are FIRST or FIRST-LAST, whole numbers from 1 to " +
                     std::to_string(libraryFormat::maxPatchCount) + ", not '" + escapedText(text) + "'");
  }
  if (range->second < range->first) throw UsageError("send: the range " + escapedText(text) + " runs backwards");
  request.firstPatch = range->first;
  // Both ends belong to the range: 5-8 is 4 patches, and a single patch is 1.
  request.count = range->second - range->first + 1;
  if (!parsed.has("to")) throw UsageError("send: --to CODE names the first K1 location (IA1 to eD8)");
  const std::string code = parsed.value("to", "");
  // The length is tested first, so parseLocation sees only codes of three characters.
  const auto location = code.size() == kLocationCodeLength ? parseLocation(code) : std::nullopt;
  if (!location) throw UsageError("send: '" + escapedText(code) + "' is no K1 location; they go from IA1 to eD8");
  request.location = *location;
  // The starting location counts as room: at kLastLocation itself room is 1, so one patch fits and
  // two are refused.
  const int room = kLastLocation - *location + 1;
  if (request.count > room) {
    throw UsageError("send: " + std::to_string(request.count) + " patches from " + formatLocation(*location) +
                     " would run past eD8, which is " + std::to_string(room) +
                     (room == 1 ? " location" : " locations") + " on; nothing was sent");
  }
  return request;
}

// "patches 1-4 to IA1-IA4", "patch 5 to IA5": the dumps from `from` to
// before `to`, which write consecutive patches to consecutive locations.
std::string patchesOf(const std::vector<PlannedDump>& dumps, std::size_t from, std::size_t to, int firstPatch) {
  // The range must hold at least one dump, since dumps[from] is read. With firstPatch 10 and a
  // first dump whose firstRecord is 8 and count is 1, the text names patch 18.
  int count = 0;
  for (std::size_t i = from; i < to; ++i) count += dumps[i].count;
  const PlannedDump& first = dumps[from];
  const int patch = firstPatch + static_cast<int>(first.firstRecord);
  return (count == 1 ? "patch " : "patches ") + numberRange(patch, count) + " to " +
         locationRange(first.firstLocation, count);
}

std::string dumpCounts(const std::vector<PlannedDump>& dumps) {
  int blocks = 0;
  int ones = 0;
  // The conditional picks which counter to increment. Dumps of 8, 8 and 1 patches give blocks 2
  // and ones 1, told as "2 block dumps and 1 one-program dump".
  for (const auto& dump : dumps) (dump.count > 1 ? blocks : ones)++;
  const auto counted = [](int n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
  };
  if (blocks == 0) return counted(ones, "one-program dump", "one-program dumps");
  if (ones == 0) return counted(blocks, "block dump", "block dumps");
  return counted(blocks, "block dump", "block dumps") + " and " +
         counted(ones, "one-program dump", "one-program dumps");
}

// The dumps that write the request's patches, each whole bank as one block
// dump. Nothing is sent when a patch cannot be: each is named on `io.err`,
// then ToolError is thrown.
WritePlan planSend(const SendRequest& request, const std::string& folder, Io io) {
  const auto files = libraryFolderFiles(folder);
  const Library library = loadForCommand(folder, *files);
  // The last patch is included: first 5 and count 4 give 8. parseSend checked only against the
  // format's maximum, so the range is held against this library's own count here.
  const int last = request.firstPatch + request.count - 1;
  if (last > library.patchCount) {
    throw ToolError("there is no patch " + std::to_string(last) + ": the library has " +
                    std::to_string(library.patchCount) + " patches; nothing was sent");
  }
  std::vector<Bytes> records;
  int refused = 0;
  int patch = request.firstPatch;
  for (PatchRecord& found : recordsForPatches(library, request.firstPatch, last)) {
    // patch advances with the loop, which relies on the records coming one for each patch and in
    // order. The check has to precede the move below, which empties found.record.
    const std::string why = whyUnsendable(library, patch++, found);
    if (!why.empty()) {
      io.err << kProgramName << ": " << why << "\n";
      ++refused;
    }
    records.push_back(std::move(found.record));
  }
  // Thrown only after the loop, so one run names every patch that stands in the way.
  if (refused > 0) {
    throw ToolError(std::to_string(refused) + (refused == 1 ? " patch" : " patches") +
                    " of the range cannot be sent; nothing was sent");
  }

  const std::vector<PlannedDump> dumps = planSingleWrites(records, request.location, kAnyChannel);
  const int firstPatch = request.firstPatch;
  WritePlan plan;
  plan.what = "send";
  plan.unit = "patches";
  for (std::size_t i = 0; i < dumps.size(); ++i) {
    const PlannedDump& dump = dumps[i];
    const bool block = dump.count > 1;
    // A block is described by its range of patches, a single dump by its patch's own label, so
    // that a stop can be pinned to what was being written.
    const std::string stoppedAt = block ? patchesOf(dumps, i, i + 1, firstPatch) + " (a block dump)"
                                        : patchLabel(library, firstPatch + static_cast<int>(dump.firstRecord)) +
                                              " to " + formatLocation(dump.firstLocation);
    plan.dumps.push_back({dump.message, static_cast<double>(dump.count), stoppedAt, block});
  }
  // The plan outlives this call, so its functions hold their own copies of dumps and firstPatch.
  plan.listed = [dumps, firstPatch](std::size_t from, std::size_t to) {
    return patchesOf(dumps, from, to, firstPatch);
  };
  plan.done = [dumps, firstPatch](int channel, std::optional<int> selected) {
    return "wrote " + patchesOf(dumps, 0, dumps.size(), firstPatch) + " on MIDI channel " + std::to_string(channel) +
           " (" + dumpCounts(dumps) + ")" + (selected ? "; " + formatLocation(*selected) + " is selected" : "");
  };
  return plan;
}

}  // namespace

// The order matters: the command line is checked before the folder is prepared, and the whole plan
// stands before call.channel() opens the session. An error in either of the first two steps
// therefore ends the command with no K1 session opened.
int sendCommand(Invocation& call) {
  const SendRequest request = parseSend(call.parsed);
  const WritePlan plan = planSend(request, call.folder(), call.io);
  // Where the history goes is known before anything is sent.
  historyFor(call.writes);
  const int channel = call.channel();
  const WriteOutcome outcome = runWrites(call.session(), channel, plan, call.writes);
  return reportWrites(call.io, channel, plan, outcome);
}

}  // namespace vorquill::tool
