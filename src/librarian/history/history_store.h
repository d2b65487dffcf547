#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "librarian/history/history_entry.h"

namespace vorquill::tool {

// The history of one user's K1 writes: a folder of entries, each three
// files: NNNNNN.entry (what it is, as entryText writes it) and the two
// images NNNNNN-before.syx and NNNNNN-after.syx, which restore reads as it
// reads any dump file. A file is written under a temporary name, on disk,
// then given its name, and the folder written to disk; an entry's images
// come before its .entry file, which makes it one, so that a crash leaves a
// whole entry or none. One run at a time changes the folder. Every call
// throws ToolError, naming the file and the system's reason.
class HistoryStore {
 public:
  // The history in `folder`, which the first entry makes (only its owner
  // may read it).
  explicit HistoryStore(std::string folder);

  // The user's history: userStateFolder(); throws ToolError when there is
  // none.
  static HistoryStore ofUser();

  const std::string& folder() const { return folder_; }
  // The folder as messages show paths, with the system's own separator.
  std::string shownFolder() const;

  // Makes the folder when it is not there, so that a write can be kept.
  void makeFolder() const;
  // Writes `entry` as the newest, its id the next one (set here): after
  // every id there is and every id removed, so that none is given twice.
  // Its time is now unless it has one. On disk when this returns.
  int add(HistoryEntry& entry);
  // Writes the entry's state, check and "after" image over what it had.
  void update(const HistoryEntry& entry);

  // An entry that could not be read, and why.
  struct Damaged {
    int id = 0;
    std::string reason;
  };
  struct Contents {
    std::vector<HistoryEntry> entries;  // oldest first
    std::vector<Damaged> damaged;
    std::uint64_t bytes = 0;  // of every file of the history
  };
  // Everything the folder holds; nothing when it is not there. Throws
  // ToolError when something else has its name or it cannot be read.
  Contents read() const;
  // The entry `id`; throws ToolError when there is none or it is damaged.
  HistoryEntry entry(int id) const;

  // Removes entry `id`, which is no entry from then on.
  void remove(int id);
  struct Forgotten {
    int removed = 0;
    // From before the time, kept: entries of a run that never ended (a
    // send cut off, an audition not finished), not undone. What they hold
    // is all there is of sounds the K1 may no longer hold.
    std::vector<HistoryEntry> unfinished;
  };
  // Removes the entries from before `time`, but for the unfinished ones.
  Forgotten forgetBefore(std::int64_t time);

 private:
  std::string folder_;
};

}  // namespace vorquill::tool
