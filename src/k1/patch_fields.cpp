/*
 * Decodes and stores single parameters of a K1 record as its table entries place them, and turns
 * stored values into the labels and text shown for them. forInstance moves an entry's bit ranges
 * to one source or section, readBits and writeBits mask them, and rawValue and setRawValue join or
 * split a value that lies in two ranges. The shown functions start from such a raw value and never
 * touch the record. Storing does no range check, so a caller that needs one asks inRange first.
 */
#include "k1/patch_fields.h"

#include <array>
#include <cstdio>
#include <stdexcept>

#include "k1/location.h"

namespace vorquill {
namespace {

// The list below needs one entry per wave, repeated names included, because the position is the
// wave number. A missing entry would still compile and leave a null pointer at the end.
constexpr int kWaves = 256;
// Also the step from a location in internal memory to the same one on the card.
constexpr int kSinglesPerMemory = 64;

// The K1's printed wave list, waves 1-256 in its groups.
// clang-format off
const std::array<const char*, kWaves> kWaveNames = {{
    // A basic: 1-40
    "SIN 1st", "SIN 2nd", "SIN 3rd", "SIN 4th", "SIN 5th", "SIN 6th", "SIN 7th", "SIN 8th", "SIN 9th", "SIN 10th",
    "SIN 11th", "SIN 12th", "SIN 16th", "SAW 1", "SAW 2", "SAW 3", "SAW 4", "SAW 5", "SAW 6", "SAW 7", "SAW 8",
    "SAW 9", "SAW 10", "SAW 11", "SAW 12", "SAW 13", "SAW 14", "SAW 15", "SAW 16", "SAW 17", "SAW 18", "SAW 19",
    "SQUARE 1", "SQUARE 2", "SQUARE 3", "SQUARE 4", "SQUARE 5", "INVERSE-SAW", "TRIANGLE", "RANDOM",
    // B low range: 41-75
    "FRENCH HORN", "STRING", "STRING", "STRING PAD", "PIANO 1", "EL. GRAND", "E. PIANO 1", "E. PIANO 2",
    "E. PIANO 3", "CLAVI", "VIBE", "A. GUITAR", "F. GUITAR", "F. GUITAR", "Ac BASS", "Ac BASS", "DIGI BASS 1",
    "PICK BASS", "DIGI BASS 2", "ROUND BASS", "FRETLESS", "FRETLESS", "FLUTE", "PANFLUTE", "HARMONICA", "GLOCKEN",
    "TINE", "HARP", "MARIMBA", "E. TOM", "LOG DRUM", "JAZZ ORGAN 1", "MELLO PAD", "SYNTH SOLO", "SYNTH 2",
    // C mid range: 76-146
    "FRENCH HORN", "FRENCH HORN", "BRASS", "BRASS", "BRASS", "BRASS", "TRUMPET", "TRUMPET", "VIOLIN", "STRING",
    "PIANO 1", "PIANO 2", "PIANO 3", "PIANO 2", "PIANO 3", "PIANO 4", "PIANO 4", "EL. GRAND", "E. PIANO 1",
    "E. PIANO 2", "E. PIANO 2", "CLAVI", "HARPSICHORD", "VIBE", "A. GUITAR", "F. GUITAR", "STRAT", "STRAT",
    "Ac BASS", "PULL BASS", "PULL BASS", "ROUND BASS", "SLAP BASS", "SLAP BASS", "SLAP BASS", "FRETLESS", "FRETLESS",
    "SYNTH BASS", "SYNTH BASS", "HARMONICA", "CLARINET", "CLARINET", "OBOE", "OBOE", "SHAKUHACHI", "ORIENTAL BELL",
    "ORIENTAL BELL", "BELL", "KOTO", "SITAR", "E. TOM", "LOG DRUM", "LOG DRUM", "STEEL DRUM", "STEEL DRUM",
    "VOICE 1", "VOICE 2", "ACCORDION", "ACCORDION", "JAZZ ORGAN 2", "ROCK ORGAN 1", "DRAW BAR 1", "DRAW BAR 2",
    "PIPE ORGAN 1", "PIPE ORGAN 2", "ROCK ORGAN 2", "SYNTH SOLO", "SYNTH SOLO", "SYNTH 2", "SYNTH 2", "SYNTH 3",
    // D high-mid range: 147-190
    "BRASS", "BRASS", "ORCHESTRA", "PIANO 1", "PIANO 4", "E. PIANO 1", "E. PIANO 1", "E. PIANO 2", "E. PIANO 3",
    "CLAVI", "HARPSICHORD", "HARPSICHORD", "VIBE", "DIGI BASS 1", "DIGI BASS 2", "DIGI BASS 2", "PICK BASS",
    "GLOCKEN", "GLOCKEN", "TINE", "TINE", "TINE", "TUBE BELL", "TUBE BELL", "TUBE BELL", "XYLOPHONE", "XYLOPHONE",
    "HARP", "KOTO", "SITAR", "SITAR", "KALIMBA", "KALIMBA", "KALIMBA", "LOG DRUM", "STEEL DRUM", "PIPE ORGAN 3",
    "PIPE ORGAN 3", "SYNTH 1", "SYNTH 2", "SYNTH 3", "SYNTH 3", "SYNTH 4", "SYNTH 4",
    // E high range: 191-204
    "CLAVI", "DIGI BASS 1", "DIGI BASS 1", "PICK BASS", "PICK BASS", "ROUND BASS", "ROUND BASS", "HARMONICA",
    "HARMONICA", "HARP", "KOTO", "SITAR", "MARIMBA", "SYNTH 1",
    // F1 PCM, one-shot: 205-234
    "BASS DRUM", "Ac SNARE", "TIGHT SNARE", "E. SNARE", "RIM", "Ac TOM", "H. HAT", "CRASH", "RIDE", "STRAT GUITAR",
    "FUZZ MUTE", "A. GUITAR", "F. GUITAR", "GUITAR HARMO", "PULL BASS", "BASS HARMO", "BOWED STRING",
    "STRING ATTACK", "STRING SUS", "PIZZICATO", "PIANO", "EL. GRAND", "PIANO NOISE", "TRUMPET", "SHAKUHACHI ATTACK",
    "SHAKUHACHI SUS", "PAN FLUTE ATTACK", "PAN FLUTE SUS", "VOICE", "WHITE NOISE",
    // F2 PCM, loops: 235-242
    "STRING LOOP", "SHAKUHACHI LOOP", "PAN FLUTE LOOP", "VOICE LOOP", "WHITE NOISE LOOP", "Ac SNARE LOOP",
    "F. GUITAR LOOP", "PULL BASS LOOP",
    // F3 PCM, omnibus loops: 243-250
    "OMNIBUS LOOP 1", "OMNIBUS LOOP 2", "OMNIBUS LOOP 3", "OMNIBUS LOOP 4", "OMNIBUS LOOP 5", "OMNIBUS LOOP 6",
    "OMNIBUS LOOP 7", "OMNIBUS LOOP 8",
    // F4 PCM, reversed: 251-253
    "Ac SNARE REV", "Ac TOM REV", "F. GUITAR REV",
    // F5 PCM, alternating: 254-256
    "H. HAT ALT", "CRASH ALT", "PIANO NOISE ALT",
}};
// clang-format on

int byteAt(std::string_view record, int offset) {
  // A record too short for the field throws std::out_of_range here instead of being read past its
  // end.
  return static_cast<unsigned char>(record.at(static_cast<std::size_t>(offset)));
}

// The width is the same for all instances; only the byte and the shift move.
BitRange forInstance(const BitRange& bits, const FieldPlace& place, int instance) {
  return {bits.offset + instance * place.byteStep, bits.shift + instance * place.bitStep, bits.width};
}

// For shift 4 and width 3 the mask is 0x70, so a byte of 0x5A gives 0x50 and then 5.
int readBits(std::string_view record, const BitRange& bits) {
  return (byteAt(record, bits.offset) & bits.mask()) >> bits.shift;
}

// Leaves the byte's other bits alone, as they may belong to other fields or instances. Bits of the
// value beyond the width are dropped: 9 written to shift 4, width 3 of 0x5A keeps 0x0A, adds 0x10
// and gives 0x1A.
void writeBits(std::string& record, const BitRange& bits, int value) {
  char& byte = record.at(static_cast<std::size_t>(bits.offset));
  const int kept = static_cast<unsigned char>(byte) & ~bits.mask();
  byte = static_cast<char>(kept | ((value << bits.shift) & bits.mask()));
}

// The switch that the conditional fields depend on. It is a parameter of singles, so those
// conditions make sense for single records only.
const PatchField& keyTrackOf() { return field(SingleParam::keyTrack); }

// With the sign, zero comes out as "+0".
std::string numberText(int value, bool withSign) {
  char text[16];
  std::snprintf(text, sizeof text, withSign ? "%+d" : "%d", value);
  return text;
}

}  // namespace

// Callers keep pointers to single entries in their results, so the entries must outlive those
// results.
FieldList patchFields(PatchKind kind) {
  if (kind == PatchKind::single) return {std::begin(patchTables::kSingle), std::size(patchTables::kSingle)};
  return {std::begin(patchTables::kMulti), std::size(patchTables::kMulti)};
}

// A name gives 0, which says nothing about its text; callers handle names before they come here.
int rawValue(const PatchField& field, std::string_view record, int instance) {
  if (field.shown == Shown::name) return 0;
  const FieldPlace& place = field.place;
  int value = readBits(record, forInstance(place.low, place, instance));
  // The high part goes right above the low one: a low part of 7 bits holding 5 and a high bit of 1
  // make 5 + 128 = 133.
  if (place.high.width > 0) value |= readBits(record, forInstance(place.high, place, instance)) << place.low.width;
  return value;
}

void setRawValue(const PatchField& field, std::string& record, int instance, int value) {
  if (field.shown == Shown::name) throw std::invalid_argument("a name has no single value");
  const FieldPlace& place = field.place;
  // Undoes the joining in rawValue: with 7 low bits, 133 stores 5 here and 133 >> 7 = 1 in the
  // high part. What fits in neither part is lost, so 300 in those 8 bits would read back as 44.
  writeBits(record, forInstance(place.low, place, instance), value);
  if (place.high.width > 0) writeBits(record, forInstance(place.high, place, instance), value >> place.low.width);
}

// Reads the key track switch of the same instance, so each source decides for itself. Changing
// that switch in a record changes which of the source's other fields hold a value.
bool holdsValue(const PatchField& field, std::string_view record, int instance) {
  switch (field.condition) {
    case Condition::always: return true;
    case Condition::keyTrackOn: return rawValue(keyTrackOf(), record, instance) == 1;
    case Condition::keyTrackOff: return rawValue(keyTrackOf(), record, instance) == 0;
  }
  return true;
}

// Both ends belong to the range.
bool inRange(const PatchField& field, int raw) { return raw >= field.minimum && raw <= field.maximum; }

std::string fieldLabel(const PatchField& field, int instance) {
  // A parameter that exists once needs no number; the others count from 1, so instance 1 becomes
  // "S2" or "section 2".
  if (field.place.instances == 1) return field.label;
  const std::string number = std::to_string(instance + 1);
  return (field.group == FieldGroup::section ? "section " + number : "S" + number) + " " + field.label;
}

// Expects a raw value in range. With a bias of -50, a raw 60 shows as 10. A polyphony of 0 would
// come out as -1, which is why shownValue writes "VR" for it without calling this.
int shownNumber(const PatchField& field, int raw) {
  switch (field.shown) {
    case Shown::number:
    case Shown::signedNumber: return raw + field.bias;
    case Shown::sources: return raw == 0 ? 2 : 4;
    case Shown::wave: return raw + 1;
    case Shown::polyphony: return raw - 1;
    default: return raw;
  }
}

std::string shownValue(const PatchField& field, int raw, int memory) {
  // Has to come before the switch: the lookups in names and in the wave list rely on a value in
  // range. A bad value is shown as stored, such as "101?", with no bias applied.
  if (!inRange(field, raw)) return numberText(raw, false) + "?";
  switch (field.shown) {
    case Shown::number:
    case Shown::sources: return numberText(shownNumber(field, raw), false);
    case Shown::signedNumber: return numberText(shownNumber(field, raw), true);
    // The names start at the field's minimum, not at 0.
    case Shown::choice: return field.names[raw - field.minimum];
    case Shown::onOff: return raw != 0 ? "on" : "off";
    case Shown::note: return numberText(raw, false) + " " + noteName(raw);
    case Shown::wave: return numberText(shownNumber(field, raw), false) + " " + waveName(shownNumber(field, raw));
    case Shown::singleCode:
      // The memory matters for this kind of value alone; the others ignore it. Code 5 on the card
      // becomes location 1 * 64 + 5 = 69.
      if (memory != 0 && memory != 1) throw std::invalid_argument("a multi's memory is 0 (internal) or 1 (card)");
      return formatLocation(memory * kSinglesPerMemory + raw);
    case Shown::polyphony: return raw == 0 ? "VR" : numberText(shownNumber(field, raw), false);
    // Leaves the switch for the throw below.
    case Shown::name: break;
  }
  throw std::invalid_argument("a name is shown as text of its own");
}

// Note 0 is C-2, 60 is C3 and 127 is G8. The note must not be negative, since the remainder
// indexes the array directly.
std::string noteName(int note) {
  static const char* const kNotes[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
  constexpr int kOctaveOfNoteZero = -2;
  return std::string(kNotes[note % 12]) + std::to_string(note / 12 + kOctaveOfNoteZero);
}

// Waves count from 1. Both 0, which wraps to a huge index, and 257 throw std::out_of_range.
const char* waveName(int wave) { return kWaveNames.at(static_cast<std::size_t>(wave - 1)); }

}  // namespace vorquill
