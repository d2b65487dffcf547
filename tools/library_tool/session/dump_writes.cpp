/*
 * Carries out a WritePlan on the K1 and reports the result. runWrites prepares the history folder,
 * moves the K1 to another program if singles are to be written, keeps what the places hold, sends
 * the dumps, reads them back if asked, selects the first single written and updates the history
 * entry. These steps fill one WriteOutcome, whose run says how far the writing came. reportWrites
 * turns it into report lines and 0, or into an exception. An index into the messages is also one
 * into plan.dumps, so their order must stay the same.
 */
#include "session/dump_writes.h"

#include <algorithm>

#include "base/tool_error.h"
#include "k1/location.h"
#include "k1/sysex.h"
#include "session/problem_texts.h"
#include "session/progress.h"

namespace vorquill::tool {
namespace {

// A bad block or dump read back is asked for again this often.
constexpr int kReadRetries = 2;

// The newline comes first, so that a line can be appended to a text that does not end in one.
std::string line() { return std::string("\n") + kProgramName + ": "; }

// The lines after a run that stopped: the dumps before `unknownFrom` were
// written, those up to `notFrom` may or may not have been, the rest were
// not.
std::string outcomeLines(const WritePlan& plan, std::size_t unknownFrom, std::size_t notFrom) {
  // plan.listed needs at least one dump, so an empty stretch is answered here.
  const auto listed = [&](std::size_t from, std::size_t to) {
    return from < to ? plan.listed(from, to) : std::string("nothing");
  };
  // With 5 dumps, unknownFrom 2 and notFrom 3, dumps 0 and 1 are written, 2 is not known, and 3
  // and 4 are not written. Equal bounds leave out "not known".
  std::string text = line() + "written: " + listed(0, unknownFrom);
  if (notFrom > unknownFrom) text += line() + "not known: " + listed(unknownFrom, notFrom);
  if (notFrom < plan.dumps.size()) text += line() + "not written: " + listed(notFrom, plan.dumps.size());
  return text;
}

// Sets the channel in copies, so the plan itself stays as it was made. The byte counts from 0:
// channel 16 is stored as 15.
std::vector<Bytes> messagesOf(const WritePlan& plan, int channel) {
  std::vector<Bytes> messages;
  for (const PlannedWrite& dump : plan.dumps) {
    messages.push_back(dump.message);
    messages.back()[sysex::kChannelOffset] = static_cast<char>(channel - 1);
  }
  return messages;
}

}  // namespace

// Takes messages meant for writing and reads the places they would write. With messages of 32
// records and 1 record, `before` holds 0 and 32, so half of the first shows 16 and half of the
// second 32.5.
ImageRead readPlaces(K1Session& session, int channel, const std::vector<Bytes>& messages, const std::string& what,
                     const StopRequested& stop) {
  std::vector<double> before;  // the records of the messages before each
  double total = 0;
  for (const Bytes& message : messages) {
    before.push_back(total);
    total += static_cast<double>(placesOf(message).size());
  }
  Progress progress(session.io(), session.clock(), what, static_cast<int>(total), "records");
  return readWhatDumpsWrite(
      session.link(), channel, messages, kReadRetries,
      [&](std::size_t dump, std::size_t bytes) {
        const double records = static_cast<double>(placesOf(messages[dump]).size());
        // The bytes are measured against the dump to be written; the cap keeps a higher byte count
        // from showing more records than this dump has.
        const double share = std::min(1.0, static_cast<double>(bytes) / static_cast<double>(messages[dump].size()));
        progress.show(before[dump] + records * share);
      },
      stop);
}

namespace {

// What the places hold before they are written, for the history. Throws
// ToolError (Interrupted) when it cannot be read: nothing is written then.
std::vector<Bytes> readHeld(K1Session& session, int channel, const WritePlan& plan,
                            const std::vector<Bytes>& messages) {
  const std::string what = plan.what;
  ImageRead read = readPlaces(session, channel, messages, what, session.stop());
  // The K1 has just been moved to another program: should it not have taken
  // the first request, it is asked once more.
  if (read.problem == Problem::noAnswer && read.failed == 0) {
    read = readPlaces(session, channel, messages, what, session.stop());
  }
  // Both exceptions leave runWrites before it has added a history entry or sent a dump.
  if (read.problem == Problem::stopped) {
    throw Interrupted("interrupted while reading what the K1 holds, before writing; nothing was written");
  }
  if (read.problem != Problem::none) {
    const std::vector<MemoryPlace> failed = placesOf(messages.at(read.failed));
    throw ToolError("could not read what " + placeRanges(failed) + (failed.size() == 1 ? " holds" : " hold") +
                    ", to keep it before writing over it: " +
                    imageReadProblem(read, sysex::identify(messages.at(read.failed)).memory, session.k1Answered()) +
                    "; nothing was written (--no-history writes without keeping what is there)");
  }
  // A member of a local object is not moved by a plain return, so without std::move the dumps
  // would be copied.
  return std::move(read.dumps);
}

// Reads back what the messages wrote and writes a place that differs once
// more, paced, then reads it again.
void readBack(K1Session& session, int channel, const WritePlan& plan, const std::vector<Bytes>& messages,
              const WriteOptions& options, const StopRequested& stop, WriteOutcome& outcome) {
  // Set before the reading, so that a read-back that fails still counts as one that was asked for
  // when the history entry gets its check.
  outcome.readBack = true;
  const ImageRead read = readPlaces(session, channel, messages, plan.what, stop);
  if (read.problem != Problem::none) {
    // After a read that did not finish, no place counts as verified, not even one that was read.
    outcome.notVerified = placesOf(messages);
    outcome.readBackStopped = read.problem == Problem::stopped;
    outcome.whyNotVerified = "reading back: " + imageReadProblem(read);
    return;
  }
  // A place written twice holds what was written last.
  std::vector<MemoryPlace> differing;
  for (const Bytes& dump : read.dumps) {
    const auto places = placesOf(dump);
    const auto records = sysex::dumpRecords(dump, sysex::identify(dump));
    for (std::size_t i = 0; i < places.size(); ++i) {
      const bool same = recordFor(messages, places[i]) == Bytes(records[i].data);
      // The search keeps a place that comes up in several dumps from being listed, and later
      // written again, more than once.
      if (!same && std::find(differing.begin(), differing.end(), places[i]) == differing.end()) {
        differing.push_back(places[i]);
      }
    }
  }
  if (differing.empty()) return;
  outcome.rewritten = differing;
  // Starts with all the places that differed; they are taken off only after a second read
  // succeeds, so a failure on the way leaves them unverified.
  outcome.notVerified = differing;
  std::vector<Bytes> again;
  // One dump for each place, in the order of `differing`: again[i], second.dumps[i] and
  // differing[i] must belong together in the comparison below.
  for (const MemoryPlace place : differing) again.push_back(oneDumpTo(place, *recordFor(messages, place), channel));
  K1Link& link = session.link();
  // A pace the caller chose is kept for the second try; kRetryPace is used only where there was
  // none.
  outcome.retryPace = options.pace > Clock::Duration::zero() ? options.pace : kRetryPace;
  link.setPace(outcome.retryPace);
  const WriteRun rerun = writeMessages(link, channel, again, nullptr, stop);
  if (rerun.problem != Problem::none) {
    outcome.readBackStopped = rerun.problem == Problem::stopped;
    outcome.whyNotVerified = "written again: " + problemText(rerun.problem);
  } else {
    const ImageRead second = readWhatDumpsWrite(link, channel, again, kReadRetries, nullptr, stop);
    if (second.problem != Problem::none) {
      outcome.readBackStopped = second.problem == Problem::stopped;
      outcome.whyNotVerified = "reading back again: " + imageReadProblem(second);
    } else {
      // Now only the places that still differ are put back. The reason below is set even if there
      // are none, but reportWrites shows it only when notVerified has entries.
      outcome.notVerified.clear();
      for (std::size_t i = 0; i < again.size(); ++i) {
        if (!differingPlaces(again[i], second.dumps[i]).empty()) outcome.notVerified.push_back(differing[i]);
      }
      outcome.whyNotVerified = "read back, it differs from what was sent, also after writing it again";
    }
  }
  // Also reached when writing again or reading again failed, so that the closing program change
  // goes out at the caller's pace.
  link.setPace(options.pace);
}

// duration_cast cuts off the fraction: 2500 microseconds read "2 ms".
std::string paceText(Clock::Duration pace) {
  return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(pace).count()) + " ms";
}

// The line that names the history entry, where there is one.
std::string historyLine(const WritePlan& plan, const WriteOutcome& outcome) {
  std::string text;
  // An entry of 0 means that there is none to undo, as after runWrites has removed the entry of a
  // run that wrote nothing.
  if (outcome.entry != 0) {
    std::vector<Bytes> messages;
    for (const PlannedWrite& dump : plan.dumps) messages.push_back(dump.message);
    const std::string id = std::to_string(outcome.entry);
    text += line() + "history entry " + id + " keeps what " + placeRanges(placesOf(messages)) +
            " held; 'vorquill-library undo " + id + "' puts it back";
  }
  if (!outcome.historyProblem.empty()) text += line() + outcome.historyProblem;
  return text;
}

}  // namespace

