#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "k1/patch_fields.h"

namespace vorquill {

// A value of a record outside the K1's range, a name byte outside the
// printable ASCII the K1 takes, or bits that no parameter uses but are set:
// signs of a damaged record or of another instrument's.
struct RangeProblem {
  const PatchField* field = nullptr;  // nothing: bits of `offset` that no parameter uses
  int instance = 0;                   // the source or section, from 0
  int offset = 0;                     // the byte: a name character's, or the one with the stray bits
  int value = 0;                      // the stored value, the name byte, or the stray bits
};

// Every problem of a whole record of `kind`, in the order of the table.
// Throws std::invalid_argument for a record that is not patchRecordSize(kind)
// bytes long.
std::vector<RangeProblem> rangeProblems(PatchKind kind, std::string_view record);
// "S2 envelope attack: 101, outside 0-100", "name character 3: byte 0x07,
// outside 0x20-0x7E", "byte 22: bits 0x70 set, which no parameter uses".
std::string describe(const RangeProblem& problem);

// The bits of byte `offset` that no field of `kind` holds (bit 7 of most).
int unusedBits(PatchKind kind, int offset);

// The offsets of the bytes of 0x80 or more in `record`, which a K1 reads as
// MIDI commands, not data: a dump of it breaks off at the first.
std::vector<int> statusByteOffsets(std::string_view record);
// "byte 40 is 0x85, which a K1 does not take as data".
std::string describeStatusByte(std::string_view record, int offset);

// One parameter that differs between two records of a kind.
struct FieldDifference {
  const PatchField* field = nullptr;  // nothing: bits of `offset` that no parameter uses
  int instance = 0;
  int offset = 0;
  // The stored values; nothing where the field holds none (coarse with key
  // track off) and for the name, which the records hold as bytes.
  std::optional<int> a;
  std::optional<int> b;
};

// The fields whose values differ, in the order of the table: the name when
// its ten bytes differ, a field that holds a value in only one of the two,
// bits no parameter uses. None: the records are the same in every byte.
// Throws std::invalid_argument for a record that is not patchRecordSize(kind)
// bytes long.
std::vector<FieldDifference> differences(PatchKind kind, std::string_view a, std::string_view b);

}  // namespace vorquill
