/*
 * Writes a plan's dumps to the K1, checks them, and reports the result. runWrites readies the
 * history folder, moves the K1 off the singles to be written, stores what the places hold, sends
 * the dumps, reads them back, selects the first single written and brings the history entry up to
 * date. That order matters: once a dump is sent, the old contents exist only in the entry. Its
 * findings gather in a WriteOutcome, which reportWrites turns into printed lines and either a
 * return of 0 or an exception.
 */
#include "librarian/session/dump_writes.h"

#include <algorithm>
#include <cstdio>

#include "k1/location.h"
#include "k1/sysex.h"
#include "librarian/base/tool_error.h"
#include "librarian/session/problem_texts.h"
#include "librarian/session/progress.h"

namespace vorquill::tool {
namespace {

// A bad block or dump read back is asked for again this often.
constexpr int kReadRetries = 2;

// Starts a further line inside a longer message. The text of an exception must not begin with it,
// which is why reportWrites cuts it off where a problem comes first.
std::string line() { return std::string("\n") + kProgramName + ": "; }

// The lines after a run that stopped: the dumps before `unknownFrom` were
// written, those up to `notFrom` may or may not have been, the rest were
// not.
std::string outcomeLines(const WritePlan& plan, std::size_t unknownFrom, std::size_t notFrom) {
  const auto listed = [&](std::size_t from, std::size_t to) {
    return from < to ? plan.listed(from, to) : std::string("nothing");
  };
  // With five dumps, unknownFrom 2 and notFrom 3, the first two are listed as written, the third
  // as not known and the last two as not written. Equal bounds leave out the "not known" line.
  std::string text = line() + "written: " + listed(0, unknownFrom);
  if (notFrom > unknownFrom) text += line() + "not known: " + listed(unknownFrom, notFrom);
  if (notFrom < plan.dumps.size()) text += line() + "not written: " + listed(notFrom, plan.dumps.size());
  return text;
}

// Works on copies, so the plan keeps its own channel byte. Channels count from 1 for the user and
// from 0 in the message: channel 1 is sent as 0.
std::vector<Bytes> messagesOf(const WritePlan& plan, int channel) {
  std::vector<Bytes> messages;
  for (const PlannedWrite& dump : plan.dumps) {
    messages.push_back(dump.message);
    messages.back()[sysex::kChannelOffset] = static_cast<char>(channel - 1);
  }
  return messages;
}

}  // namespace

// Reads the places that `messages` would write, whether they have been sent yet or not; it serves
// both the history before a run and the check after it.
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
        // Bytes are turned into records for the display: half of a 32-record block adds 16 to the
        // records before it. The limit of 1 keeps a count above the message's own length from
        // running into the next message's share.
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
    // Starts over from the first message, which loses nothing because silence at message 0 means
    // none had been read. Silence at a later message is not retried here.
    read = readPlaces(session, channel, messages, what, session.stop());
  }
  if (read.problem == Problem::stopped) {
    throw Interrupted("interrupted while reading what the K1 holds, before writing; nothing was written");
  }
  if (read.problem != Problem::none) {
    const std::vector<MemoryPlace> failed = placesOf(messages.at(read.failed));
    // Refusing to go on is what keeps undo possible: writing over places that were not read would
    // leave nothing to put back.
    throw ToolError("could not read what " + placeRanges(failed) + (failed.size() == 1 ? " holds" : " hold") +
                    ", to keep it before writing over it: " +
                    imageReadProblem(read, sysex::identify(messages.at(read.failed)).memory, session.k1Answered()) +
                    "; nothing was written (--no-history writes without keeping what is there)");
  }
  return std::move(read.dumps);
}

// What reading back the places that `messages` wrote found.
struct Comparison {
  std::vector<MemoryPlace> same;       // as written
  std::vector<MemoryPlace> differing;  // read, but not as written
  std::vector<MemoryPlace> unread;     // not read: the read stopped before
  Problem problem = Problem::none;     // why it stopped
  std::string why;                     // "reading back: ..."
};

