#pragma once

#include <string>
#include <string_view>

#include "common/bytes.h"
#include "k1/patch_fields.h"
#include "librarian/sheet/sheet.h"

namespace vorquill::sheet {

// What the renderers share: the checks on a view and the texts of values.

// Throws std::invalid_argument unless the view's record has its kind's size.
void checkRecord(const PatchView& patch);
// The ten name bytes.
Bytes nameBytes(std::string_view record);
// The same without the blanks that pad them.
Bytes trimmedName(std::string_view record);
// A field's value as shown, or "-" where the record uses none there.
std::string valueText(const PatchField& field, const PatchView& patch, int instance);

}  // namespace vorquill::sheet
