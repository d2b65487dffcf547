/*
 * Holds whole K1 records against the parameter table, one record by itself or two with each other,
 * and words what it finds. Each check walks the table of the record's kind first and then the bits
 * that no table field covers, so between them they reach all bits of the record. Fields are
 * decoded by rawValue, and only where holdsValue says that this record uses them. A result points
 * to its table entry, or has a null field when it is about stray bits.
 */
#include "k1/patch_compare.h"

#include <array>
#include <cstdio>
#include <stdexcept>

#include "k1/midi_status.h"

namespace vorquill {
namespace {

constexpr int kAllBits = 0xFF;

// The bits of each byte that some field holds. The name's bytes count whole,
// as their check takes the whole byte.
template <std::size_t Size>
std::array<int, Size> usedBits(PatchKind kind) {
  // Must start at zero, since the masks of fields that share a byte are ORed together here.
  std::array<int, Size> used{};
  for (const PatchField& field : patchFields(kind)) {
    if (field.shown == Shown::name) {
      for (int i = 0; i < kPatchNameLength; ++i) used[static_cast<std::size_t>(field.place.low.offset + i)] = kAllBits;
      continue;
    }
    const FieldPlace& place = field.place;
    for (int instance = 0; instance < place.instances; ++instance) {
      // A value may be split over two bit ranges; a width of 0 in one means that it has no such
      // part.
      for (const BitRange& bits : {place.low, place.high}) {
        if (bits.width == 0) continue;
        // An instance can lie in another byte, in other bits of the same byte, or both: with
        // byteStep 0 and bitStep 1, a one-bit field at shift 0 has its instance 2 at bit 2, mask
        // 0x04.
        const BitRange at{bits.offset + instance * place.byteStep, bits.shift + instance * place.bitStep, bits.width};
        used.at(static_cast<std::size_t>(at.offset)) |= at.mask();
      }
    }
  }
  return used;
}

// Has to run before byteAt, which indexes the record without a bounds check.
void checkSize(PatchKind kind, std::string_view record) {
  if (record.size() != static_cast<std::size_t>(patchRecordSize(kind))) {
    throw std::invalid_argument(std::string("a K1 ") + (kind == PatchKind::single ? "single" : "multi") +
                                " record has " + std::to_string(patchRecordSize(kind)) + " bytes, not " +
                                std::to_string(record.size()));
  }
}

// The step through unsigned char keeps 0x85 at 133; where char is signed it would otherwise come
// out negative and fail the range tests.
int byteAt(std::string_view record, int offset) {
  return static_cast<unsigned char>(record[static_cast<std::size_t>(offset)]);
}

std::string hex(int value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", value);
  return text;
}

}  // namespace

// Both tables are built once, on the first call. An offset outside the record throws
// std::out_of_range. A byte whose fields cover 0x0F gives 0xF0.
int unusedBits(PatchKind kind, int offset) {
  static const auto single = usedBits<kSingleRecordSize>(PatchKind::single);
  static const auto multi = usedBits<kMultiRecordSize>(PatchKind::multi);
  const auto index = static_cast<std::size_t>(offset);
  return kAllBits & ~(kind == PatchKind::single ? single.at(index) : multi.at(index));
}

std::vector<RangeProblem> rangeProblems(PatchKind kind, std::string_view record) {
  checkSize(kind, record);
  std::vector<RangeProblem> problems;
  for (const PatchField& field : patchFields(kind)) {
    if (field.shown == Shown::name) {
      // Each bad character is a problem of its own, so that describe can tell its position.
      for (int i = 0; i < kPatchNameLength; ++i) {
        const int offset = field.place.low.offset + i;
        const int byte = byteAt(record, offset);
        if (!inRange(field, byte)) problems.push_back({&field, 0, offset, byte});
      }
      continue;
    }
    for (int instance = 0; instance < field.place.instances; ++instance) {
      // What is stored for a parameter that key track switches off is not judged.
      if (!holdsValue(field, record, instance)) continue;
      const int raw = rawValue(field, record, instance);
      if (!inRange(field, raw)) {
        problems.push_back({&field, instance, field.place.low.offset + instance * field.place.byteStep, raw});
      }
    }
  }
  // Stray bits come after all fields. Only the bits outside every field are kept: with 0x80
  // unused, a byte of 0x85 reports 0x80.
  for (int offset = 0; offset < patchRecordSize(kind); ++offset) {
    const int stray = byteAt(record, offset) & unusedBits(kind, offset);
    if (stray != 0) problems.push_back({nullptr, 0, offset, stray});
  }
  return problems;
}

std::string describe(const RangeProblem& problem) {
  // Comes first because the code below dereferences the field.
  if (problem.field == nullptr) {
    return "byte " + std::to_string(problem.offset) + ": bits " + hex(problem.value) + " set, which no parameter uses";
  }
  const PatchField& field = *problem.field;
  if (field.shown == Shown::name) {
    return "name character " + std::to_string(problem.offset - field.place.low.offset + 1) + ": byte " +
           hex(problem.value) + ", outside " + hex(field.minimum) + "-" + hex(field.maximum);
  }
  return fieldLabel(field, problem.instance) + ": " + std::to_string(problem.value) + ", outside " +
         std::to_string(field.minimum) + "-" + std::to_string(field.maximum);
}

// Takes a record of any length; an empty one gives an empty list.
std::vector<int> statusByteOffsets(std::string_view record) {
  std::vector<int> offsets;
  for (std::size_t i = 0; i < record.size(); ++i) {
    if (!midi::isData(static_cast<std::uint8_t>(record[i]))) offsets.push_back(static_cast<int>(i));
  }
  return offsets;
}

// The offset must lie within the record, as those from statusByteOffsets do.
std::string describeStatusByte(std::string_view record, int offset) {
  return "byte " + std::to_string(offset) + " is " + hex(byteAt(record, offset)) + ", which a K1 does not take as data";
}

std::vector<FieldDifference> differences(PatchKind kind, std::string_view a, std::string_view b) {
  checkSize(kind, a);
  checkSize(kind, b);
  std::vector<FieldDifference> found;
  for (const PatchField& field : patchFields(kind)) {
    if (field.shown == Shown::name) {
      const auto offset = static_cast<std::size_t>(field.place.low.offset);
      const auto length = static_cast<std::size_t>(kPatchNameLength);
      // The name makes one entry however many characters differ, and its values stay empty.
      if (a.substr(offset, length) != b.substr(offset, length))
        found.push_back({&field, 0, field.place.low.offset, {}, {}});
      continue;
    }
    for (int instance = 0; instance < field.place.instances; ++instance) {
      // Empty means that the record does not use the field: a value against empty counts as a
      // difference, even a value of 0, while two empties are equal whatever bits are stored.
      std::optional<int> inA;
      std::optional<int> inB;
      if (holdsValue(field, a, instance)) inA = rawValue(field, a, instance);
      if (holdsValue(field, b, instance)) inB = rawValue(field, b, instance);
      if (inA != inB) {
        found.push_back({&field, instance, field.place.low.offset + instance * field.place.byteStep, inA, inB});
      }
    }
  }
  // Without this pass, two records with equal parameters but different stray bits would pass as
  // the same.
  for (int offset = 0; offset < patchRecordSize(kind); ++offset) {
    const int unused = unusedBits(kind, offset);
    const int strayA = byteAt(a, offset) & unused;
    const int strayB = byteAt(b, offset) & unused;
    if (strayA != strayB) found.push_back({nullptr, 0, offset, strayA, strayB});
  }
  return found;
}

}  // namespace vorquill