// Sorts the places of `messages` into same, differing and unread. A read that stops midway still
// has the dumps received before it compared, and only the rest counts as unread.
Comparison compareWithK1(K1Session& session, int channel, const std::string& what, const std::vector<Bytes>& messages,
                         const StopRequested& stop, const std::string& reading) {
  const ImageRead read = readPlaces(session, channel, messages, what, stop);
  Comparison result;
  // True once a place has been judged, either way; places in `unread` do not count as seen.
  const auto seen = [&](MemoryPlace place) {
    for (const auto* list : {&result.same, &result.differing}) {
      if (std::find(list->begin(), list->end(), place) != list->end()) return true;
    }
    return false;
  };
  // A place written twice holds what was written last.
  for (const Bytes& dump : read.dumps) {
    // The two lists run side by side: records[i] is what the K1 holds at places[i].
    const auto places = placesOf(dump);
    const auto records = sysex::dumpRecords(dump, sysex::identify(dump));
    for (std::size_t i = 0; i < places.size(); ++i) {
      // A place covered by two dumps is judged once, so it cannot appear in both lists or twice in
      // one.
      if (seen(places[i])) continue;
      const bool same = recordFor(messages, places[i]) == Bytes(records[i].data);
      (same ? result.same : result.differing).push_back(places[i]);
    }
  }
  for (const MemoryPlace place : placesOf(messages)) {
    if (!seen(place)) result.unread.push_back(place);
  }
  result.problem = read.problem;
  if (read.problem != Problem::none) {
    result.why =
        reading + ": " + imageReadProblem(read, sysex::identify(messages.at(read.failed)).memory, session.k1Answered());
  }
  return result;
}

// The places of `all` that are in `some`, in the order of `all`.
std::vector<MemoryPlace> inOrder(const std::vector<MemoryPlace>& all, const std::vector<MemoryPlace>& some) {
  std::vector<MemoryPlace> places;
  for (const MemoryPlace place : all) {
    if (std::find(some.begin(), some.end(), place) != some.end()) places.push_back(place);
  }
  return places;
}

// Reads back what the messages wrote. With `again`, a place that differs is
// written once more, paced, then read again.
void readBack(K1Session& session, int channel, const WritePlan& plan, const std::vector<Bytes>& messages,
              const WriteOptions& options, const StopRequested& stop, bool again, WriteOutcome& outcome) {
  // Set before the first read, so that a check that fails at once is still told apart from one
  // that was not asked for.
  outcome.readBack = true;
  const Comparison first = compareWithK1(session, channel, plan.what, messages, stop, "reading back");
  outcome.verified = first.same;
  outcome.readBackStopped = first.problem == Problem::stopped;
  if (!first.unread.empty()) outcome.notVerified.push_back({first.unread, first.why});
  if (first.differing.empty()) return;
  if (!again || first.problem != Problem::none) {
    // Put in front, so that places known to differ are reported before those that could not be
    // read. Nothing is written again when the run itself had failed or this read was cut short.
    outcome.notVerified.insert(outcome.notVerified.begin(),
                               {first.differing, "read back, it differs from what was sent"});
    return;
  }
  outcome.rewritten = first.differing;
  std::vector<Bytes> rewrites;
  for (const MemoryPlace place : first.differing) {
    // One message for each place that differs, so a block with one bad record is not sent whole
    // again.
    rewrites.push_back(oneDumpTo(place, *recordFor(messages, place), channel));
  }
  K1Link& link = session.link();
  // A pace the user chose is kept; without one, the second attempt is slowed to kRetryPace. The
  // value is stored because reportWrites names it.
  outcome.retryPace = options.pace > Clock::Duration::zero() ? options.pace : kRetryPace;
  link.setPace(outcome.retryPace);
  const WriteRun rerun = writeMessages(link, channel, rewrites, nullptr, stop);
  // Restored before the error check, so that neither way out leaves the link at the slower pace.
  link.setPace(options.pace);
  if (rerun.problem != Problem::none) {
    outcome.readBackStopped = rerun.problem == Problem::stopped;
    // None of the places written again are claimed, even if some of the rewrites went through,
    // because they have not been read back. outcome.verified still holds those that matched the
    // first time.
    outcome.notVerified.push_back({first.differing, "written again: " + problemText(rerun.problem)});
    return;
  }
  // Compared against the rewrites alone, so this covers just the places that differed before.
  const Comparison second = compareWithK1(session, channel, plan.what, rewrites, stop, "reading back again");
  outcome.readBackStopped = second.problem == Problem::stopped;
  std::vector<MemoryPlace> verified = first.same;
  verified.insert(verified.end(), second.same.begin(), second.same.end());
  // placeRanges joins neighbours only. If IA1 and IA3 matched at first and IA2 after rewriting,
  // the joined list would read "IA1, IA3, IA2"; put back in order it reads "IA1-IA3".
  outcome.verified = inOrder(placesOf(messages), verified);
  if (!second.differing.empty()) {
    outcome.notVerified.push_back(
        {second.differing, "read back, it differs from what was sent, also after writing it again"});
  }
  if (!second.unread.empty()) outcome.notVerified.push_back({second.unread, second.why});
}

