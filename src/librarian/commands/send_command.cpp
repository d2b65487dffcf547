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

const CommandHelp kSendHelp = {
    "Writes patches FIRST to LAST of the library (FIRST alone: one patch) into\n"
    "consecutive K1 locations from CODE, in the order of the location prompt's\n"
    "Right arrow: IA1 ... ID8, iA1 ... iD8, EA1 ... ED8, eA1 ... eD8. Each whole\n"
    "bank (32 patches to IA1, iA1, EA1 or eA1 on) goes as one block dump, every\n"
    "other location as a one-program dump. Each dump waits for the K1's answer;\n"
    "any answer but write complete, or none, stops the run at once, and what was\n"
    "written and what was not is listed. Before the first dump a program change\n"
    "selects a location that is not written (a multi when the run writes every\n"
    "single's number), and the K1 is given 150 ms; after the last dump, one\n"
    "selects CODE, so that the new sound is what plays.\n"
    "\n"
    "Before the first dump, what the locations hold is read (a block dump request\n"
    "for a whole bank, one-program requests for the rest) and kept in the history\n"
    "with what is written, on disk before the first byte goes out: undo puts it\n"
    "back. When it cannot be read, nothing is written. After the last dump the\n"
    "locations are read back and compared byte for byte with what was sent; one\n"
    "that differs is written once more, paced (30 ms without --pace), and read\n"
    "again, and what still differs is reported as written but not verified. A\n"
    "run that stops early reads back what it wrote before it stopped.\n"
    "\n"
    "A range that would run past eD8 is refused, and so is a patch that the K1\n"
    "could not take (in no record of k1Index.dat, an incomplete record, a byte\n"
    "of 0x80 or more), before anything is sent.\n"
    "\n"
    "Options:\n"
    "  --to CODE          the first K1 location: IA1 to ID8, iA1 to iD8, EA1 to\n"
    "                     ED8, eA1 to eD8 (the bank letter in either case)\n"
    "  --library DIR      the library's folder (default: the current folder)\n",
    "Exit status: 0 all written (and verified), 1 not all written, not verified\n"
    "or a write error, 2 usage error, 130 interrupted.\n"};

namespace {

constexpr std::size_t kLocationCodeLength = 3;  // IA1
// The dumps are made before the K1's channel is known; the run puts it in.
constexpr int kAnyChannel = 1;

// What send was asked to write, and where.
struct SendRequest {
  int firstPatch = 1;
  int count = 1;
  int location = 0;     // of the first patch
  std::string library;  // its folder
  K1Options k1;
  WriteOptions writes;
};

// Throws UsageError for anything that is wrong with the command line.
SendRequest parseSend(const Parsed& parsed) {
  if (parsed.operands().size() != 1) throw UsageError("send: name the patches, FIRST or FIRST-LAST");
  SendRequest request;
  const std::string& text = parsed.operands()[0];
  const std::size_t dash = text.find('-');
  const auto first = wholeNumber(text.substr(0, dash), 1, libraryFormat::maxPatchCount);
  const auto last =
      dash == std::string::npos ? first : wholeNumber(text.substr(dash + 1), 1, libraryFormat::maxPatchCount);
  if (!first || !last) {
    throw UsageError("send: patches are FIRST or FIRST-LAST, whole numbers from 1 to " +
                     std::to_string(libraryFormat::maxPatchCount) + ", not '" + escapedText(text) + "'");
  }
  if (*last < *first) throw UsageError("send: the range " + escapedText(text) + " runs backwards");
  request.firstPatch = *first;
  request.count = *last - *first + 1;
  if (!parsed.has("to")) throw UsageError("send: --to CODE names the first K1 location (IA1 to eD8)");
  const std::string code = parsed.value("to", "");
  const auto location = code.size() == kLocationCodeLength ? parseLocation(code) : std::nullopt;
  if (!location) throw UsageError("send: '" + escapedText(code) + "' is no K1 location; they go from IA1 to eD8");
  request.location = *location;
  const int room = kLastLocation - *location + 1;
  if (request.count > room) {
    throw UsageError("send: " + std::to_string(request.count) + " patches from " + formatLocation(*location) +
                     " would run past eD8, which is " + std::to_string(room) +
                     (room == 1 ? " location" : " locations") + " on; nothing was sent");
  }
  request.k1 = k1Options("send", parsed);
  request.writes = writeOptions("send", parsed);
  request.library = parsed.value("library", ".");
  return request;
}

// "patches 1-4 to IA1-IA4", "patch 5 to IA5": the dumps from `from` to
// before `to`, which write consecutive patches to consecutive locations.
std::string patchesOf(const std::vector<PlannedDump>& dumps, std::size_t from, std::size_t to, int firstPatch) {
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
WritePlan planSend(const SendRequest& request, Io io) {
  prepareLibraryFolder(request.library, io);
  const auto files = libraryFolderFiles(request.library);
  const Library library = loadForCommand(request.library, *files);
  const int last = request.firstPatch + request.count - 1;
  if (last > library.patchCount) {
    throw ToolError("there is no patch " + std::to_string(last) + ": the library has " +
                    std::to_string(library.patchCount) + " patches; nothing was sent");
  }
  std::vector<Bytes> records;
  int refused = 0;
  int patch = request.firstPatch;
  for (PatchRecord& found : recordsForPatches(library, request.firstPatch, last)) {
    const std::string why = whyUnsendable(library, patch++, found);
    if (!why.empty()) {
      io.err << kProgramName << ": " << why << "\n";
      ++refused;
    }
    records.push_back(std::move(found.record));
  }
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
    const std::string stoppedAt = block ? patchesOf(dumps, i, i + 1, firstPatch) + " (a block dump)"
                                        : patchLabel(library, firstPatch + static_cast<int>(dump.firstRecord)) +
                                              " to " + formatLocation(dump.firstLocation);
    plan.dumps.push_back({dump.message, static_cast<double>(dump.count), stoppedAt, block});
  }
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

int sendCommand(const Parsed& parsed, Io io) {
  const SendRequest request = parseSend(parsed);
  const WritePlan plan = planSend(request, io);
  // Where the history goes is known before anything is sent.
  historyFor(request.writes);
  K1Session session(request.k1, io);
  session.link().setPace(request.writes.pace);
  const int channel = session.channelToWrite();
  const WriteOutcome outcome = runWrites(session, channel, plan, request.writes);
  return reportWrites(io, channel, plan, outcome);
}

}  // namespace vorquill::tool
