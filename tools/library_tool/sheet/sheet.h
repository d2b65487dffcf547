#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.h"
#include "k1/patch_fields.h"

namespace vorquill::sheet {

// One whole record to show: a single (87 bytes) or a multi (75 bytes).
struct PatchView {
  PatchKind kind = PatchKind::single;
  std::string_view data;
  int memory = 0;        // a multi's: 0 internal, 1 card; its sections' singles are of the same memory
  std::string location;  // where it came from as the caller names it ("IA1"); empty: not shown
  int patch = 0;         // its number in a library; 0: none
  int record = 0;        // its place among the records of a file, from 1; 0: none
};

// Turns name bytes (code page 437) into display text (UTF-8), the way the
// rest of the tool shows names.
using NameText = std::function<std::string(const Bytes&)>;

// The owner's sheet of one record, lines without line ends, none wider than
// 79 columns (a name of one column a glyph): a title line with the name
// ("Single IA1  Fretless 1", "Patch 12: Single  Grand 1", "Record 3: Multi
// EMA3  INNERWORLD"),
// then the common parameters three to a line, then the sources S1-S4 (or
// the sections 1-8) side by side, a row a parameter. Signed values have
// their sign, a value outside the K1's range a "?" after it, and a
// parameter a record does not use here (coarse with key track off) "-".
// Last, under "Outside the K1's ranges", what check finds in the record:
// each byte of 0x80 or more, each value outside its range and the bits no
// parameter uses, in check's words; nothing for a sound record.
// Throws std::invalid_argument for a record of the wrong size.
std::vector<std::string> textSheet(const PatchView& patch, const NameText& nameText);

// The record as one JSON object, on one line. Its members, in this order:
//   "name"           the name, padding removed
//   "kind"           "single" or "multi"
//   "location"       where it came from, when the caller gave it: a single's
//                    location code "IA1", a multi's "MA1" (the card's "EMA1")
//   "patch"          its number in the library, for a patch of a library
//   "record"         its place among the records of its file, from 1, for a
//                    record of a file
// A single:
//   "volume"         1-100
//   "poly_mode"      "POLY1", "POLY2", "SOLO"
//   "sources"        2 or 4
//   "am_s1_s2", "am_s3_s4"  ring modulation of the pair: "OFF", "ON", "REVERSED"
//   "bend_range"     pitch bend range, 0-12 semitones
//   "pressure_pitch_depth"  pressure > pitch, -50 to +50
//   "ks_curve"       key scaling curve, 1-5
//   "vibrato_shape"  "TRIANGLE", "SAW", "SQUARE", "RANDOM"
//   "vibrato_speed"  0-100
//   "vibrato_depth", "pressure_vibrato"  vibrato depth and pressure > depth, -50 to +50
//   "wheel_assign"   what the wheel changes of the vibrato: "DEPTH" or "SPEED"
//   "auto_bend_depth"  -50 to +50
//   "auto_bend_time"   0-100
//   "velocity_auto_bend", "ks_auto_bend_time"  velocity > depth and key scaling > time, -50 to +50
//   "source"         an array of 4 objects, S1 to S4 (S3 and S4 are kept, and silent, with 2 sources):
//     "muted"          true or false
//     "wave"           1-256
//     "wave_name"      the wave list's name: "FRETLESS"
//     "key_track"      true or false
//     "coarse"         with key track on: -24 to +24 semitones
//     "fixed_key"      with key track off: the MIDI note number, 0-127
//     "fixed_key_name" its name, 60 = "C3"
//     "fine"           -50 to +50
//     "vibrato_auto_bend"  true: the source follows vibrato and auto bend
//     "pressure_pitch" true: pressure bends its pitch
//     "velocity_curve" 1-8
//     "level", "delay", "attack", "decay", "sustain", "release"  its envelope, 0-100
//     "velocity_level", "pressure_level", "ks_level"  velocity, pressure and key scaling > level, -50 to +50
//     "velocity_time", "ks_time"  velocity and key scaling > envelope time, -50 to +50
//     "ks_pitch"       key scaling > pitch, -50 to +50
// A multi:
//   "volume"         1-100
//   "sections"       an array of 8 objects, sections 1 to 8:
//     "single"         its single as a location code in the multi's memory: "IA1"
//     "zone_low", "zone_high"  its keys, MIDI note numbers 0-127
//     "zone_low_name", "zone_high_name"  their names, 60 = "C3"
//     "channel"        its MIDI receive channel, 1-16
//     "velocity_switch"  "ALL", "SOFT", "LOUD"
//     "polyphony"      "VR" (variable), or the voices kept for it, 0-8
//     "output"         "R", "L+R", "L"
//     "mode"           play mode: "KEYB", "MIDI", "MIX"
//     "transpose"      -24 to +24 semitones
//     "tune"           -50 to +50
//     "level"          0-100
// Both:
//   "out_of_range"   the fields whose stored values lie outside the K1's
//                    ranges, as check names them ("S2 envelope attack: 101,
//                    outside 0-100"), and the bits no parameter uses; empty
//                    for a sound record. A value out of range is null in
//                    its own member.
// Throws std::invalid_argument for a record of the wrong size.
std::string jsonObject(const PatchView& patch, const NameText& nameText);
// A JSON string of `text`: quotes, backslashes and control bytes escaped.
std::string jsonString(std::string_view text);

// The parameters that differ from `a` to `b`, a line each: "S2 envelope
// attack: 12 -> 30", "name: 'Fretless 1' -> 'Fretless 2'" (the names whole,
// padding included), "S1 coarse: -12 -> -" where a value is not used in
// one. None when the records are the same in every byte. Throws
// std::invalid_argument for records of different kinds or of a wrong size.
std::vector<std::string> diffLines(const PatchView& a, const PatchView& b, const NameText& nameText);

}  // namespace vorquill::sheet
