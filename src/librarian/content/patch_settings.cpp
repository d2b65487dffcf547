/*
 * Reads settings given as PARAM=VALUE, writes them into a patch record and tells what changed.
 * readSettings turns each text into a field, an instance counted from 0 and a stored value;
 * parameterOf reads the name and readValue the value. applySettings writes those into a copy of
 * the record and tests the whole before handing it back. setInLibrary does this for one single of
 * an EditableLibrary and then brings its index line up to date. What does not fit is thrown as
 * SettingRefused before the record or the library is changed.
 */
#include "librarian/content/patch_settings.h"

#include <optional>

#include "common/bytes.h"
#include "k1/location.h"
#include "k1/patch_compare.h"
#include "k1/single_record.h"
#include "librarian/content/library_list.h"
#include "patch_library/library.h"

namespace vorquill::tool {
namespace {

constexpr int kWaves = 256;
constexpr int kNotes = 128;
// The limit also bounds the arithmetic: four digits give at most 9999, so neither signedWhole nor
// the stoi in parameterOf can overflow.
constexpr std::size_t kMostDigits = 4;  // more than any shown value needs
constexpr int kSinglesPerMemory = 64;

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// A whole number in decimal with an optional sign: "80", "+3", "-12".
std::optional<int> signedWhole(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty() || text.size() > kMostDigits) return std::nullopt;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return negative ? -value : value;
}

std::string signedText(int value) { return (value > 0 ? "+" : "") + std::to_string(value); }

// "POLY1, POLY2 or SOLO".
std::string alternatives(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " or " : ", ";
    text += names[i];
  }
  return text;
}

std::vector<std::string> choiceNames(const PatchField& field) {
  std::vector<std::string> names;
  // names starts at the field's minimum, so the name of a stored value is at raw - minimum.
  for (int raw = field.minimum; raw <= field.maximum; ++raw) names.emplace_back(field.names[raw - field.minimum]);
  return names;
}

std::string memoryRange(int memory) {
  const int first = memory * kSinglesPerMemory;
  return formatLocation(first) + " to " + formatLocation(first + kSinglesPerMemory - 1);
}

// What a field takes, in show's units: "1 to 100", "-50 to +50".
std::string legalValues(const PatchField& field, int memory) {
  switch (field.shown) {
    case Shown::number:
      return std::to_string(shownNumber(field, field.minimum)) + " to " +
             std::to_string(shownNumber(field, field.maximum));
    case Shown::signedNumber:
      return signedText(shownNumber(field, field.minimum)) + " to " + signedText(shownNumber(field, field.maximum));
    case Shown::choice: return alternatives(choiceNames(field));
    case Shown::onOff: return "on or off";
    case Shown::sources: return "2 or 4";
    case Shown::note:
      return std::to_string(field.minimum) + " to " + std::to_string(field.maximum) + " or a note's name, " +
             noteName(field.minimum) + " to " + noteName(field.maximum);
    case Shown::wave: return "1 to 256 or a wave's name";
    case Shown::polyphony: return "VR or 0 to " + std::to_string(shownNumber(field, field.maximum));
    case Shown::singleCode: return memoryRange(memory);
    case Shown::name: break;
  }
  return "";
}

// The stored value of a shown number, when it lies in the field's range.
std::optional<int> fromShownNumber(const PatchField& field, int shown) {
  int raw = shown;
  switch (field.shown) {
    case Shown::number:
    case Shown::signedNumber: raw = shown - field.bias; break;
    // Waves are shown from 1 and stored from 0: 238 becomes 237.
    case Shown::wave: raw = shown - 1; break;
    // VR is stored as 0, so a shown 0 is stored as 1 and a shown 5 as 6.
    case Shown::polyphony: raw = shown + 1; break;
    case Shown::sources:
      if (shown != 2 && shown != 4) return std::nullopt;
      raw = shown == 2 ? 0 : 1;
      break;
    default: break;
  }
  // The range is that of stored values, so it is tested after the conversion. A note comes here
  // unconverted, through default.
  if (!inRange(field, raw)) return std::nullopt;
  return raw;
}

