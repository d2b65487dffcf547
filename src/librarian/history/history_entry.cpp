/*
 * Turns history entries into text and dump bytes and back, and works out from a set of entries
 * which writes still stand. The text parser holds each field it knows against fixed words or a
 * range and reports the first fault as a std::runtime_error beginning with "it" or "its", so that
 * a caller can put the file's name in front. Parsing the text leaves before and after empty; the
 * caller fills them through parseDumpsFile before imageFault can judge them. The undo logic reads
 * ids, commands and states, not the images.
 */
#include "librarian/history/history_entry.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sstream>
#include <stdexcept>

#include "k1/memory_image.h"
#include "k1/sysex.h"

namespace vorquill::tool {
namespace {

using State = HistoryEntry::State;
using Check = HistoryEntry::Check;

const char* const kFirstLine = "vorquill-library history entry";
const char* const kCommands[] = {"send", "restore", "undo", "audition"};
// parseEntryText searches these tables through stateWord and checkWord, so a new enumerator has to
// be added here as well, or an entry written with it cannot be read back.
constexpr State kStates[] = {State::writing,     State::written, State::stopped,
                             State::auditioning, State::kept,    State::putBack};
constexpr Check kChecks[] = {Check::notAsked, Check::verified, Check::notVerified};

[[noreturn]] void damaged(const std::string& why) { throw std::runtime_error(why); }

// A whole number of at most 18 digits, a minus sign allowed.
std::optional<std::int64_t> number(const std::string& text) {
  // One leading minus is left out of the count: "-12" has 2 digits, and "-" alone has none and is
  // refused. Eighteen digits fit into 64 bits, so stoll below cannot overflow.
  const std::size_t digits = text.size() - (text.rfind('-', 0) == 0 ? 1 : 0);
  if (digits == 0 || digits > 18 || text.find_first_not_of("-0123456789", 0) != std::string::npos ||
      text.find('-', 1) != std::string::npos) {
    return std::nullopt;
  }
  return std::stoll(text);
}

std::int64_t numberField(const std::map<std::string, std::string>& fields, const std::string& key, std::int64_t low,
                         std::int64_t high) {
  const auto found = fields.find(key);
  if (found == fields.end()) damaged("it has no " + key);
  const auto value = number(found->second);
  if (!value || *value < low || *value > high)
    damaged("its " + key + " is not a number from " + std::to_string(low) + " to " + std::to_string(high));
  return *value;
}

bool isDump(sysex::Kind kind) {
  return kind == sysex::Kind::oneSingleDump || kind == sysex::Kind::oneMultiDump ||
         kind == sysex::Kind::singleBlockDump || kind == sysex::Kind::multiBlockDump;
}

// The "?" stands both for a time the C library cannot split into parts (null) and for a text too
// long for the buffer, where strftime returns 0.
std::string timeText(const std::tm* parts, const char* format) {
  if (parts == nullptr) return "?";
  char text[32];
  return std::strftime(text, sizeof text, format, parts) > 0 ? std::string(text) : std::string("?");
}

}  // namespace

const char* stateWord(State state) {
  switch (state) {
    case State::writing: return "writing";
    case State::written: return "written";
    case State::stopped: return "stopped";
    case State::auditioning: return "auditioning";
    case State::kept: return "kept";
    case State::putBack: return "put back";
  }
  return "";
}

const char* checkWord(Check check) {
  switch (check) {
    case Check::notAsked: return "not asked";
    case Check::verified: return "verified";
    case Check::notVerified: return "not verified";
  }
  return "";
}

std::string entryText(const HistoryEntry& entry) {
  std::ostringstream text;
  text << kFirstLine << "\n"
       << "id: " << entry.id << "\n"
       << "time: " << entry.time << "\n"
       << "command: " << entry.command << "\n"
       << "channel: " << entry.channel << "\n";
  // Left out when 0, because the parser takes an undoes line only from 1 up; without the line the
  // field keeps its default 0.
  if (entry.undoes != 0) text << "undoes: " << entry.undoes << "\n";
  text << "state: " << stateWord(entry.state) << "\n"
       << "check: " << checkWord(entry.check) << "\n";
  return text.str();
}

HistoryEntry parseEntryText(const std::string& text) {
  std::istringstream lines(text);
  std::string line;
  if (!std::getline(lines, line) || line != kFirstLine) damaged("it is no history entry of vorquill-library");
  std::map<std::string, std::string> fields;
  while (std::getline(lines, line)) {
    const std::size_t colon = line.find(": ");
    if (colon == std::string::npos) damaged("its line '" + line + "' is not KEY: VALUE");
    // The split is at the first ": ", so a value may hold another one. A key given twice keeps its
    // last value, and a key not asked for below is ignored.
    fields[line.substr(0, colon)] = line.substr(colon + 2);
  }
  HistoryEntry entry;
  entry.id = static_cast<int>(numberField(fields, "id", 1, 999999999));
  entry.time = numberField(fields, "time", 0, INT64_C(253402300799));  // to the end of the year 9999
  entry.channel = static_cast<int>(numberField(fields, "channel", 1, 16));
  if (fields.count("undoes")) entry.undoes = static_cast<int>(numberField(fields, "undoes", 1, 999999999));
  for (const char* key : {"command", "state"}) {
    if (fields.count(key) == 0) damaged(std::string("it has no ") + key);
  }
  entry.command = fields["command"];
  if (std::find(std::begin(kCommands), std::end(kCommands), entry.command) == std::end(kCommands)) {
    damaged("its command '" + entry.command + "' is none that writes into a K1");
  }
  const auto state = std::find_if(std::begin(kStates), std::end(kStates),
                                  [&](State each) { return fields["state"] == stateWord(each); });
  if (state == std::end(kStates)) damaged("its state '" + fields["state"] + "' is not known");
  entry.state = *state;
  if (fields.count("check")) {
    const auto check = std::find_if(std::begin(kChecks), std::end(kChecks),
                                    [&](Check each) { return fields["check"] == checkWord(each); });
    if (check == std::end(kChecks)) damaged("its check '" + fields["check"] + "' is not known");
    entry.check = *check;
  }
  return entry;
}

Bytes dumpsFileContents(const std::vector<Bytes>& dumps) {
  Bytes contents;
  for (const Bytes& dump : dumps) contents += dump;
  return contents;
}

std::vector<Bytes> parseDumpsFile(const Bytes& contents) {
  std::vector<Bytes> dumps;
  for (std::size_t at = 0; at < contents.size();) {
    const std::string_view rest = std::string_view(contents).substr(at);
    const sysex::Header header = sysex::identify(rest);
    // The length is tested against what is left before substr and isWhole use it, and a length of
    // 0 is refused because at would then never move on.
    if (!isDump(header.kind) || header.length == 0 || header.length > rest.size() ||
        !sysex::isWhole(rest.substr(0, header.length), header)) {
      damaged("it holds something other than whole K1 dumps at offset " + std::to_string(at));
    }
    dumps.emplace_back(rest.substr(0, header.length));
    at += header.length;
  }
  return dumps;
}

std::string imageFault(const HistoryEntry& entry) {
  if (entry.before.empty() || entry.after.empty()) return "it keeps no dumps";
  const bool audition = entry.command == "audition";
  if (!audition && entry.before.size() != entry.after.size()) {
    return "it keeps " + std::to_string(entry.before.size()) + " dumps from before and " +
           std::to_string(entry.after.size()) + " written";
  }
  if (audition && entry.before.size() != 1) return "an audition keeps one dump from before";
  for (std::size_t i = 0; i < entry.after.size(); ++i) {
    // An audition writes into one slot again and again, so its dumps are all held against the
    // single dump from before; for the other commands the dumps are paired by position.
    const Bytes& before = entry.before[audition ? 0 : i];
    if (placesOf(before) != placesOf(entry.after[i])) {
      return "its dump " + std::to_string(i + 1) + " from before writes other places than the one written";
    }
    for (const auto& record : sysex::dumpRecords(before, sysex::identify(before))) {
      if (!record.checksumOk()) return "a record of its dump " + std::to_string(i + 1) + " from before is damaged";
    }
  }
  return "";
}

std::map<int, int> undoneBy(const std::vector<HistoryEntry>& entries) {
  std::vector<const HistoryEntry*> newestFirst;
  for (const HistoryEntry& entry : entries) newestFirst.push_back(&entry);
  std::sort(newestFirst.begin(), newestFirst.end(),
            [](const HistoryEntry* a, const HistoryEntry* b) { return a->id > b->id; });
  // The undos of an entry come after it: by the time an undo is looked at,
  // whether it is undone itself is known.
  std::map<int, int> undone;
  for (const HistoryEntry* entry : newestFirst) {
    if (entry->state == State::putBack) undone.emplace(entry->id, entry->id);
    // Example: 1 is a send, 2 undoes 1 and 3 undoes 2. Entry 3 is met first and marks 2 as undone,
    // so 2 no longer marks 1, and the result is {2: 3}. An undo that stopped early marks nothing,
    // and emplace keeps the newest undo when several name the same entry.
    if (entry->command == "undo" && entry->state == State::written && entry->undoes != 0 &&
        undone.count(entry->id) == 0) {
      undone.emplace(entry->undoes, entry->id);
    }
  }
  return undone;
}

std::optional<int> newestToUndo(const std::vector<HistoryEntry>& entries) {
  const std::map<int, int> undone = undoneBy(entries);
  std::optional<int> newest;
  for (const HistoryEntry& entry : entries) {
    // With sends 1, 2 and 3 and a finished undo 4 of entry 3, 4 is passed over as an undo and 3 as
    // undone, which leaves 2. The order of the input does not matter, and with nothing left the
    // result is empty.
    if (entry.command == "undo" || undone.count(entry.id) != 0) continue;
    if (!newest || entry.id > *newest) newest = entry.id;
  }
  return newest;
}

std::string utcTimeText(std::int64_t time) {
  const auto seconds = static_cast<std::time_t>(time);
  return timeText(std::gmtime(&seconds), "%Y-%m-%dT%H:%M:%SZ");
}

std::string localTimeText(std::int64_t time) {
  const auto seconds = static_cast<std::time_t>(time);
  return timeText(std::localtime(&seconds), "%Y-%m-%d %H:%M:%S");
}

std::optional<std::int64_t> parseLocalDate(const std::string& text) {
  int year = 0;
  int month = 0;
  int day = 0;
  char end = 0;
  // sscanf alone would take blanks and signs, so the length, the places of the dashes and the
  // characters are tested too. The extra %c has to stay unmatched: a count of 4 means there is
  // text after the day.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-' ||
      std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &year, &month, &day, &end) != 3 ||
      text.find_first_not_of("0123456789-") != std::string::npos) {
    return std::nullopt;
  }
  std::tm parts{};
  parts.tm_year = year - 1900;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  // -1 lets mktime find out whether summer time holds on that day; a fixed value could put the
  // start of the day an hour off.
  parts.tm_isdst = -1;
  const std::time_t start = std::mktime(&parts);
  // mktime moves a day that does not exist (February 30) into the next month.
  if (start == static_cast<std::time_t>(-1) || parts.tm_year != year - 1900 || parts.tm_mon != month - 1 ||
      parts.tm_mday != day) {
    // 2027-02-30 ends here: mktime makes it March 2, so tm_mon is 2 where 1 was asked for.
    return std::nullopt;
  }
  return static_cast<std::int64_t>(start);
}

}  // namespace vorquill::tool
