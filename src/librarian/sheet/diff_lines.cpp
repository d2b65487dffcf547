/*
 * Compares two patches of one kind and gives a line of text for each difference, the value in a
 * before that in b. Both records are checked for size before differences() reads them, and the
 * lines keep the order it gives.
 */
#include <cstdio>
#include <stdexcept>

#include "k1/patch_compare.h"
#include "librarian/sheet/sheet.h"
#include "librarian/sheet/sheet_values.h"

namespace vorquill::sheet {
namespace {

std::string hex(int value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", value);
  return text;
}

std::string shownOrDash(const PatchField& field, const std::optional<int>& raw, int memory) {
  return raw ? shownValue(field, *raw, memory) : "-";
}

}  // namespace

std::vector<std::string> diffLines(const PatchView& a, const PatchView& b, const NameText& nameText) {
  if (a.kind != b.kind) throw std::invalid_argument("a single and a multi have no parameters in common");
  checkRecord(a);
  checkRecord(b);
  std::vector<std::string> lines;
  for (const FieldDifference& difference : differences(a.kind, a.data, b.data)) {
    // A difference without a field lies in bits no parameter uses, so the raw values are shown in
    // hex, 5 as 0x05.
    if (difference.field == nullptr) {
      lines.push_back("byte " + std::to_string(difference.offset) + " unused bits: " + hex(*difference.a) + " -> " +
                      hex(*difference.b));
      continue;
    }
    const PatchField& field = *difference.field;
    if (field.shown == Shown::name) {
      lines.push_back("name: '" + nameText(nameBytes(a.data)) + "' -> '" + nameText(nameBytes(b.data)) + "'");
      continue;
    }
    // Each side is shown with its own memory, as the two patches may lie in different ones.
    lines.push_back(fieldLabel(field, difference.instance) + ": " + shownOrDash(field, difference.a, a.memory) +
                    " -> " + shownOrDash(field, difference.b, b.memory));
  }
  return lines;
}

}  // namespace vorquill::sheet
