/*
 * Holds the record checks and value texts that the sheet writers share. checkRecord() comes first
 * in them, so that fields are read only from a record of full size.
 */
#include "librarian/sheet/sheet_values.h"

#include <stdexcept>

namespace vorquill::sheet {

void checkRecord(const PatchView& patch) {
  const int size = patchRecordSize(patch.kind);
  if (patch.data.size() != static_cast<std::size_t>(size)) {
    throw std::invalid_argument(std::string("a K1 ") + (patch.kind == PatchKind::single ? "single" : "multi") +
                                " record has " + std::to_string(size) + " bytes, not " +
                                std::to_string(patch.data.size()));
  }
}

Bytes nameBytes(std::string_view record) { return Bytes(record.substr(0, kPatchNameLength)); }

Bytes trimmedName(std::string_view record) {
  Bytes name = nameBytes(record);
  // For a name of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
  // name is erased. Blanks inside a name stay.
  name.erase(name.find_last_not_of(' ') + 1);
  return name;
}

std::string valueText(const PatchField& field, const PatchView& patch, int instance) {
  if (!holdsValue(field, patch.data, instance)) return "-";
  return shownValue(field, rawValue(field, patch.data, instance), patch.memory);
}

}  // namespace vorquill::sheet