// The stored value of a value as given, or a refusal's reason.
struct Read {
  // Empty together with an empty why, it means the value is simply not legal, and readSettings
  // then names the legal ones.
  std::optional<int> raw;
  std::string why;  // set where the value is a name that several bear
};

Read readWave(const PatchField& field, const std::string& value) {
  // A value that reads as a number is taken as a wave's number and not tried as a name; outside
  // the range it is refused.
  if (const auto number = signedWhole(value)) return {fromShownNumber(field, *number), ""};
  std::vector<int> bearers;
  for (int wave = 1; wave <= kWaves; ++wave) {
    if (upper(waveName(wave)) == upper(value)) bearers.push_back(wave);
  }
  if (bearers.size() == 1) return {bearers.front() - 1, ""};
  if (bearers.empty()) return {};
  std::string numbers;
  for (const int wave : bearers) numbers += (numbers.empty() ? "" : ", ") + std::to_string(wave);
  return {std::nullopt, "waves " + numbers + " are all named " + waveName(bearers.front()) + "; give the number"};
}

Read readValue(const PatchField& field, const std::string& value, int memory) {
  const std::string named = upper(value);
  switch (field.shown) {
    case Shown::number:
    case Shown::signedNumber:
    case Shown::sources:
      if (const auto number = signedWhole(value)) return {fromShownNumber(field, *number), ""};
      return {};
    case Shown::wave: return readWave(field, value);
    case Shown::polyphony:
      if (named == "VR") return {0, ""};
      if (const auto number = signedWhole(value)) return {fromShownNumber(field, *number), ""};
      return {};
    case Shown::choice:
      for (int raw = field.minimum; raw <= field.maximum; ++raw) {
        // Only the given value is put in capitals, so a choice can be matched only when its name
        // in the field's table has no small letters.
        if (named == field.names[raw - field.minimum]) return {raw, ""};
      }
      return {};
    case Shown::onOff:
      if (named == "ON" || named == "TRUE") return {1, ""};
      if (named == "OFF" || named == "FALSE") return {0, ""};
      return {};
    case Shown::note:
      if (const auto number = signedWhole(value)) return {fromShownNumber(field, *number), ""};
      // The search covers the notes 0-127, and inRange then drops a name that exists but lies
      // outside this field.
      for (int note = 0; note < kNotes; ++note) {
        if (named == upper(noteName(note)) && inRange(field, note)) return {note, ""};
      }
      return {};
    case Shown::singleCode: {
      const auto location = parseLocation(value);
      // The stored value is just the place within a memory: location 70 is stored as 6 for memory
      // 1, and refused for memory 0 because 70 / 64 is 1.
      if (!location || *location / kSinglesPerMemory != memory) return {};
      return {*location % kSinglesPerMemory, ""};
    }
    case Shown::name: break;
  }
  return {};
}

const char* instancePrefix(PatchKind kind) { return kind == PatchKind::single ? "s" : "sec"; }

// "volume, poly_mode, ...; and s1. to s4. before muted, wave, ...".
std::string parameterNames(PatchKind kind) {
  std::string common;
  std::string each;
  int instances = 1;
  for (const PatchField& field : patchFields(kind)) {
    if (field.shown == Shown::name) continue;
    // Fields with one instance go to the common list, the others to the list that takes the
    // prefix. The number of instances shown is that of the last such field.
    std::string& list = field.place.instances == 1 ? common : each;
    list += (list.empty() ? "" : ", ") + std::string(field.key);
    if (field.place.instances > 1) instances = field.place.instances;
  }
  const std::string prefix = instancePrefix(kind);
  return common + "; and " + prefix + "1. to " + prefix + std::to_string(instances) + ". before " + each;
}

const char* kindName(PatchKind kind) { return kind == PatchKind::single ? "single" : "multi"; }

