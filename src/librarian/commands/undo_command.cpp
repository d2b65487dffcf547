/*
 * Puts back on a K1 the sounds that a history entry wrote over. The entry is chosen and checked
 * first; then the places it covers are read from the K1 and compared with what the entry wrote and
 * what it replaced. A place that holds something else stops the undo unless --force is given. The
 * refusals here can say that nothing was written because they are thrown before runWrites gets the
 * plan.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "common/escaped_text.h"
#include "k1/location.h"
#include "k1/memory_image.h"
#include "k1/sysex.h"
#include "librarian/base/tool_error.h"
#include "librarian/commands/commands.h"
#include "librarian/history/history_entry.h"
#include "librarian/history/history_store.h"
#include "librarian/session/dump_writes.h"
#include "librarian/session/k1_session.h"
#include "librarian/session/problem_texts.h"

namespace vorquill::tool {

namespace {

struct UndoRequest {
  std::optional<int> id;
  bool force = false;
};

UndoRequest parseUndo(const Parsed& parsed) {
  UndoRequest request;
  if (!parsed.operands().empty()) {
    // Text that is no number from 1 to 999999 is refused here. With no operand the id stays empty,
    // which leaves the choice to chosenEntry.
    request.id = wholeNumber(parsed.operands()[0], 1, 999999);
    if (!request.id) {
      throw UsageError("undo: a history entry is a number that 'vorquill-library history' shows, not '" +
                       escapedText(parsed.operands()[0]) + "'");
    }
  }
  request.force = parsed.has("force");
  return request;
}

// The entry to undo, checked. Throws ToolError.
HistoryEntry chosenEntry(const HistoryStore& store, const std::optional<int>& id) {
  const HistoryStore::Contents contents = store.read();
  // A given ID is taken even when it names an undo, which is how an undo is itself undone;
  // newestToUndo chooses only when no ID was given.
  const std::optional<int> chosen = id ? id : newestToUndo(contents.entries);
  if (!chosen && !contents.entries.empty()) {
    throw ToolError("every entry of the history in " + store.shownFolder() +
                    " is undone or an undo; nothing was written ('vorquill-library undo ID' of an undo writes its "
                    "entry's sounds again)");
  }
  if (!chosen) throw ToolError("the history in " + store.shownFolder() + " has no entry to undo; nothing was written");
  const HistoryEntry entry = store.entry(*chosen);
  const std::map<int, int> undone = undoneBy(contents.entries);
  const auto by = undone.find(entry.id);
  const std::string name = "history entry " + std::to_string(entry.id);
  // The map leads from an entry to the one that undid it. With 7 leading to 9, undoing 7 is
  // refused and 'undo 9' is offered; an entry that leads to itself is an audition that restored
  // its slot.
  if (by != undone.end()) {
    throw ToolError(by->second == entry.id
                        ? name + " is an audition that put its slot back already; nothing was written"
                        : name + " is undone already, by entry " + std::to_string(by->second) +
                              "; nothing was written ('vorquill-library undo " + std::to_string(by->second) +
                              "' writes its sounds again)");
  }
  const std::string fault = imageFault(entry);
  if (!fault.empty()) throw ToolError(name + " cannot be undone: " + fault + "; nothing was written");
  return entry;
}

// The places that hold neither what the entry wrote there nor what was
// there before it.
std::vector<MemoryPlace> changedSince(const HistoryEntry& entry, const std::vector<Bytes>& held) {
  std::vector<MemoryPlace> changed;
  // The places come from `before`, since those are the ones the undo will write.
  for (const MemoryPlace place : placesOf(entry.before)) {
    const std::optional<Bytes> now = recordFor(held, place);
    const std::vector<Bytes> written = recordsFor(entry.after, place);
    // A place may hold any of the records the entry wrote there, not just the last, and still
    // count as known. What was there before the entry counts too, as the undo would lose nothing
    // by writing it again. A place with no record in `held` counts as changed.
    const bool known = now && (now == recordFor(entry.before, place) ||
                               std::find(written.begin(), written.end(), *now) != written.end());
    if (!known) changed.push_back(place);
  }
  return changed;
}

// Whether every dump of the entry was written and read back as written.
bool verifiedWhole(const HistoryEntry& entry) {
  // The check alone is not enough: an entry whose state is still writing or stopped is not whole,
  // whatever its check says.
  return entry.check == HistoryEntry::Check::verified && entry.state != HistoryEntry::State::writing &&
         entry.state != HistoryEntry::State::stopped;
}

std::string dumpCounts(const std::vector<Bytes>& dumps) {
  std::size_t blocks = 0;
  // A dump that covers more than one place is a block. Two blocks and a single dump give "2 block
  // dumps and 1 one-program dump"; an empty list gives "0 one-program dumps".
  for (const Bytes& dump : dumps) blocks += placesOf(dump).size() > 1 ? 1 : 0;
  const std::size_t ones = dumps.size() - blocks;
  const auto counted = [](std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
  };
  if (blocks == 0) return counted(ones, "one-program dump", "one-program dumps");
  if (ones == 0) return counted(blocks, "block dump", "block dumps");
  return counted(blocks, "block dump", "block dumps") + " and " +
         counted(ones, "one-program dump", "one-program dumps");
}

WritePlan planUndo(const HistoryEntry& entry) {
  WritePlan plan;
  plan.what = "undo";
  plan.unit = "dumps";
  plan.undoes = entry.id;
  // A copy, which both callbacks below capture by value: they are called after this function has
  // returned, so they must not refer to its locals or to `entry`.
  const std::vector<Bytes> dumps = entry.before;
  for (const Bytes& dump : dumps) {
    const std::vector<MemoryPlace> places = placesOf(dump);
    plan.dumps.push_back({dump, 1, "the sounds of " + placeRanges(places), places.size() > 1});
  }
  // `from` and `to` are a half-open range of indexes, `to` left out; they fit because plan.dumps
  // was filled in the order of `dumps`.
  plan.listed = [dumps](std::size_t from, std::size_t to) {
    return placeRanges(
        placesOf(std::vector<Bytes>(dumps.begin() + static_cast<long>(from), dumps.begin() + static_cast<long>(to))));
  };
  const int id = entry.id;
  plan.done = [dumps, id](int channel, std::optional<int> selected) {
    return "put back what history entry " + std::to_string(id) + " wrote over: " + placeRanges(placesOf(dumps)) +
           " on MIDI channel " + std::to_string(channel) + " (" + dumpCounts(dumps) + ")" +
           (selected ? "; " + std::string(formatLocation(*selected)) + " is selected" : "");
  };
  return plan;
}

}  // namespace

int undoCommand(Invocation& call) {
  const Parsed& parsed = call.parsed;
  Io io = call.io;
  UndoRequest request = parseUndo(parsed);
  const HistoryStore store = HistoryStore::ofUser();
  const HistoryEntry entry = chosenEntry(store, request.id);
  // Where the entry was written, unless told otherwise: no K1 is looked for.
  if (!call.k1.channel) call.k1.channel = entry.channel;
  K1Session& session = call.session();
  const int channel = call.channel();

  WritePlan plan = planUndo(entry);
  std::vector<Bytes> messages;
  for (const PlannedWrite& dump : plan.dumps) {
    messages.push_back(dump.message);
    // The channel byte counts from 0, so MIDI channel 1 is sent as 0 and 16 as 15. Only the copies
    // in `messages` change; the dumps in the plan stay as the entry holds them.
    messages.back()[sysex::kChannelOffset] = static_cast<char>(channel - 1);
  }
  const ImageRead held = readPlaces(session, channel, messages, "undo", session.stop());
  const std::string places = placeRanges(placesOf(messages));
  if (held.problem == Problem::stopped) {
    throw Interrupted("interrupted while reading what " + places + " hold; nothing was written");
  }
  if (held.problem != Problem::none) {
    throw ToolError("could not read what " + places + " hold on MIDI channel " + std::to_string(channel) +
                    ", to check them before writing: " +
                    imageReadProblem(held, sysex::identify(messages.at(held.failed)).memory, session.k1Answered()) +
                    "; nothing was written");
  }
  const std::vector<MemoryPlace> changed = changedSince(entry, held.dumps);
  if (!changed.empty() && !request.force) {
    const bool one = changed.size() == 1;
    const std::string name = "history entry " + std::to_string(entry.id);
    const std::string force = "; nothing was written (--force writes what was there before the entry over " +
                              std::string(one ? "it" : "them") + ")";
    // What a write that was never verified left there is not known.
    if (!verifiedWhole(entry)) {
      throw ToolError(placeRanges(changed) + (one ? " holds" : " hold") + " neither what " + name +
                      " wrote nor what was there before it, but that write was never verified: " +
                      (one ? "it" : "they") + " may not have taken what was sent, or " + (one ? "was" : "were") +
                      " changed on the K1 or by another run since" + force);
    }
    throw ToolError(placeRanges(changed) + (one ? " no longer holds" : " no longer hold") + " what " + name +
                    " wrote: changed on the K1 or by another run since" + force);
  }
  // What was just read goes along with the plan, so runWrites has the contents that the undo is
  // about to replace, also when --force passed over a difference.
  plan.held = held.dumps;
  const WriteOutcome outcome = runWrites(session, channel, plan, call.writes);
  return reportWrites(io, channel, plan, outcome);
}

}  // namespace vorquill::tool
