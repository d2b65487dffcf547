/*
 * Runs the send command: turns a patch range and a K1 location into dumps, writes them over MIDI
 * and reports how that went. The arguments, the library's size and each record of the range are
 * checked before the K1Session is constructed. planSingleWrites then makes the dumps, whose count
 * and firstRecord tie each one back to patch numbers, and writeDumps sends their messages. The
 * WriteRun it returns holds how many dumps were written and what ended the run. From these two
 * come either the return value 0 or an exception that lists what was written, what is in doubt and
 * what was not written.
 */
#include <string>
#include <vector>

#include "byte_rules.h"
#include "command_support.h"
#include "common/shown_text.h"
#include "k1/location.h"
#include "k1/sysex.h"
#include "k1_session.h"
#include "program_library.h"
#include "terminal_text.h"
#include "tool_commands.h"
#include "tool_error.h"

namespace vorquill::tool {
namespace {

constexpr std::size_t kLocationCodeLength = 3;  // IA1

const char* const kSendHelp =
    "Usage: vorquill-library send FIRST[-LAST] --to CODE [--library DIR]\n"
    "                            [--midi DEVICE] [--channel C]\n"
    "\n"
    "Writes patches FIRST to LAST of the library (FIRST alone: one patch) into\n"
    "consecutive K1 locations from CODE, in the order of the location prompt's\n"
    "Right arrow: IA1 ... ID8, iA1 ... iD8, EA1 ... ED8, eA1 ... eD8. Each whole\n"
    "bank (32 patches to IA1, iA1, EA1 or eA1 on) goes as one block dump, every\n"
    "other location as a one-program dump. Each dump waits for the K1's answer;\n"
    "any answer but write complete, or none, stops the run at once, and what was\n"
    "written and what was not is listed. Before the first dump a program change\n"
    "selects a location that is not written; after the last, one selects CODE,\n"
    "so that the new sound is what plays.\n"
    "\n"
    "A range that would run past eD8 is refused, and so is a patch that the K1\n"
    "could not take (in no record of k1Index.dat, an incomplete record, a byte\n"
    "of 0x80 or more), before anything is sent.\n"
    "\n"
    "Options:\n"
    "  --to CODE          the first K1 location: IA1 to ID8, iA1 to iD8, EA1 to\n"
    "                     ED8, eA1 to eD8 (the bank letter in either case)\n"
    "  --library DIR      the library's folder (default: the current folder)\n";

const char* const kSendExit = "\nExit status: 0 all written, 1 not all written, 2 usage error, 130 interrupted.\n";

struct PatchRange {
  int first = 1;
  int count = 1;
};

// Without a dash, find gives npos, so substr takes the whole text and FIRST serves as both ends,
// with count 1. "5-8" gives first 5 and count 8 - 5 + 1 = 4.
PatchRange parseRange(const std::string& text) {
  const std::size_t dash = text.find('-');
  const auto first = wholeNumber(text.substr(0, dash), 1, libraryFormat::maxPatchCount);
  const auto last =
      dash == std::string::npos ? first : wholeNumber(text.substr(dash + 1), 1, libraryFormat::maxPatchCount);
  if (!first || !last) {
    throw UsageError("send: patches are FIRST or FIRST-LAST, whole numbers from 1 to " +
                     std::to_string(libraryFormat::maxPatchCount) + ", not '" + shownText(text) + "'");
  }
  // Tested only after both numbers are known to be there, since both are dereferenced. It also
  // keeps the returned count at 1 or more.
  if (*last < *first) throw UsageError("send: the range " + shownText(text) + " runs backwards");
  return {*first, *last - *first + 1};
}

// The name comes from the library's index names and not from the record, so a patch without a
// record can still be named.
std::string patchLabel(const Library& library, int patch) {
  return "patch " + std::to_string(patch) + " '" + glyphsAsUtf8(Library::slotName(library.indexNames, patch)) + "'";
}

// Why the K1 could not take a patch's record; "" when it can.
std::string unsendable(const Library& library, int patch, const PatchRecord& found) {
  using namespace libraryFormat;
  // The tests go from a missing record to a short one to a bad byte, so the text gives the first
  // cause that applies.
  if (!found.found()) {
    return patchLabel(library, patch) + " is in no record of " + dataFileName +
           " (Vorquill shows \"Patch not in data file\")";
  }
  if (!found.complete()) {
    return patchLabel(library, patch) + " is record " + std::to_string(found.recordNo) + " of " + dataFileName +
           ", which has only " + std::to_string(found.record.size()) + " of its " + std::to_string(recordSize) +
           " bytes";
  }
  for (std::size_t i = 0; i < found.record.size(); ++i) {
    // char may be signed, and 0x80 would then be negative; the cast gives isMidiData and hexByte
    // the value from 0 to 255.
    const auto byte = static_cast<unsigned char>(found.record[i]);
    if (!isMidiData(byte)) {
      return patchLabel(library, patch) + ": byte " + std::to_string(i) + " of its record is " + hexByte(byte) +
             ", which is no MIDI data byte, so the K1 cannot take it";
    }
  }
  return "";
}

// "patches 1-4 to IA1-IA4", "patch 5 to IA5", or "nothing".
std::string written(const std::vector<PlannedDump>& plan, std::size_t from, std::size_t to, int firstPatch) {
  // Must come before plan[from], which is past the end when from equals plan.size().
  if (from >= to) return "nothing";
  const auto& first = plan[from];
  int count = 0;
  // A block dump covers many patches, so the counts are added up. Naming them as one range relies
  // on the dumps following each other without a gap. For patches 10-50 sent to IA1, dump 0 is a
  // block of 32; dumps 1 and 2 start at firstRecord 32, which gives "patches 42-43 to iA1-iA2".
  for (std::size_t i = from; i < to; ++i) count += plan[i].count;
  const int patch = firstPatch + static_cast<int>(first.firstRecord);
  return (count == 1 ? "patch " : "patches ") + numberRange(patch, count) + " to " +
         locationRange(first.firstLocation, count);
}

// The lines after a run that stopped: the dumps before `unknownFrom` were
// written, those up to `notFrom` may or may not have been, the rest were
// not.
std::string outcomeLines(const std::vector<PlannedDump>& plan, std::size_t unknownFrom, std::size_t notFrom,
                         int firstPatch) {
  const std::string line = std::string("\n") + kProgramName + ": ";
  std::string text = line + "written: " + written(plan, 0, unknownFrom, firstPatch);
  if (notFrom > unknownFrom) text += line + "not known: " + written(plan, unknownFrom, notFrom, firstPatch);
  if (notFrom < plan.size()) text += line + "not written: " + written(plan, notFrom, plan.size(), firstPatch);
  return text;
}

// A count above 1 marks a block dump. 34 patches from IA1 give "1 block dump and 2 one-program
// dumps"; a kind that does not occur is left out.
std::string dumpCounts(const std::vector<PlannedDump>& plan) {
  int blocks = 0;
  int ones = 0;
  for (const auto& dump : plan) (dump.count > 1 ? blocks : ones)++;
  const auto counted = [](int n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
  };
  if (blocks == 0) return counted(ones, "one-program dump", "one-program dumps");
  if (ones == 0) return counted(blocks, "block dump", "block dumps");
  return counted(blocks, "block dump", "block dumps") + " and " +
         counted(ones, "one-program dump", "one-program dumps");
}

}  // namespace

int sendCommand(const Arguments& arguments, Io io) {
  std::vector<OptionSpec> options = {{"to", 0, true}, {"library", 0, true}};
  addK1Options(options);
  const Parsed parsed = parseArguments("send", arguments, options);
  // Answered before the operand and --to are asked for, so that --help works by itself.
  if (parsed.help) {
    io.out << kSendHelp << k1OptionsHelp() << kSendExit;
    return 0;
  }
  if (parsed.operands().size() != 1) throw UsageError("send: name the patches, FIRST or FIRST-LAST");
  const PatchRange range = parseRange(parsed.operands()[0]);
  if (!parsed.has("to")) throw UsageError("send: --to CODE names the first K1 location (IA1 to eD8)");
  const std::string code = parsed.value("to", "");
  const auto location = code.size() == kLocationCodeLength ? parseLocation(code) : std::nullopt;
  if (!location) throw UsageError("send: '" + shownText(code) + "' is no K1 location; they go from IA1 to eD8");
  // The locations left, counting this one: from the last location on, room is 1, so one patch fits
  // and two are refused.
  const int room = kLastLocation - *location + 1;
  if (range.count > room) {
    throw UsageError("send: " + std::to_string(range.count) + " patches from " + formatLocation(*location) +
                     " would run past eD8, which is " + std::to_string(room) +
                     (room == 1 ? " location" : " locations") + " on; nothing was sent");
  }
  channelOption("send", parsed);

  const std::string directory = parsed.value("library", ".");
  prepareLibraryFolder(directory, io);
  PosixFileSystem files(directory);
  const Library library = loadForCommand(directory, files);
  // For the range 5-8 this is 5 + 4 - 1 = 8. Testing it here means that recordForPatch gets no
  // number above the patch count.
  const int last = range.first + range.count - 1;
  if (last > library.patchCount) {
    throw ToolError("there is no patch " + std::to_string(last) + ": the library has " +
                    std::to_string(library.patchCount) + " patches; nothing was sent");
  }
  std::vector<Bytes> records;
  int refused = 0;
  // Goes on after a patch that cannot be sent, so that one run names all of them; the exception
  // follows after the loop.
  for (int patch = range.first; patch <= last; ++patch) {
    PatchRecord found = recordForPatch(library, patch);
    const std::string why = unsendable(library, patch, found);
    if (!why.empty()) {
      io.err << kProgramName << ": " << why << "\n";
      ++refused;
    }
    // A refused patch's record is added as well, but the exception below then ends the command
    // before the records are used. The move comes last because unsendable still needs the record.
    records.push_back(std::move(found.record));
  }
  if (refused > 0) {
    throw ToolError(std::to_string(refused) + (refused == 1 ? " patch" : " patches") +
                    " of the range cannot be sent; nothing was sent");
  }

  K1Session session("send", parsed, io);
  const int channel = session.channel();
  const std::vector<PlannedDump> plan = planSingleWrites(records, *location, channel);
  std::vector<Bytes> messages;
  // Keeps the order of the plan, so that an index reported by writeDumps is valid for both
  // messages and plan.
  for (const auto& dump : plan) messages.push_back(dump.message);
  WriteRun run;
  {
    // The inner block ends the life of the progress line before the report is written.
    Progress progress(io, session.clock(), "send", range.count, "patches");
    int before = 0;  // patches of the dumps before the current one
    std::size_t current = 0;
    run = writeDumps(
        session.link(), channel, messages,
        [&](std::size_t done, std::size_t bytes) {
          // Brings `before` up to the dumps finished since the last call. With a block of 32
          // first, half of its bytes show 0 + 32 * 0.5 = 16 patches; once done is 1, `before` is
          // 32.
          for (; current < done && current < plan.size(); ++current) before += plan[current].count;
          // Must come before messages[done], which does not exist once all the dumps are done.
          if (done >= plan.size()) return progress.show(range.count);
          const double part = static_cast<double>(bytes) / static_cast<double>(messages[done].size());
          progress.show(before + plan[done].count * part);
        },
        session.stop());
  }
  // The location is named as selected only when at least one dump was written and the interface
  // did not time out; otherwise `selected` is empty and adds nothing to the texts below.
  const bool selectedFirst = run.written > 0 && run.problem != Problem::interfaceTimedOut;
  const std::string selected =
      selectedFirst ? std::string("\n") + kProgramName + ": " + formatLocation(*location) + " is selected" : "";
  if (run.problem == Problem::none) {
    io.err << kProgramName << ": wrote " << written(plan, 0, plan.size(), range.first) << " on MIDI channel " << channel
           << " (" << dumpCounts(plan) << "); " << formatLocation(*location) << " is selected\n";
    return 0;
  }
  if (run.problem == Problem::stopped) {
    // The same index twice leaves no dump in doubt, so the line "not known" is not shown.
    throw Interrupted("interrupted" + outcomeLines(plan, run.written, run.written, range.first) + selected);
  }
  // All dumps are written and there is still a problem, so it was the selecting of the first
  // location that failed. This has to be ruled out before plan.at(run.written), which would throw.
  if (run.written >= plan.size()) {
    throw ToolError("wrote " + written(plan, 0, plan.size(), range.first) + ", then " + problemText(run.problem) +
                    " before " + formatLocation(*location) + " could be selected");
  }
  const PlannedDump& failed = plan.at(run.written);
  // firstRecord counts from 0 within the range: with range.first 10, a firstRecord of 32 is patch
  // 42.
  const int failedPatch = range.first + static_cast<int>(failed.firstRecord);
  const std::string what = failed.count > 1
                               ? written(plan, run.written, run.written + 1, range.first) + " (a block dump)"
                               : patchLabel(library, failedPatch) + " to " + formatLocation(failed.firstLocation);
  if (isRefusal(run.problem)) {
    throw ToolError(problemText(run.problem) + ": the K1 did not write " + what +
                    outcomeLines(plan, run.written, run.written, range.first) + selected);
  }
  // Without a clear answer the dump at run.written may or may not be in the K1. The + 1 lists it
  // alone as not known, and those after it as not written.
  throw ToolError(problemText(run.problem) + " after " + what + "; whether the K1 wrote " +
                  (failed.count > 1 ? "them" : "it") + " is not known; " + whatToCheck(run.problem) +
                  outcomeLines(plan, run.written, run.written + 1, range.first) + selected);
}

}  // namespace vorquill::tool