// The field and instance a parameter's name gives. Throws SettingRefused.
std::pair<const PatchField*, int> parameterOf(PatchKind kind, const std::string& given) {
  const std::string prefix = instancePrefix(kind);
  // In either case: S1.WAVE, as the sheet writes S1, is s1.wave.
  std::string name = given;
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  std::string key = name;
  std::optional<int> instance;
  const std::size_t dot = name.find('.');
  if (dot != std::string::npos) {
    key = name.substr(dot + 1);
    const std::string head = name.substr(0, dot);
    // For a single, s2 passes and gives instance 1. A bare s, sx or a number of more than four
    // digits does not, so stoi is given only digits it can convert.
    const bool numbered = head.size() > prefix.size() && head.compare(0, prefix.size(), prefix) == 0 &&
                          head.find_first_not_of("0123456789", prefix.size()) == std::string::npos &&
                          head.size() - prefix.size() <= kMostDigits;
    if (!numbered) {
      throw SettingRefused("'" + given + "' is no parameter of a " + kindName(kind) + "; its parameters are " +
                           parameterNames(kind));
    }
    instance = std::stoi(head.substr(prefix.size())) - 1;
  }
  for (const PatchField& field : patchFields(kind)) {
    if (field.key != key) continue;
    if (field.shown == Shown::name) {
      throw SettingRefused("the name is not set here: 'vorquill-library rename N NAME' renames a patch");
    }
    const int count = field.place.instances;
    const std::string each = prefix + "1." + key + " to " + prefix + std::to_string(count) + "." + key;
    if (count == 1 && instance)
      throw SettingRefused("'" + given + "': " + key + " is given without a prefix, as " + key);
    // Past this test a field with several instances has its number, so the next one may read
    // *instance; s0 gives -1 there and is refused.
    if (count > 1 && !instance) throw SettingRefused("'" + given + "' needs its number: " + each);
    if (count > 1 && (*instance < 0 || *instance >= count)) {
      throw SettingRefused("'" + given + "': a " + std::string(kindName(kind)) + " has " + each);
    }
    // The pointer leads into the table patchFields gives, and readSettings compares such pointers
    // to find a parameter given twice.
    return {&field, instance.value_or(0)};
  }
  throw SettingRefused("'" + given + "' is no parameter of a " + kindName(kind) + "; its parameters are " +
                       parameterNames(kind));
}

// Where a line holds, under those headings, what was written for the old
// record, what the new one gives; any other text stays as it is.
void refreshSummary(const EditableLibrary& library, LibraryPatch& patch, const Bytes& before) {
  if (library.headerLines.size() < 2) return;
  const Bytes& heading = library.headerLines[1];
  const auto old = summaryColumns(heading, before);
  if (!old) return;
  const std::size_t at = summaryColumnsAt(heading);
  // The length test comes first because compare throws when at lies past the line's end.
  if (patch.line.size() < at + old->size() || patch.line.compare(at, old->size(), *old) != 0) return;
  // The width depends on the heading alone, so the new text is as long as the old and the rest of
  // the line keeps its place. The optional holds a value here because it did for the old record
  // under the same heading.
  patch.line.replace(at, old->size(), *summaryColumns(heading, patch.record));
}

}  // namespace

// The reverse of parameterOf, with instances counted from 0: instance 1 of a single's wave is
// s2.wave.
std::string parameterName(const PatchField& field, int instance) {
  if (field.place.instances == 1) return field.key;
  const char* prefix = field.group == FieldGroup::section ? "sec" : "s";
  return prefix + std::to_string(instance + 1) + "." + field.key;
}

std::vector<Setting> readSettings(PatchKind kind, const std::vector<std::string>& assignments, int memory) {
  std::vector<Setting> settings;
  for (const std::string& assignment : assignments) {
    // The first = divides the two, so a value may itself hold one; with nothing before it there is
    // no name.
    const std::size_t equals = assignment.find('=');
    if (equals == std::string::npos || equals == 0) {
      throw SettingRefused("'" + assignment + "' is no PARAM=VALUE, such as volume=80 or s1.wave=238");
    }
    const std::string name = assignment.substr(0, equals);
    const std::string value = assignment.substr(equals + 1);
    const auto [field, instance] = parameterOf(kind, name);
    for (const Setting& earlier : settings) {
      // Compared by field and instance, not by text, so s1.wave and S1.WAVE count as the same
      // parameter.
      if (earlier.field == field && earlier.instance == instance) {
        throw SettingRefused(name + " is given twice: " + earlier.given + " and " + assignment);
      }
    }
    const Read read = readValue(*field, value, memory);
    if (!read.raw) {
      throw SettingRefused(
          assignment + ": " +
          (read.why.empty() ? name + " takes " + legalValues(*field, memory) + ", not '" + value + "'" : read.why));
    }
    settings.push_back({field, instance, *read.raw, assignment});
  }
  return settings;
}

