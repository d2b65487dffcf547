#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "patch_library/library.h"

namespace vorquill::tool {

// The record the program sends for a patch (recordsOfPatches), as read.
struct PatchRecord {
  int recordNo = 0;  // 0: the name is in no data record
  Bytes record;      // fewer than 87 bytes for an incomplete last record

  bool found() const { return recordNo != 0; }
  bool complete() const { return record.size() == static_cast<std::size_t>(libraryFormat::recordSize); }
  // The first byte of 0x80 or more, which a K1 reads as a MIDI command:
  // the dump would break off there. Bytes::npos when there is none.
  std::size_t firstStatusByte() const;
  // Whether a K1 can take it: found, complete, data bytes only.
  bool sendable() const { return found() && complete() && firstStatusByte() == Bytes::npos; }
};
PatchRecord recordForPatch(const Library& library, int patch);
// Patches `first` to `last`, in order.
std::vector<PatchRecord> recordsForPatches(const Library& library, int first, int last);

// "patch 3 'Grand 1   '".
std::string patchLabel(const Library& library, int patch);
// Why a K1 could not take the record of a patch, as a sentence that names
// the patch and its record; "" when it can.
std::string whyUnsendable(const Library& library, int patch, const PatchRecord& found);

// The K1 location a patch line names where its free text begins with a
// location code, as a backup writes it (and build, the slot its dump
// named); nothing when it names none.
std::optional<int> namedLocation(const Bytes& indexLine);

}  // namespace vorquill::tool