// Cut to whole milliseconds, not rounded: 1.9 ms shows as "1 ms".
std::string paceText(Clock::Duration pace) {
  return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(pace).count()) + " ms";
}

// The line that names the history entry, with the program's name.
std::string historyLine(const WritePlan& plan, int entry) {
  std::vector<Bytes> messages;
  for (const PlannedWrite& dump : plan.dumps) messages.push_back(dump.message);
  const std::string id = std::to_string(entry);
  return std::string(kProgramName) + ": history entry " + id + " keeps what " + placeRanges(placesOf(messages)) +
         " held; 'vorquill-library undo " + id + "' puts it back";
}

// The lines of the places written but not verified.
std::string notVerifiedLines(const WriteOutcome& outcome) {
  std::string text;
  for (const NotVerified& places : outcome.notVerified) {
    text += line() + "written but not verified: " + placeRanges(places.places) + " (" + places.why + ")";
  }
  return text;
}

// "write complete", "K1 memory protect on": a write answer by its code.
std::string answerText(int code) {
  if (code == sysex::kWriteComplete) return "write complete";
  const Problem problem = problemOfAnswer(code);
  if (isRefusal(problem)) return problemText(problem);
  char text[40];
  // Two hexadecimal digits at least: a code of 10 appears as 0A.
  std::snprintf(text, sizeof text, "an answer with code %02X", static_cast<unsigned>(code));
  return text;
}

}  // namespace

// Empty when the user turned the history off. Making the folder here, before the first message,
// means a folder that cannot be made stops the run while the K1 is still untouched.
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

