#pragma once

#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>

namespace vorquill {

// Every parameter of the K1's two records, the single (87 bytes) and the
// multi (75 bytes), as one table of fields: where its bits are, its range
// on the K1, how the K1 shows it. Reading, range checks, the owner's sheet,
// JSON and diffs all come from these two tables.
//
// Sources of the layout: Edisyn's K1 editors, KSynthLib, and the real
// dumps, which settle where they disagree (the multi is stored parameter
// by parameter, all eight sections of one before the next; a mute bit of
// 1 is a muted source; bit 7 of the wave number is bit 0 of byte 35 + s).

enum class PatchKind { single, multi };

constexpr int kSingleRecordSize = 87;
constexpr int kMultiRecordSize = 75;
constexpr int kPatchNameLength = 10;  // bytes 0-9 of both, ASCII, blank padded
constexpr int kSources = 4;
constexpr int kSections = 8;

constexpr int patchRecordSize(PatchKind kind) {
  return kind == PatchKind::single ? kSingleRecordSize : kMultiRecordSize;
}

// Some bits of one byte: `width` bits from bit `shift` up.
struct BitRange {
  int offset = 0;
  int shift = 0;
  int width = 0;  // 0: no such part

  constexpr int mask() const { return ((1 << width) - 1) << shift; }
};

// Where a field's value lies. A field of several instances (four sources,
// eight sections) has its n-th (from 0) `n * byteStep` bytes and
// `n * bitStep` bits further on.
struct FieldPlace {
  BitRange low;   // the value's low bits
  BitRange high;  // the bits above them, in another byte; width 0: none
  int instances = 1;
  int byteStep = 0;
  int bitStep = 0;
};

// How the K1 shows a stored value.
enum class Shown {
  number,        // raw + bias
  signedNumber,  // raw + bias, with its sign: +3, -12, +0
  choice,        // one of the field's names
  onOff,         // 1 on, 0 off
  sources,       // 0 two sources, 1 four
  note,          // a MIDI note number with its name, 60 = C3
  wave,          // raw + 1, wave 1 to 256, with its name
  singleCode,    // a single 0-63 of the multi's own memory, as its location code
  polyphony,     // 0 VR (variable), n: n - 1 voices kept for the section
  name,          // the ten name bytes
};

// The headings of an owner's sheet, in its order.
enum class FieldGroup { name, common, vibrato, autoBend, source, envelope, modulation, section };

// Whether a field holds a value at all: the byte of coarse and fixed key is
// one or the other by its source's key track.
enum class Condition { always, keyTrackOn, keyTrackOff };

// clang-format off
enum class SingleParam : int {
  name, volume, polyMode, sourceMode, amS1S2, amS3S4, bendRange, pressurePitch, ksCurve,
  vibratoShape, vibratoSpeed, vibratoDepth, pressureVibrato, wheelAssign,
  autoBendDepth, autoBendTime, velocityAutoBend, ksAutoBendTime,
  // per source
  mute, wave, keyTrack, coarse, fixedKey, fine, vibratoSwitch, pressureSwitch, velocityCurve,
  level, delay, attack, decay, sustain, release,
  velocityLevel, pressureLevel, ksLevel, velocityTime, ksTime, ksPitch,
  count
};

enum class MultiParam : int {
  name, volume,
  // per section
  single, zoneLow, zoneHigh, channel, velocitySwitch, polyphony, output, mode, transpose, tune, level,
  count
};
// clang-format on

// A row's parameter, of either kind.
struct FieldId {
  int value;
  constexpr FieldId(SingleParam param) : value(static_cast<int>(param)) {}
  constexpr FieldId(MultiParam param) : value(static_cast<int>(param)) {}
  constexpr bool operator==(const FieldId& other) const { return value == other.value; }
};

struct PatchField {
  FieldId id;         // its SingleParam or MultiParam
  const char* key;    // its JSON member: "attack"
  const char* label;  // in diff and check lines, after S2 or section 3: "envelope attack"
  const char* row;    // on the sheet, under its group's heading: "attack"
  FieldGroup group;
  FieldPlace place;
  int minimum;  // the K1's range of the stored value
  int maximum;
  Shown shown;
  int bias = 0;                        // number and signedNumber: shown = raw + bias
  const char* const* names = nullptr;  // choice: the name of each raw value, minimum to maximum
  Condition condition = Condition::always;
};

// clang-format off
namespace patchPlaces {
constexpr FieldPlace byteAt(int offset) { return {{offset, 0, 7}, {}, 1, 0, 0}; }
constexpr FieldPlace bitsAt(int offset, int shift, int width) { return {{offset, shift, width}, {}, 1, 0, 0}; }
// Byte base + s - 1 for source s.
constexpr FieldPlace perSource(int base) { return {{base, 0, 7}, {}, kSources, 1, 0}; }
constexpr FieldPlace perSourceBits(int base, int shift, int width) { return {{base, shift, width}, {}, kSources, 1, 0}; }
// Bit s - 1 of one byte for source s.
constexpr FieldPlace bitPerSource(int offset) { return {{offset, 0, 1}, {}, kSources, 0, 1}; }
// Byte base + section - 1: the multi keeps one parameter of all eight sections together.
constexpr FieldPlace perSection(int base) { return {{base, 0, 7}, {}, kSections, 1, 0}; }
constexpr FieldPlace perSectionBits(int base, int shift, int width) { return {{base, shift, width}, {}, kSections, 1, 0}; }
// A value whose high bits lie in another byte.
constexpr FieldPlace splitOver(FieldPlace place, BitRange high) { place.high = high; return place; }
}  // namespace patchPlaces

inline constexpr const char* kPolyModeNames[] = {"POLY1", "POLY2", "SOLO"};
inline constexpr const char* kAmNames[] = {"OFF", "ON", "REVERSED"};
inline constexpr const char* kVibratoShapeNames[] = {"TRIANGLE", "SAW", "SQUARE", "RANDOM"};
inline constexpr const char* kWheelAssignNames[] = {"DEPTH", "SPEED"};  // of the vibrato
inline constexpr const char* kVelocitySwitchNames[] = {"ALL", "SOFT", "LOUD"};
inline constexpr const char* kOutputNames[] = {"R", "L+R", "L"};
inline constexpr const char* kPlayModeNames[] = {"KEYB", "MIDI", "MIX"};

namespace patchTables {
using namespace patchPlaces;
using S = SingleParam;
using M = MultiParam;
using G = FieldGroup;
using V = Shown;
using C = Condition;
constexpr int kDepthBias = -50;       // a depth stored 0-100 is shown -50 to +50
constexpr int kCoarseBias = -84; // coarse 60-108 is -24 to +24 semitones
constexpr int kTransposeBias = -24;

inline constexpr PatchField kSingle[] = {
  // id                 key                     label                           row              group          place                                 range       shown            bias         names, when
  {S::name,             "name",                 "name",                         "name",          G::name,       bitsAt(0, 0, 7),                      0x20, 0x7E, V::name},
  {S::volume,           "volume",               "volume",                       "volume",        G::common,     byteAt(10),                           0,    99,   V::number,       +1},
  {S::polyMode,         "poly_mode",            "poly mode",                    "poly mode",     G::common,     bitsAt(11, 0, 2),                     0,    2,    V::choice,       0,           kPolyModeNames},
  {S::sourceMode,       "sources",              "sources",                      "sources",       G::common,     bitsAt(11, 2, 1),                     0,    1,    V::sources},
  {S::amS1S2,           "am_s1_s2",             "AM S1-S2",                     "AM S1-S2",      G::common,     bitsAt(11, 3, 2),                     0,    2,    V::choice,       0,           kAmNames},
  {S::amS3S4,           "am_s3_s4",             "AM S3-S4",                     "AM S3-S4",      G::common,     bitsAt(11, 5, 2),                     0,    2,    V::choice,       0,           kAmNames},
  {S::bendRange,        "bend_range",           "pitch bend range",             "bend range",    G::common,     byteAt(15),                           0,    12,   V::number},
  {S::pressurePitch,    "pressure_pitch_depth", "pressure > pitch",             "prs > pitch",   G::common,     byteAt(12),                           0,    100,  V::signedNumber, kDepthBias},
  {S::ksCurve,          "ks_curve",             "key scaling curve",            "KS curve",      G::common,     bitsAt(17, 2, 3),                     0,    4,    V::number,       +1},
  {S::vibratoShape,     "vibrato_shape",        "vibrato shape",                "shape",         G::vibrato,    bitsAt(17, 0, 2),                     0,    3,    V::choice,       0,           kVibratoShapeNames},
  {S::vibratoSpeed,     "vibrato_speed",        "vibrato speed",                "speed",         G::vibrato,    byteAt(16),                           0,    100,  V::number},
  {S::vibratoDepth,     "vibrato_depth",        "vibrato depth",                "depth",         G::vibrato,    byteAt(13),                           0,    100,  V::signedNumber, kDepthBias},
  {S::pressureVibrato,  "pressure_vibrato",     "pressure > vibrato depth",     "prs > depth",   G::vibrato,    byteAt(14),                           0,    100,  V::signedNumber, kDepthBias},
  {S::wheelAssign,      "wheel_assign",         "wheel assign",                 "wheel",         G::vibrato,    bitsAt(17, 5, 2),                     0,    1,    V::choice,       0,           kWheelAssignNames},
  {S::autoBendDepth,    "auto_bend_depth",      "auto bend depth",              "depth",         G::autoBend,   byteAt(18),                           0,    100,  V::signedNumber, kDepthBias},
  {S::autoBendTime,     "auto_bend_time",       "auto bend time",               "time",          G::autoBend,   byteAt(19),                           0,    100,  V::number},
  {S::velocityAutoBend, "velocity_auto_bend",   "velocity > auto bend depth",   "vel > depth",   G::autoBend,   byteAt(20),                           0,    100,  V::signedNumber, kDepthBias},
  {S::ksAutoBendTime,   "ks_auto_bend_time",    "key scaling > auto bend time", "KS > time",     G::autoBend,   byteAt(21),                           0,    100,  V::signedNumber, kDepthBias},
  {S::mute,             "muted",                "mute",                         "mute",          G::source,     bitPerSource(22),                     0,    1,    V::onOff},
  {S::wave,             "wave",                 "wave",                         "wave",          G::source,     splitOver(perSource(31), {35, 0, 1}), 0,    255,  V::wave},
  {S::keyTrack,         "key_track",            "key track",                    "key track",     G::source,     perSourceBits(35, 1, 1),              0,    1,    V::onOff},
  {S::coarse,           "coarse",               "coarse",                       "coarse",        G::source,     perSource(27),                        60,   108,  V::signedNumber, kCoarseBias, nullptr, C::keyTrackOn},
  {S::fixedKey,         "fixed_key",            "fixed key",                    "fixed key",     G::source,     perSource(27),                        0,    127,  V::note,         0,           nullptr, C::keyTrackOff},
  {S::fine,             "fine",                 "fine",                         "fine",          G::source,     perSource(23),                        0,    100,  V::signedNumber, kDepthBias},
  {S::vibratoSwitch,    "vibrato_auto_bend",    "vibrato/auto bend switch",     "vib/auto bend", G::source,     perSourceBits(35, 2, 1),              0,    1,    V::onOff},
  {S::pressureSwitch,   "pressure_pitch",       "pressure > pitch switch",      "prs > pitch",   G::source,     perSourceBits(35, 3, 1),              0,    1,    V::onOff},
  {S::velocityCurve,    "velocity_curve",       "velocity curve",               "vel curve",     G::source,     perSourceBits(35, 4, 3),              0,    7,    V::number,       +1},
  {S::level,            "level",                "envelope level",               "level",         G::envelope,   perSource(39),                        0,    100,  V::number},
  {S::delay,            "delay",                "envelope delay",               "delay",         G::envelope,   perSource(43),                        0,    100,  V::number},
  {S::attack,           "attack",               "envelope attack",              "attack",        G::envelope,   perSource(47),                        0,    100,  V::number},
  {S::decay,            "decay",                "envelope decay",               "decay",         G::envelope,   perSource(51),                        0,    100,  V::number},
  {S::sustain,          "sustain",              "envelope sustain",             "sustain",       G::envelope,   perSource(55),                        0,    100,  V::number},
  {S::release,          "release",              "envelope release",             "release",       G::envelope,   perSource(59),                        0,    100,  V::number},
  {S::velocityLevel,    "velocity_level",       "velocity > level",             "vel > level",   G::modulation, perSource(63),                        0,    100,  V::signedNumber, kDepthBias},
  {S::pressureLevel,    "pressure_level",       "pressure > level",             "prs > level",   G::modulation, perSource(67),                        0,    100,  V::signedNumber, kDepthBias},
  {S::ksLevel,          "ks_level",             "key scaling > level",          "KS > level",    G::modulation, perSource(71),                        0,    100,  V::signedNumber, kDepthBias},
  {S::velocityTime,     "velocity_time",        "velocity > envelope time",     "vel > time",    G::modulation, perSource(75),                        0,    100,  V::signedNumber, kDepthBias},
  {S::ksTime,           "ks_time",              "key scaling > envelope time",  "KS > time",     G::modulation, perSource(79),                        0,    100,  V::signedNumber, kDepthBias},
  {S::ksPitch,          "ks_pitch",             "key scaling > pitch",          "KS > pitch",    G::modulation, perSource(83),                        0,    100,  V::signedNumber, kDepthBias},
};

inline constexpr PatchField kMulti[] = {
  // id               key                label              row           group       place                                            range       shown            bias            names
  {M::name,           "name",            "name",            "name",       G::name,    bitsAt(0, 0, 7),                                 0x20, 0x7E, V::name},
  {M::volume,         "volume",          "volume",          "volume",     G::common,  byteAt(10),                                      0,    99,   V::number,       +1},
  {M::single,         "single",          "single",          "single",     G::section, perSection(11),                                  0,    63,   V::singleCode},
  {M::zoneLow,        "zone_low",        "zone low",        "zone low",   G::section, perSection(19),                                  0,    127,  V::note},
  {M::zoneHigh,       "zone_high",       "zone high",       "zone high",  G::section, perSection(27),                                  0,    127,  V::note},
  {M::channel,        "channel",         "channel",         "channel",    G::section, perSectionBits(43, 0, 4),                        0,    15,   V::number,       +1},
  {M::velocitySwitch, "velocity_switch", "velocity switch", "vel switch", G::section, perSectionBits(43, 4, 2),                        0,    2,    V::choice,       0,              kVelocitySwitchNames},
  {M::polyphony,      "polyphony",       "polyphony",       "polyphony",  G::section, perSectionBits(35, 0, 4),                        0,    9,    V::polyphony},
  {M::output,         "output",          "output",          "output",     G::section, perSectionBits(35, 4, 2),                        0,    2,    V::choice,       0,              kOutputNames},
  {M::mode,           "mode",            "play mode",       "mode",       G::section, splitOver(perSectionBits(35, 6, 1), {43, 6, 1}), 0,    2,    V::choice,       0,              kPlayModeNames},
  {M::transpose,      "transpose",       "transpose",       "transpose",  G::section, perSection(51),                                  0,    48,   V::signedNumber, kTransposeBias},
  {M::tune,           "tune",            "tune",            "tune",       G::section, perSection(59),                                  0,    100,  V::signedNumber, kDepthBias},
  {M::level,          "level",           "level",           "level",      G::section, perSection(67),                                  0,    100,  V::number},
};

// Each row sits at its own id, so that field(SingleParam::x) is x's row.
template <std::size_t N>
constexpr bool inIdOrder(const PatchField (&table)[N]) {
  for (std::size_t i = 0; i < N; ++i) if (table[i].id.value != static_cast<int>(i)) return false;
  return true;
}
static_assert(inIdOrder(kSingle) && std::size(kSingle) == std::size_t(S::count));
static_assert(inIdOrder(kMulti) && std::size(kMulti) == std::size_t(M::count));
}  // namespace patchTables
// clang-format on

constexpr const PatchField& field(SingleParam param) { return patchTables::kSingle[static_cast<int>(param)]; }
constexpr const PatchField& field(MultiParam param) { return patchTables::kMulti[static_cast<int>(param)]; }

// The rows of one record's table, in the order of the sheet.
struct FieldList {
  const PatchField* first;
  std::size_t count;
  const PatchField* begin() const { return first; }
  const PatchField* end() const { return first + count; }
};
FieldList patchFields(PatchKind kind);

// The stored value of instance `instance` (from 0) of a field; the name
// has no single value (0). Throws std::out_of_range for a record too short
// for the field's bytes.
int rawValue(const PatchField& field, std::string_view record, int instance = 0);
// Stores `value` there, leaving every other bit as it was (bits of `value`
// beyond the field's width are dropped).
void setRawValue(const PatchField& field, std::string& record, int instance, int value);
// Whether the field holds a value in this record: coarse only with key
// track on, fixed key only with it off.
bool holdsValue(const PatchField& field, std::string_view record, int instance);
bool inRange(const PatchField& field, int raw);

// "volume", "S2 envelope attack", "section 3 zone low".
std::string fieldLabel(const PatchField& field, int instance);
// The number the K1 shows for a stored value (number, signedNumber,
// sources, note, wave, polyphony; VR is -1); the raw value for the others.
int shownNumber(const PatchField& field, int raw);
// The text an owner reads: "60", "+3", "POLY1", "on", "60 C3", "62 FRETLESS",
// "IA1", "VR". A value outside the K1's range is its stored number with a
// "?" after it. `memory` (0 internal, 1 card) is the multi's own, for a
// section's single. Not for the name.
std::string shownValue(const PatchField& field, int raw, int memory = 0);

// "C3" for note 60, "C-2" for 0, "G8" for 127: octaves counted from C-2 at
// note 0, so that middle C is C3. The K1's sources name octaves in three
// ways, so every text that has a note's name has its number too.
std::string noteName(int note);
// The name of wave 1-256 as the K1's printed wave list has it ("SIN 1st",
// "FRETLESS", "Ac SNARE LOOP"); several waves share a name.
const char* waveName(int wave);

}  // namespace vorquill