// An empty result means that no history is kept, and runWrites skips its history steps by it. A
// folder that cannot be made ends the run while nothing has been sent.
std::optional<HistoryStore> historyFor(const WriteOptions& options) {
  if (!options.history) return std::nullopt;
  HistoryStore store = HistoryStore::ofUser();
  try {
    store.makeFolder();
  } catch (const ToolError& error) {
    throw ToolError(std::string(error.what()) +
                    "; nothing was sent (--no-history writes without keeping what is there)");
  }
  return store;
}

// Failing to read or keep what is there throws, since nothing is written by then. A problem while
// writing is returned in outcome.run, so that the report can list how far the run came.
WriteOutcome runWrites(K1Session& session, int channel, const WritePlan& plan, const WriteOptions& options) {
  WriteOutcome outcome;
  const std::vector<Bytes> messages = messagesOf(plan, channel);
  // This choice covers the writing and the read-back. readHeld takes session.stop() in either
  // case, since stopping there leaves nothing half written.
  const StopRequested stop = options.stoppable ? session.stop() : StopRequested();
  // Where the history goes is known before anything is sent.
  std::optional<HistoryStore> store = historyFor(options);
  K1Link& link = session.link();
  link.setPace(options.pace);

  std::optional<Clock::TimePoint> movedAwayAt;
  // One message that writes a single location is enough to need the move; a plan without any
  // leaves movedAwayAt empty.
  if (std::any_of(messages.begin(), messages.end(),
                  [](const Bytes& message) { return !singleLocationsOf(message).empty(); })) {
    if (!moveAwayFrom(link, channel, messages)) {
      // No history entry has been added yet, so this return leaves nothing to tidy up.
      outcome.run.problem = Problem::interfaceTimedOut;
      return outcome;
    }
    movedAwayAt = link.clock().now();
  }
  // The K1 takes its time after the program change while what is there is
  // read and kept.
  HistoryEntry entry;
  if (store) {
    entry.command = plan.what;
    entry.channel = channel;
    entry.undoes = plan.undoes;
    entry.after = messages;
    // Contents that the plan brings along take the place of reading the K1. The entry must be
    // stored before the first dump goes out, because writing destroys what it keeps.
    entry.before = plan.held ? *plan.held : readHeld(session, channel, plan, messages);
    try {
      outcome.entry = store->add(entry);
    } catch (const ToolError& error) {
      throw ToolError(std::string(error.what()) +
                      "; nothing was written (--no-history writes without keeping what is there)");
    }
  }

  // With units of 32, 1 and 1, `before` holds 0, 32 and 33, and total is 34.
  std::vector<double> before;  // the units of the dumps before each
  double total = 0;
  for (const PlannedWrite& dump : plan.dumps) {
    before.push_back(total);
    total += dump.units;
  }
  {
    Progress progress(session.io(), session.clock(), plan.what, static_cast<int>(total), plan.unit);
    outcome.run = writeMessages(
        link, channel, messages,
        [&](std::size_t done, std::size_t bytes) {
          // Must come first: when all dumps are done, `done` is past the end of messages, before
          // and plan.dumps.
          if (done >= messages.size()) return progress.show(total);
          const double part = static_cast<double>(bytes) / static_cast<double>(messages[done].size());
          progress.show(before[done] + plan.dumps[done].units * part);
        },
        stop, movedAwayAt);
  }
  WriteRun& run = outcome.run;
  // Read back only after a run without a problem; one that stopped early is reported by its dumps
  // alone.
  if (options.verify && run.problem == Problem::none) {
    readBack(session, channel, plan, messages, options, stop, outcome);
  }
  // A run that stopped midway also selects the first single it wrote. Nothing more is sent once
  // the interface has timed out. If the selecting fails, run.problem changes while run.written
  // stays, and reportWrites tells by run.written having reached the dump count that only this last
  // step is missing.
  const std::optional<int> first = firstSingleWritten(messages, run.written);
  if (first && run.problem != Problem::interfaceTimedOut && !selectSingle(link, channel, *first)) {
    run.problem = Problem::interfaceTimedOut;
  }

  if (store) {
    // A run the K1 refused at once, or that stopped before the first dump,
    // wrote nothing: there is nothing to put back.
    const bool nothingWritten =
        run.written == 0 && (isRefusal(run.problem) || run.problem == Problem::stopped);
    // A first dump without an answer also has run.written 0, but the K1 may have taken it, so its
    // entry is kept. Errors are noted and not thrown here, so that the outcome of the writing
    // still reaches the report.
    try {
      if (nothingWritten) {
        store->remove(outcome.entry);
        outcome.entry = 0;
      } else {
        entry.state = run.written == messages.size() ? HistoryEntry::State::written : HistoryEntry::State::stopped;
        entry.check = !outcome.readBack              ? HistoryEntry::Check::notAsked
                      : outcome.notVerified.empty() ? HistoryEntry::Check::verified
                                                    : HistoryEntry::Check::notVerified;
        store->update(entry);
      }
    } catch (const ToolError& error) {
      outcome.historyProblem = std::string("the history entry could not be brought up to date: ") + error.what();
    }
  }
  return outcome;
}

