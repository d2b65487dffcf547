/*
 * Lists the recorded writes to the K1, newest first, as text or JSON, or removes old ones with
 * --forget-before. Entries that can be read and damaged ones are merged into one list by number,
 * and a map built from the readable entries tells which have been undone, and by which entry.
 * Damaged entries are also named on the error stream and make the listing return kExitProblems.
 */
#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/escaped_text.h"
#include "k1/memory_image.h"
#include "librarian/base/terminal_text.h"
#include "librarian/base/tool_error.h"
#include "librarian/commands/commands.h"
#include "librarian/history/history_entry.h"
#include "librarian/history/history_store.h"
#include "librarian/session/dump_writes.h"
#include "librarian/sheet/sheet.h"

namespace vorquill::tool {

namespace {

// The name of a record as the K1 shows it, its ten bytes.
std::string nameOf(const std::optional<Bytes>& record) {
  // A place without a record shows as "?". A record shorter than ten bytes gives what it has, as
  // substr() stops at the end.
  return record ? glyphsAsUtf8(record->substr(0, 10)) : std::string("?");
}

std::string trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string sizeText(std::uint64_t bytes) {
  // Units are decimal: 999 gives "999 bytes", 1234 gives "1.2 kB" and 2500000 gives "2.5 MB".
  if (bytes < 1000) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
  char text[32];
  std::snprintf(text, sizeof text, bytes < 1000000 ? "%.1f kB" : "%.1f MB",
                static_cast<double>(bytes) / (bytes < 1000000 ? 1e3 : 1e6));
  return text;
}

std::string entriesText(std::size_t count) { return std::to_string(count) + (count == 1 ? " entry" : " entries"); }

// What became of the entry's writes: "verified", "put back", ...
std::string statusOf(const HistoryEntry& entry) {
  using State = HistoryEntry::State;
  // The state decides first. Only an entry whose state is `written` goes on to the second switch,
  // where the result of the check tells how far the write was confirmed.
  switch (entry.state) {
    case State::writing: return "cut off while writing";
    case State::stopped: return "stopped before the end";
    case State::auditioning: return "audition not finished";
    case State::kept: return "kept";
    case State::putBack: return "put back";
    case State::written: break;
  }
  switch (entry.check) {
    case HistoryEntry::Check::verified: return "verified";
    case HistoryEntry::Check::notVerified: return "written but not verified";
    case HistoryEntry::Check::notAsked: break;
  }
  return "written, not read back";
}

// The last patch an audition wrote, or what the other commands wrote last.
std::optional<Bytes> writtenTo(const HistoryEntry& entry, MemoryPlace place) { return recordFor(entry.after, place); }

std::vector<std::string> textOf(const HistoryEntry& entry, const std::map<int, int>& undone) {
  // The places come from what was written, so the lines below follow `after`, and a place for
  // which `before` has no record shows "?" on the left.
  const std::vector<MemoryPlace> places = placesOf(entry.after);
  std::string head = std::to_string(entry.id) + "  " + localTimeText(entry.time) + "  " + entry.command;
  if (entry.undoes != 0) head += " of entry " + std::to_string(entry.undoes);
  head += " on MIDI channel " + std::to_string(entry.channel) + "  " + placeRanges(places) + "  " + statusOf(entry);
  const auto by = undone.find(entry.id);
  // The map can give an entry its own number. No other entry undid it then, so there is none to
  // name, and the clause is left out.
  if (by != undone.end() && by->second != entry.id) head += ", undone by entry " + std::to_string(by->second);
  std::vector<std::string> lines = {head};
  for (const MemoryPlace place : places) {
    lines.push_back("    " + std::string(placeCode(place)) + "  '" + nameOf(recordFor(entry.before, place)) + "' -> '" +
                    nameOf(writtenTo(entry, place)) + "'");
  }
  return lines;
}

std::string jsonOf(const HistoryEntry& entry, const std::map<int, int>& undone) {
  using sheet::jsonString;
  const std::vector<MemoryPlace> places = placesOf(entry.after);
  std::string locations;
  std::string names;
  for (const MemoryPlace place : places) {
    const std::string code = placeCode(place);
    locations += (locations.empty() ? "" : ", ") + jsonString(code);
    // The std::string around the separator is needed because two character literals cannot be
    // joined with +. The line for `locations` does without it, since jsonString() already returns
    // a string.
    names += std::string(names.empty() ? "" : ", ") + "{\"location\": " + jsonString(code) +
             ", \"before\": " + jsonString(trimmed(nameOf(recordFor(entry.before, place)))) +
             ", \"after\": " + jsonString(trimmed(nameOf(writtenTo(entry, place)))) + "}";
  }
  const auto by = undone.find(entry.id);
  using State = HistoryEntry::State;
  // An entry stopped before its end counts as finished; only one still marked as writing or
  // auditioning does not.
  const bool finished = entry.state != State::writing && entry.state != State::auditioning;
  return "{\"id\": " + std::to_string(entry.id) + ", \"time\": " + jsonString(utcTimeText(entry.time)) +
         ", \"command\": " + jsonString(entry.command) + ", \"channel\": " + std::to_string(entry.channel) +
         ", \"locations\": [" + locations + "], \"names\": [" + names +
         "], \"state\": " + jsonString(stateWord(entry.state)) +
         ", \"verified\": " + (entry.check == HistoryEntry::Check::verified ? "true" : "false") +
         ", \"undone\": " + (by != undone.end() ? "true" : "false") +
         ", \"undone_by\": " + (by != undone.end() && by->second != entry.id ? std::to_string(by->second) : "null") +
         ", \"undoes\": " + (entry.undoes != 0 ? std::to_string(entry.undoes) : "null") +
         ", \"finished\": " + (finished ? "true" : "false") + "}";
}

int forget(HistoryStore& store, const std::string& text, Io io) {
  const auto start = parseLocalDate(text);
  // Text that passes as a date can be printed unescaped below; only the refused text needs
  // escaping.
  if (!start) throw UsageError("history: --forget-before takes a date YYYY-MM-DD, not '" + escapedText(text) + "'");
  const HistoryStore::Forgotten forgotten = store.forgetBefore(*start);
  // Read again after the removal, so that the count and the size describe what is left. Damaged
  // entries are part of that count.
  const HistoryStore::Contents left = store.read();
  io.done() << kProgramName << ": removed " << entriesText(static_cast<std::size_t>(forgotten.removed))
            << " from before " << text << "; " << entriesText(left.entries.size() + left.damaged.size()) << " left, "
            << sizeText(left.bytes) << ", in " << store.shownFolder() << "\n";
  // Unfinished entries from before the date are kept, because they hold what is needed to put the
  // old sounds back. Each is named with the undo command that does so.
  for (const HistoryEntry& entry : forgotten.unfinished) {
    const std::string id = std::to_string(entry.id);
    const std::string places = placeRanges(placesOf(entry.after));
    io.done() << kProgramName << ": kept entry " << id << ", from before " << text << " but not finished ("
              << entry.command << " of " << places << ", " << statusOf(entry) << "): 'vorquill-library undo " << id
              << "' puts back what " << places << " held, then it can be forgotten\n";
  }
  return 0;
}

}  // namespace

int historyCommand(Invocation& call) {
  const Parsed& parsed = call.parsed;
  Io io = call.io;
  const std::string format = parsed.value("format", "text");
  if (format != "text" && format != "json") {
    throw UsageError("history: --format takes 'text' or 'json', not '" + escapedText(format) + "'");
  }
  HistoryStore store = HistoryStore::ofUser();
  // This comes after the check of --format, so a wrong format is refused here too, although
  // forget() does not use it.
  if (parsed.has("forget-before")) return forget(store, parsed.value("forget-before", ""), io);

  const HistoryStore::Contents contents = store.read();
  const std::map<int, int> undone = undoneBy(contents.entries);
  // Newest first, the damaged ones among them by number.
  struct Item {
    int id;
    // Points into `contents`, which has to outlive the list. Null marks a damaged entry, and then
    // `damaged` holds the reason.
    const HistoryEntry* entry;
    std::string damaged;
  };
  std::vector<Item> items;
  for (const HistoryEntry& entry : contents.entries) items.push_back({entry.id, &entry, ""});
  for (const auto& damaged : contents.damaged) items.push_back({damaged.id, nullptr, damaged.reason});
  // Readable entries 7 and 5 and a damaged 6 come out as 7, 6, 5.
  std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.id > b.id; });

  if (format == "json") {
    // An empty list prints as "[]" on one line. Otherwise the separator goes before each item
    // after the first, so that no comma trails the last one.
    io.out << (items.empty() ? "[" : "[\n");
    for (std::size_t i = 0; i < items.size(); ++i) {
      io.out << (i == 0 ? "  " : ",\n  ")
             << (items[i].entry ? jsonOf(*items[i].entry, undone)
                                : "{\"id\": " + std::to_string(items[i].id) +
                                      ", \"damaged\": " + sheet::jsonString(items[i].damaged) + "}");
    }
    io.out << (items.empty() ? "]\n" : "\n]\n");
  } else {
    for (const Item& item : items) {
      if (!item.entry) {
        io.out << item.id << "  damaged: " << escapedText(item.damaged) << "\n";
        continue;
      }
      for (const std::string& line : textOf(*item.entry, undone)) io.out << line << "\n";
    }
    io.prose() << (items.empty() ? "no entries" : entriesText(items.size()) + ", " + sizeText(contents.bytes))
               << ", in " << store.shownFolder() << "\n";
  }
  // Printed for both formats and on the error stream, so the JSON on standard output stays whole.
  for (const auto& damaged : contents.damaged) io.err << kProgramName << ": " << escapedText(damaged.reason) << "\n";
  return contents.damaged.empty() ? 0 : kExitProblems;
}

}  // namespace vorquill::tool
