#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.h"
#include "k1/patch_fields.h"
#include "librarian/content/library_edit.h"

namespace vorquill::tool {

// A parameter of a record by the name show's JSON gives it: its member for
// a common one ("volume", "poly_mode"), "s1." to "s4." before it for a
// source's ("s1.wave"), "sec1." to "sec8." for a multi section's
// ("sec3.level").
std::string parameterName(const PatchField& field, int instance);

// An assignment, or a set of them, that cannot be made; the text names the
// parameter and what it takes.
class SettingRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One PARAM=VALUE, read: the field, its source or section (from 0) and the
// value to store.
struct Setting {
  const PatchField* field = nullptr;
  int instance = 0;
  int raw = 0;
  std::string given;  // as the user wrote it: "s1.wave=VOICE LOOP"
};

// Reads PARAM=VALUE assignments against the table of `kind`: the value in
// the units show prints (volume 1-100, a depth -50 to +50, a wave 1-256 or
// its name, a choice by its name in either case, on/off or true/false, a
// note by number or name, a multi's single as a location code in its
// memory `memory`), checked against the K1's range. All are read before
// any is used. Throws SettingRefused for an unknown name, a value outside
// the range (naming the range or the values), the name (which rename
// changes), or a parameter given twice.
std::vector<Setting> readSettings(PatchKind kind, const std::vector<std::string>& assignments, int memory = 0);

// `record` with the settings made, every other bit as it was. Throws
// SettingRefused, leaving `record` as it was, where the result would not
// hold what was asked: a coarse tune or fixed key of a source whose key
// track selects the other, or a key track switched so that its byte's
// value lies outside the other's range (24 as a coarse tune) and no new
// value was given for it.
void applySettings(PatchKind kind, std::string& record, const std::vector<Setting>& settings);

// What differs from `before` to `after`, a line a parameter in show's
// units: "s1.wave: 1 SIN 1st -> 238 VOICE LOOP", "s2.coarse: +0 -> -"
// where a record holds no value for it. Bits no parameter uses and the
// name are not parameters: they take no line.
std::vector<std::string> settingChanges(PatchKind kind, std::string_view before, std::string_view after,
                                        int memory = 0);

// Settings made in the record of patch `patch` (from 1) of a library.
struct PatchEdit {
  Bytes name;                        // its index line's name, 10 bytes
  std::vector<std::string> changes;  // settingChanges' lines; none: every value is as given
};
// The poly mode, sources and volume that sample and backup write in an
// index line follow the record, where the line holds what they wrote for
// it. Throws SettingRefused for a patch the library does not have, and as
// applySettings, leaving the library as it was.
PatchEdit setInLibrary(EditableLibrary& library, int patch, const std::vector<Setting>& settings);

}  // namespace vorquill::tool
