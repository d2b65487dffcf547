#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/bytes.h"

namespace vorquill::tool {

// What one run that writes into a K1 keeps of what it writes over: enough
// to put it back.
struct HistoryEntry {
  enum class State {
    writing,      // on disk before the first dump; a run cut off stays so
    written,      // every dump answered "write complete"
    stopped,      // the run stopped before the last dump was written
    auditioning,  // an audition that has not ended (a killed one stays so)
    kept,         // an audition that ended with its patch kept in the slot
    putBack,      // an audition that put the slot's own sound back
  };
  // What reading the written places back found.
  enum class Check { notAsked, verified, notVerified };

  int id = 0;
  std::int64_t time = 0;  // seconds since 1970-01-01 00:00 UTC
  std::string command;    // send, restore, undo, audition
  int channel = 1;
  int undoes = 0;  // the entry an undo wrote back; 0 for none
  State state = State::writing;
  Check check = Check::notAsked;
  // Whole K1 dumps: for each one written, what its places held before
  // (same kind and places), and the dumps themselves. An audition's are
  // every patch it wrote, in turn.
  std::vector<Bytes> before;
  std::vector<Bytes> after;
};

// "writing", "written", ...: the word the entry's file keeps.
const char* stateWord(HistoryEntry::State state);
const char* checkWord(HistoryEntry::Check check);

// The text of the entry's file, without its images; and back. The parse
// throws std::runtime_error saying what is wrong.
std::string entryText(const HistoryEntry& entry);
HistoryEntry parseEntryText(const std::string& text);

// Whole K1 dumps one after another, as a .syx file holds them, and back;
// anything else in the file makes the parse throw std::runtime_error.
Bytes dumpsFileContents(const std::vector<Bytes>& dumps);
std::vector<Bytes> parseDumpsFile(const Bytes& contents);

// Why an entry's images cannot be written back, or "": each "before" dump
// must write the places of the dump of the same position in "after", and
// only those.
std::string imageFault(const HistoryEntry& entry);

// Which entries the K1 no longer holds the writes of, and which entry put
// them back: an undo whose dumps were all written, and which is not undone
// itself; an audition that put its slot back, by itself.
std::map<int, int> undoneBy(const std::vector<HistoryEntry>& entries);

// The entry `undo` takes without an ID: the newest that is neither undone
// nor an undo, so that undo after undo steps further back (an undo is
// undone by its ID alone).
std::optional<int> newestToUndo(const std::vector<HistoryEntry>& entries);

// "2027-01-04T09:38:42Z", and its date and time in the local time zone,
// "2027-01-04 10:38:42".
std::string utcTimeText(std::int64_t time);
std::string localTimeText(std::int64_t time);
// The start of a day, YYYY-MM-DD, in the local time zone; nothing for any
// other text or a date that does not exist.
std::optional<std::int64_t> parseLocalDate(const std::string& text);

}  // namespace vorquill::tool