void applySettings(PatchKind kind, std::string& record, const std::vector<Setting>& settings) {
  // The work is done in a copy, so a refusal leaves the caller's record as it was.
  std::string result = record;
  // All settings are written before any is tested, so a switch and the value that depends on it
  // may be given in either order.
  for (const Setting& setting : settings) setRawValue(*setting.field, result, setting.instance, setting.raw);
  for (const Setting& setting : settings) {
    // This looks at the finished record: a setting whose condition is keyTrackOn is refused while
    // the source's key track is off, and one for the other case while it is on.
    if (holdsValue(*setting.field, result, setting.instance)) continue;
    const std::string keyTrack = parameterName(field(SingleParam::keyTrack), setting.instance);
    const bool needsOn = setting.field->condition == Condition::keyTrackOn;
    throw SettingRefused(setting.given + ": with " + keyTrack + "=" + (needsOn ? "off" : "on") + " the source has " +
                         (needsOn ? "a fixed key, not a coarse tune" : "a coarse tune, not a fixed key") + "; give " +
                         keyTrack + "=" + (needsOn ? "on" : "off") + " too");
  }
  // A switch that gives a byte its other meaning must not leave it holding
  // what that meaning cannot be.
  for (const PatchField& each : patchFields(kind)) {
    if (each.shown == Shown::name) continue;
    for (int instance = 0; instance < each.place.instances; ++instance) {
      if (!holdsValue(each, result, instance)) continue;
      const int raw = rawValue(each, result, instance);
      if (inRange(each, raw)) continue;
      // A value out of range that the record held before and still holds is let through, so a
      // patch with such a byte can still have its other parameters changed.
      if (holdsValue(each, record, instance) && rawValue(each, record, instance) == raw) continue;
      const std::string name = parameterName(each, instance);
      throw SettingRefused("with these settings " + name + " would hold the stored value " + std::to_string(raw) +
                           ", which is not " + legalValues(each, 0) + "; give " + name + " too");
    }
  }
  record = std::move(result);
}

std::vector<std::string> settingChanges(PatchKind kind, std::string_view before, std::string_view after, int memory) {
  std::vector<std::string> lines;
  const auto text = [&](const PatchField& field, const std::optional<int>& raw) {
    // A side on which the field holds no value is shown as -.
    return raw ? shownValue(field, *raw, memory) : std::string("-");
  };
  for (const FieldDifference& difference : differences(kind, before, after)) {
    if (difference.field == nullptr || difference.field->shown == Shown::name) continue;
    const PatchField& field = *difference.field;
    lines.push_back(parameterName(field, difference.instance) + ": " + text(field, difference.a) + " -> " +
                    text(field, difference.b));
  }
  return lines;
}

PatchEdit setInLibrary(EditableLibrary& library, int patch, const std::vector<Setting>& settings) {
  const auto count = library.patches.size();
  if (patch < 1 || static_cast<std::size_t>(patch) > count) {
    throw SettingRefused("the library has " + std::to_string(count) + (count == 1 ? " patch" : " patches") +
                         ", no patch " + std::to_string(patch));
  }
  LibraryPatch& changed = library.patches[static_cast<std::size_t>(patch - 1)];
  // The settings go into a local copy, which replaces the patch's record only after applySettings
  // has accepted them.
  Bytes record = changed.record;
  applySettings(PatchKind::single, record, settings);
  PatchEdit edit;
  edit.name = changed.line.substr(static_cast<std::size_t>(libraryFormat::nameColumn),
                                  static_cast<std::size_t>(libraryFormat::nameLength));
  // The changes must be taken while the patch still holds the old record.
  edit.changes = settingChanges(PatchKind::single, changed.record, record);
  // refreshSummary needs both records: the old one to recognise the text in the line, and the new
  // one, by then in the patch, to replace it.
  const Bytes before = changed.record;
  changed.record = std::move(record);
  refreshSummary(library, changed, before);
  return edit;
}

}  // namespace vorquill::tool