// History errors throw only while nothing has been written. After the dumps have gone out they are
// kept in historyProblem, so that the result of the run is still reported.
WriteOutcome runWrites(K1Session& session, int channel, const WritePlan& plan, const WriteOptions& options) {
  WriteOutcome outcome;
  const std::vector<Bytes> messages = messagesOf(plan, channel);
  // Covers the writing and the reading back. readHeld asks session.stop() itself, so the reading
  // before the write can be interrupted even when the write cannot.
  const StopRequested stop = options.stoppable ? session.stop() : StopRequested();
  // Where the history goes is known before anything is sent.
  std::optional<HistoryStore> store = historyFor(options);
  K1Link& link = session.link();
  link.setPace(options.pace);

  std::optional<Clock::TimePoint> movedAwayAt;
  if (std::any_of(messages.begin(), messages.end(),
                  [](const Bytes& message) { return !singleLocationsOf(message).empty(); })) {
    // Done only when the plan holds singles; a run of multis alone leaves the selected program as
    // it is and movedAwayAt empty.
    if (!moveAwayFrom(link, channel, messages)) {
      // Returned before the history entry is made, so there is none to remove.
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
    // A plan that already knows what the places hold brings it along, and the read is saved.
    entry.before = plan.held ? *plan.held : readHeld(session, channel, plan, messages);
    try {
      // The entry is stored before the first dump goes out, so a run that dies halfway still
      // leaves the old contents to go back to.
      outcome.entry = store->add(entry);
    } catch (const ToolError& error) {
      throw ToolError(std::string(error.what()) +
                      "; nothing was written (--no-history writes without keeping what is there)");
    }
  }

  std::vector<double> before;  // the units of the dumps before each
  double total = 0;
  for (const PlannedWrite& dump : plan.dumps) {
    before.push_back(total);
    total += dump.units;
  }
  {
    // The inner block ends this display before the reading back opens one of its own.
    Progress progress(session.io(), session.clock(), plan.what, static_cast<int>(total), plan.unit);
    outcome.run = writeMessages(
        link, channel, messages,
        [&](std::size_t done, std::size_t bytes) {
          // The last call may come with done equal to the number of messages, where before[done]
          // would be past the end.
          if (done >= messages.size()) return progress.show(total);
          const double part = static_cast<double>(bytes) / static_cast<double>(messages[done].size());
          progress.show(before[done] + plan.dumps[done].units * part);
        },
        stop, movedAwayAt);
  }
  WriteRun& run = outcome.run;
  if (options.verify && run.written > 0) {
    // Just the dumps known to be written. The one at which the run failed is left out, even where
    // its fate is unknown.
    const std::vector<Bytes> written(messages.begin(), messages.begin() + static_cast<long>(run.written));
    switch (run.problem) {
      case Problem::none: readBack(session, channel, plan, written, options, stop, true, outcome); break;
      // Nothing more goes to the K1 after a stop or through an interface that has gone.
      case Problem::stopped:
        // Marked as a check although nothing was read: the history then says "not verified" and
        // not "not asked".
        outcome.readBack = true;
        outcome.notVerified.push_back({placesOf(written), "interrupted before they were read back"});
        break;
      case Problem::interfaceTimedOut:
        outcome.readBack = true;
        outcome.notVerified.push_back({placesOf(written), "not read back: " + problemText(run.problem)});
        break;
      // The K1 can still be reached here, so what was written before the failure is checked, but
      // not written again.
      default: readBack(session, channel, plan, written, options, stop, false, outcome);
    }
  }
  // The first test leaves runs that wrote no single alone, and the second avoids sending through
  // an interface that has just timed out.
  const std::optional<int> first = firstSingleWritten(messages, run.written);
  if (first && run.problem != Problem::interfaceTimedOut && !selectSingle(link, channel, *first)) {
    outcome.selectFailed = true;
  }

  if (store) {
    // A run the K1 refused at once, or that stopped before the first dump,
    // wrote nothing: there is nothing to put back.
    const bool nothingWritten = run.written == 0 && (isRefusal(run.problem) || run.problem == Problem::stopped);
    try {
      if (nothingWritten) {
        store->remove(outcome.entry);
        // 0 stands for no entry; reportWrites then prints no undo line.
        outcome.entry = 0;
      } else {
        // Also reached when no dump is confirmed but the first one's fate is unknown: the K1 may
        // have taken it, so the old contents are kept.
        entry.state = run.written == messages.size() ? HistoryEntry::State::written : HistoryEntry::State::stopped;
        entry.check = !outcome.readBack             ? HistoryEntry::Check::notAsked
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

// Returns 0 only if the run finished and no problem was found afterwards. Otherwise it throws
// Interrupted for a stop and ToolError for the rest, with the verified places and the history
// entry printed first.
int reportWrites(Io io, int channel, const WritePlan& plan, const WriteOutcome& outcome) {
  const WriteRun& run = outcome.run;
  std::vector<Bytes> messages;
  for (const PlannedWrite& dump : plan.dumps) messages.push_back(dump.message);
  // After a timed-out interface no closing program change was sent.
  const std::optional<int> firstSingle = firstSingleWritten(messages, run.written);
  // Without a successful closing program change, no message may claim that a single is selected.
  const bool selectionLost = outcome.selectFailed || run.problem == Problem::interfaceTimedOut;
  const std::optional<int> selected = selectionLost ? std::nullopt : firstSingle;
  // What was verified and kept is said however the run went.
  const auto sayVerifiedAndKept = [&] {
    if (!outcome.verified.empty()) {
      io.done() << kProgramName << ": verified: " << placeRanges(outcome.verified) << " (read back as written)\n";
    }
    if (outcome.entry != 0) io.done() << historyLine(plan, outcome.entry) << "\n";
    if (!outcome.historyProblem.empty()) io.err << kProgramName << ": " << outcome.historyProblem << "\n";
  };
  std::string notVerified = notVerifiedLines(outcome);
  if (run.problem == Problem::none) {
    io.done() << kProgramName << ": " << plan.done(channel, selected) << "\n";
    if (!outcome.rewritten.empty()) {
      io.notes() << kProgramName << ": read back: " << placeRanges(outcome.rewritten)
                 << " differed from what was sent; written again at a pace of " << paceText(outcome.retryPace) << "\n";
    }
    sayVerifiedAndKept();
    // The text becomes the start of an exception message, so the newline and program name of its
    // first line are dropped; later lines keep theirs.
    std::string problems = notVerified.empty() ? "" : notVerified.substr(line().size());
    if (outcome.selectFailed && firstSingle) {
      const Problem gone = Problem::interfaceTimedOut;
      // Both tests of problems.empty() see the text as it was before this addition. The advice is
      // added only when this is the sole problem.
      problems += (problems.empty() ? "" : line()) + problemText(gone) + " before " + formatLocation(*firstSingle) +
                  " could be selected" + (problems.empty() ? "; " + whatToCheck(gone) : "");
    }
    if (problems.empty()) return 0;
    if (outcome.readBackStopped) throw Interrupted(problems);
    throw ToolError(problems);
  }
  sayVerifiedAndKept();
  const std::string selectedLine = selected ? line() + formatLocation(*selected) + " is selected" : "";
  const std::string after = selectedLine + notVerified;
  if (run.problem == Problem::stopped) {
    // Both bounds are the same, so a stopped run lists its dumps as written or not written, with
    // none in doubt.
    throw Interrupted("interrupted" + outcomeLines(plan, run.written, run.written) + after);
  }
  // Dumps go out in order, so the one that failed has the index run.written.
  const PlannedWrite& failed = plan.dumps.at(run.written);
  const int memory = sysex::identify(failed.message).memory;
  // A refusal is a definite answer: the dump was not written, and no "not known" line is needed.
  if (isRefusal(run.problem)) {
    const std::string advice = whatToCheck(run.problem, memory);
    throw ToolError(problemText(run.problem) + ": the K1 did not write " + failed.stoppedAt +
                    (advice.empty() ? "" : "; " + advice) + outcomeLines(plan, run.written, run.written) + after);
  }
  const std::string whether = "whether the K1 wrote " + std::string(failed.several ? "them" : "it") + " is not known; ";
  if (run.problem == Problem::answersDisagree) {
    std::string advice = whatToCheck(run.problem);
    for (const int code : {run.answerCode, run.otherCode}) {
      // Either answer may be the true one, so the advice for each refusal among them is given.
      const Problem said = problemOfAnswer(code);
      if (isRefusal(said) && !whatToCheck(said, memory).empty()) advice += "; " + whatToCheck(said, memory);
    }
    throw ToolError("two different answers came for " + failed.stoppedAt + ": \"" + answerText(run.answerCode) +
                    "\", then \"" + answerText(run.otherCode) + "\"; " + whether + advice +
                    outcomeLines(plan, run.written, run.written + 1) + after);
  }
  // The problems left over also put exactly one dump in doubt. With four dumps and two written,
  // the third is not known and the fourth not written.
  throw ToolError(problemText(run.problem) + " after " + failed.stoppedAt + "; " + whether + whatToCheck(run.problem) +
                  outcomeLines(plan, run.written, run.written + 1) + after);
}

// A count of 1 or less gives the first location alone, without a dash.
std::string locationRange(int first, int count) {
  return count <= 1 ? formatLocation(first) : formatLocation(first) + "-" + formatLocation(first + count - 1);
}

std::string numberRange(int first, int count) {
  return count <= 1 ? std::to_string(first) : std::to_string(first) + "-" + std::to_string(first + count - 1);
}

// Does not sort: places come out in the order given, and a range forms only where neighbours in
// the list follow each other by number.
std::string placeRanges(const std::vector<MemoryPlace>& places) {
  std::string text;
  for (std::size_t i = 0; i < places.size();) {
    std::size_t end = i + 1;
    // Numbers 4, 5, 6, 9 of one kind give two entries, 4 to 6 and 9. A change between singles and
    // multis ends a range, even if the numbers would go on.
    while (end < places.size() && places[end].multi == places[i].multi &&
           places[end].number == places[end - 1].number + 1) {
      ++end;
    }
    text += (text.empty() ? "" : ", ") + placeCode(places[i]);
    if (end - i > 1) text += "-" + placeCode(places[end - 1]);
    // The loop header has no step of its own; `end` is at least i + 1, so this moves on every
    // time.
    i = end;
  }
  return text;
}

}  // namespace vorquill::tool
