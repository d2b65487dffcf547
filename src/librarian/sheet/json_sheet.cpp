/*
 * Writes one patch as a JSON object, built as text without a document tree. jsonObject() puts the
 * identity of the patch first, then the fields that occur once, then an array with one object for
 * each instance of the repeated fields, and last the values out of range. addValue() turns each
 * stored value into JSON text, which JsonObject joins as it is.
 */
#include <cstdio>

#include "k1/patch_compare.h"
#include "librarian/sheet/sheet.h"
#include "librarian/sheet/sheet_values.h"

namespace vorquill::sheet {
namespace {

// Compared as unsigned, since a plain char may be signed and bytes from 0x80 up would then count
// as below 0x20. Those bytes pass unescaped.
bool needsEscape(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return c == '"' || c == '\\' || byte < 0x20 || byte == 0x7F;
}

void appendJsonString(std::string& out, std::string_view text) {
  out += '"';
  std::size_t plain = 0;  // the start of characters taken as they are
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!needsEscape(text[i])) continue;
    out.append(text, plain, i - plain);
    plain = i + 1;
    if (text[i] == '"' || text[i] == '\\') {
      out += '\\';
      out += text[i];
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned char>(text[i]));
      out += escaped;
    }
  }
  out.append(text, plain, std::string_view::npos);
  out += '"';
}

// Members of one object, written as they come. Keys are the table's plain
// identifiers.
class JsonObject {
 public:
  // `value` must be finished JSON, with strings already quoted, because nothing is escaped here.
  // Empty text_ marks the first member, which brings the opening brace instead of a comma.
  void add(std::string_view key, std::string_view value, std::string_view keySuffix = {}) {
    text_ += text_.empty() ? "{\"" : ", \"";
    text_ += key;
    text_ += keySuffix;
    text_ += "\": ";
    text_ += value;
  }
  std::string close() const {
    std::string out;
    closeInto(out);
    return out;
  }
  // The closing brace goes only to `out`, so text_ stays open for more members. An object without
  // members gives {}.
  void closeInto(std::string& out) const {
    out += text_.empty() ? "{" : text_;
    out += '}';
  }

 private:
  std::string text_;
};

std::string jsonNumber(int value) { return std::to_string(value); }
std::string jsonBool(bool value) { return value ? "true" : "false"; }

// The members of one field's value at `instance`: none where the record
// uses none, a second with the name of a wave or a note; a value outside
// the K1's range is null, so that no stored number passes for a value the
// K1 shows (out_of_range names it).
void addValue(JsonObject& object, const PatchField& field, const PatchView& patch, int instance) {
  if (!holdsValue(field, patch.data, instance)) return;
  const int raw = rawValue(field, patch.data, instance);
  std::string value;
  if (!inRange(field, raw)) {
    object.add(field.key, "null");
    return;
  }
  switch (field.shown) {
    case Shown::number:
    case Shown::signedNumber:
    case Shown::sources:
    case Shown::note:
    case Shown::wave: value = jsonNumber(shownNumber(field, raw)); break;
    case Shown::onOff: value = jsonBool(raw != 0); break;
    // The one field type whose JSON type varies: a stored 0 becomes the string "VR", anything else
    // a number.
    case Shown::polyphony: value = raw == 0 ? jsonString("VR") : jsonNumber(shownNumber(field, raw)); break;
    case Shown::choice:
    case Shown::singleCode: value = jsonString(shownValue(field, raw, patch.memory)); break;
    case Shown::name: return;
  }
  object.add(field.key, value);
  if (field.shown == Shown::wave) object.add(field.key, jsonString(waveName(shownNumber(field, raw))), "_name");
  if (field.shown == Shown::note) object.add(field.key, jsonString(noteName(raw)), "_name");
}

}  // namespace

std::string jsonString(std::string_view text) {
  std::string quoted;
  appendJsonString(quoted, text);
  return quoted;
}

std::string jsonObject(const PatchView& patch, const NameText& nameText) {
  checkRecord(patch);
  JsonObject object;
  object.add("name", jsonString(nameText(trimmedName(patch.data))));
  object.add("kind", jsonString(patch.kind == PatchKind::single ? "single" : "multi"));
  if (!patch.location.empty()) object.add("location", jsonString(patch.location));
  if (patch.patch != 0) object.add("patch", jsonNumber(patch.patch));
  if (patch.record != 0) object.add("record", jsonNumber(patch.record));
  const FieldList fields = patchFields(patch.kind);
  std::vector<JsonObject> instances;
  for (const PatchField& field : fields) {
    if (field.shown == Shown::name) continue;
    if (field.place.instances == 1) {
      addValue(object, field, patch, 0);
      continue;
    }
    // Resizing keeps the members that earlier fields put in. It relies on the repeated fields of a
    // kind having equal counts: a smaller count later on would drop the last instances.
    instances.resize(static_cast<std::size_t>(field.place.instances));
    for (int i = 0; i < field.place.instances; ++i) addValue(instances[static_cast<std::size_t>(i)], field, patch, i);
  }
  std::string array = "[";
  // An instance that uses no values still goes in as {}, so the position in the array gives the
  // instance.
  for (const JsonObject& instance : instances) {
    if (array.size() > 1) array += ", ";
    instance.closeInto(array);
  }
  object.add(patch.kind == PatchKind::single ? "source" : "sections", array + "]");
  std::string problems = "[";
  for (const RangeProblem& problem : rangeProblems(patch.kind, patch.data)) {
    if (problems.size() > 1) problems += ", ";
    appendJsonString(problems, describe(problem));
  }
  object.add("out_of_range", problems + "]");
  return object.close();
}

}  // namespace vorquill::sheet