// Returns only if the run had no problem and no place is left unverified; the other ends are
// exceptions, Interrupted for a stop and ToolError for the rest. The order of the tests matters:
// plan.dumps[run.written] exists only once a run that wrote every dump has been ruled out.
int reportWrites(Io io, int channel, const WritePlan& plan, const WriteOutcome& outcome) {
  const WriteRun& run = outcome.run;
  const std::size_t count = plan.dumps.size();
  std::vector<Bytes> messages;
  for (const PlannedWrite& dump : plan.dumps) messages.push_back(dump.message);
  // After a timed-out interface no closing program change was sent.
  const std::optional<int> firstSingle = firstSingleWritten(messages, run.written);
  const std::optional<int> selected = run.problem == Problem::interfaceTimedOut ? std::nullopt : firstSingle;
  const std::string history = historyLine(plan, outcome);
  if (run.problem == Problem::none) {
    io.done() << kProgramName << ": " << plan.done(channel, selected) << "\n";
    if (!outcome.rewritten.empty()) {
      io.notes() << kProgramName << ": read back: " << placeRanges(outcome.rewritten)
                 << " differed from what was sent; written again at a pace of " << paceText(outcome.retryPace) << "\n";
    }
    std::vector<MemoryPlace> verified;
    if (outcome.readBack) {
      for (const MemoryPlace place : placesOf(messages)) {
        // Verified is what was written less what is in notVerified. Without a read-back the list
        // stays empty and nothing is said about verifying.
        if (std::find(outcome.notVerified.begin(), outcome.notVerified.end(), place) == outcome.notVerified.end()) {
          verified.push_back(place);
        }
      }
    }
    const std::string verifiedLine =
        verified.empty() ? "" : "verified: " + placeRanges(verified) + " (read back as written)";
    if (!outcome.notVerified.empty()) {
      const std::string text = (verifiedLine.empty() ? "" : verifiedLine + line()) + "written but not verified: " +
                               placeRanges(outcome.notVerified) + " (" + outcome.whyNotVerified + ")" + history;
      // All dumps were acknowledged, yet an unverified place still makes the command fail.
      if (outcome.readBackStopped) throw Interrupted(text);
      throw ToolError(text);
    }
    if (!verifiedLine.empty()) io.done() << kProgramName << ": " << verifiedLine << "\n";
    // The history text begins with the newline of line(), which is cut off here because it starts
    // a line of its own.
    if (!history.empty()) io.done() << history.substr(1) << "\n";
    return 0;
  }
  const std::string selectedLine = selected ? line() + formatLocation(*selected) + " is selected" : "";
  if (run.problem == Problem::stopped) {
    throw Interrupted("interrupted" + outcomeLines(plan, run.written, run.written) + selectedLine + history);
  }
  // Names firstSingle, since `selected` is empty after a timed-out interface. A plan without
  // singles has no location to name.
  if (run.written >= count) {  // the closing program change did not go out
    throw ToolError("wrote " + plan.listed(0, count) + ", then " + problemText(run.problem) +
                    (firstSingle ? " before " + formatLocation(*firstSingle) + " could be selected" : "") + history);
  }
  const PlannedWrite& failed = plan.dumps[run.written];
  if (isRefusal(run.problem)) {
    const std::string advice = whatToCheck(run.problem, sysex::identify(failed.message).memory);
    // A refusal is a definite answer, so the failed dump is the first one under "not written" and
    // none is in doubt.
    throw ToolError(problemText(run.problem) + ": the K1 did not write " + failed.stoppedAt +
                    (advice.empty() ? "" : "; " + advice) + outcomeLines(plan, run.written, run.written) +
                    selectedLine + history);
  }
  // Here the failed dump may have been written; the + 1 lists it alone as "not known".
  throw ToolError(problemText(run.problem) + " after " + failed.stoppedAt + "; whether the K1 wrote " +
                  (failed.several ? "them" : "it") + " is not known; " + whatToCheck(run.problem) +
                  outcomeLines(plan, run.written, run.written + 1) + selectedLine + history);
}

// The last location is first + count - 1. A count of 0 reads the same as 1, so callers must rule
// out an empty stretch themselves.
std::string locationRange(int first, int count) {
  return count <= 1 ? formatLocation(first) : formatLocation(first) + "-" + formatLocation(first + count - 1);
}

std::string numberRange(int first, int count) {
  return count <= 1 ? std::to_string(first) : std::to_string(first) + "-" + std::to_string(first + count - 1);
}

// Joins only neighbours in the list, without sorting: the kind must be the same and the number one
// higher. Numbers 3, 4, 5 and 9 of one kind give two parts, 3 to 5 with a dash and 9 alone. `end`
// starts at i + 1, so the outer loop moves on even for a lone place.
std::string placeRanges(const std::vector<MemoryPlace>& places) {
  std::string text;
  for (std::size_t i = 0; i < places.size();) {
    std::size_t end = i + 1;
    while (end < places.size() && places[end].multi == places[i].multi &&
           places[end].number == places[end - 1].number + 1) {
      ++end;
    }
    text += (text.empty() ? "" : ", ") + placeCode(places[i]);
    if (end - i > 1) text += "-" + placeCode(places[end - 1]);
    i = end;
  }
  return text;
}

}  // namespace vorquill::tool
