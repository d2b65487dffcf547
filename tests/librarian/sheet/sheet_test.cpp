/*
 * Pins how one patch record is rendered: as a text sheet for a terminal, as a JSON object, and as
 * a list of differences from another record. The three take a PatchView, which pairs the raw
 * record with where it came from, and a function that turns name bytes into text. Exact expected
 * sheets come from real dumps, while filled and altered records test values that the K1's ranges
 * exclude. Tests on real dumps begin with a macro that needs the test data, and this has to come
 * before a record is looked up by name, since the lookup throws when it finds nothing.
 */
#include "librarian/sheet/sheet.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "k1/patch_fields.h"
#include "librarian/base/terminal_text.h"
#include "sim/plausible_patches.h"
#include "support/json_value.h"
#include "support/k1_dumps.h"

namespace vorquill {
namespace {

using namespace vorquill::testing;
using sheet::PatchView;
using S = SingleParam;
using M = MultiParam;

// The name conversion the tests pass in unless they try a special one; the sheet code takes it as
// a parameter and so does not fix how glyphs are written.
const sheet::NameText kGlyphs = [](const Bytes& name) { return tool::glyphsAsUtf8(name); };

// Names are given in full, ten characters with their padding, as in "Rim+Snare ". A missing one
// throws with its name in the message, which is easier to trace than a null pointer used later.
const K1TestRecord& realRecord(const std::string& name) {
  const K1TestRecord* record = findK1TestRecord(name);
  if (record == nullptr) throw std::runtime_error("no real record named '" + name + "'");
  return *record;
}

// Leaves the location empty; a test that wants one in the title sets it afterwards.
PatchView viewOf(const K1TestRecord& record) { return {record.kind, record.data, record.memory, ""}; }

// Columns on a terminal: one for each UTF-8 character.
std::size_t columns(const std::string& line) {
  // Continuation bytes have the form 10xxxxxx and are skipped. A note sign stored as E2 99 AA
  // therefore counts once, for its first byte.
  std::size_t count = 0;
  for (const char c : line) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return count;
}

// The last line gets its newline too, so expected texts end with one.
std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// Records beyond the real ones: every data bit set (most values out of
// range), none set, and names of ten glyphs outside ASCII.
std::vector<std::pair<PatchKind, Bytes>> strangeRecords() {
  std::vector<std::pair<PatchKind, Bytes>> records;
  for (const PatchKind kind : {PatchKind::single, PatchKind::multi}) {
    const auto size = static_cast<std::size_t>(patchRecordSize(kind));
    // 0x7F sets the seven data bits, and 0xFF sets bit 7 as well, which a K1 does not take as
    // data. With both kinds this makes six records. The fillers also land in the name bytes.
    for (const char filler : {'\x7F', '\x00', '\xFF'}) records.emplace_back(kind, Bytes(size, filler));
  }
  return records;
}

TEST(TextSheet, ASingleSideBySide) {
  VORQUILL_NEEDS_K1_TESTDATA(!k1TestRecords().empty());
  PatchView view = viewOf(realRecord("Gated K&Sn"));
  view.location = "ED8";
  // The sources of this drum sound have key track off, so the coarse row shows "-" and the fixed
  // key row has the values. A wave name too wide for its column, WHITE NOISE LOOP, continues on a
  // second line, and the row grows only for that.
  EXPECT_EQ(joined(sheet::textSheet(view, kGlyphs)),
            "Single ED8  Gated K&Sn\n"
            "Common\n"
            "  volume               77  poly mode         POLY2  sources               4\n"
            "  AM S1-S2            OFF  AM S3-S4            OFF  bend range            2\n"
            "  prs > pitch          +0  KS curve              5\n"
            "Vibrato\n"
            "  shape          TRIANGLE  speed                41  depth               +29\n"
            "  prs > depth         +12  wheel             DEPTH\n"
            "Auto bend\n"
            "  depth                -2  time                 27  vel > depth          +0\n"
            "  KS > time            +0\n"
            "Sources                        S1             S2             S3             S4\n"
            "  mute                        off            off            off            off\n"
            "  wave                        240            239            205            208\n"
            "                    Ac SNARE LOOP    WHITE NOISE      BASS DRUM       E. SNARE\n"
            "                                            LOOP\n"
            "  key track                   off            off            off            off\n"
            "  coarse                        -              -              -              -\n"
            "  fixed key                80 G#4         73 C#4         87 D#5          62 D3\n"
            "  fine                         +3             -1             -3             +0\n"
            "  vib/auto bend               off            off            off            off\n"
            "  prs > pitch                  on             on             on             on\n"
            "  vel curve                     3              3              3              3\n"
            "Envelope                       S1             S2             S3             S4\n"
            "  level                       100             90            100            100\n"
            "  delay                         0              0              0              0\n"
            "  attack                        0              6              0              0\n"
            "  decay                        35             37             34             37\n"
            "  sustain                       0              0              0              0\n"
            "  release                      31             30             31             30\n"
            "Modulation                     S1             S2             S3             S4\n"
            "  vel > level                 +35            +50            +27            +50\n"
            "  prs > level                  +0             +0             +0             +0\n"
            "  KS > level                  +50            +50            -50            -50\n"
            "  vel > time                   +0             +0             +0             +0\n"
            "  KS > time                    +0             +0             +0             +0\n"
            "  KS > pitch                   +0             +0             +0             +0\n");
}

TEST(TextSheet, AMultiWithItsSectionsSideBySide) {
  VORQUILL_NEEDS_K1_TESTDATA(!k1TestRecords().empty());
  // Sections use narrower columns than sources, as eight of them must fit beside the labels. Keys
  // are shown as number and name, from 0 C-2 to 127 G8. The polyphony row has both VR and 0, which
  // are different settings: a stored 0 is VR, and a stored 1 is shown as 0.
  EXPECT_EQ(joined(sheet::textSheet(viewOf(realRecord("MINISERIES")), kGlyphs)),
            "Multi  MINISERIES\n"
            "Common\n"
            "  volume              100\n"
            "Sections             1       2       3       4       5       6       7       8\n"
            "  single           eB2     eB2     eB2     EB5     EA8     EB8     EC8     ED8\n"
            "  zone low       60 C3   60 C3   0 C-2   0 C-2   0 C-2   0 C-2   0 C-2   0 C-2\n"
            "  zone high     127 G8  127 G8   59 B2  127 G8  127 G8  127 G8  127 G8  127 G8\n"
            "  channel            1       1       1       1       1       1       1       1\n"
            "  vel switch       ALL     ALL     ALL     ALL     ALL     ALL     ALL     ALL\n"
            "  polyphony         VR       6       2       0       0       0       0       0\n"
            "  output             R       L     L+R     L+R     L+R     L+R     L+R     L+R\n"
            "  mode             MIX     MIX     MIX     MIX     MIX     MIX     MIX     MIX\n"
            "  transpose         -5     -12      +0     -12      +0      +0      +0      +0\n"
            "  tune              -1      +1      +0      +0      +0      +0      +0      +0\n"
            "  level            100     100     100     100     100     100     100     100\n");
}

TEST(TextSheet, EveryLineFitsAnEightyColumnTerminal) {
  VORQUILL_NEEDS_K1_TESTDATA(!k1TestRecords().empty());
  // The strange records come first, then the real ones; widths must hold for values that get a "?"
  // and for names with glyphs of several bytes.
  std::vector<std::pair<PatchKind, Bytes>> records = strangeRecords();
  for (const K1TestRecord& record : k1TestRecords()) records.emplace_back(record.kind, record.data);
  for (const auto& [kind, data] : records) {
    PatchView view{kind, data, 1, "eD8"};
    // The minimum for a single is a sheet whose wave names fit on one line: the drum sound above
    // takes 37 lines because one name wraps, so 36 remain. A multi has a title, two headings, the
    // volume row and eleven section rows, which makes 15.
    const std::vector<std::string> lines = sheet::textSheet(view, kGlyphs);
    // Title, headings and a row for each parameter at least.
    EXPECT_GE(lines.size(), kind == PatchKind::single ? 36u : 15u);
    for (const std::string& line : lines) {
      EXPECT_LE(columns(line), 79u) << "'" << data.substr(0, 10) << "': " << line;
      // For an empty line the search gives npos, and npos + 1 wraps to 0, which equals the size,
      // so it passes. A line of blanks alone also gives 0 but has a larger size, so it fails.
      EXPECT_EQ(line.find_last_not_of(' ') + 1, line.size()) << "no trailing blanks: " << line;
    }
  }
}

TEST(TextSheet, ValuesOutsideTheRangesAreMarked) {
  const Bytes record(static_cast<std::size_t>(kSingleRecordSize), '\x7F');
  const std::string text = joined(sheet::textSheet({PatchKind::single, record, 0, ""}, kGlyphs));
  // Poly mode reads as 3 from its bits and is marked, since its range is 0-2. The number of
  // sources has no mark: the source mode bit is set, which is the valid value for 4.
  EXPECT_NE(text.find("  volume             127?  poly mode            3?  sources               4\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("  level                      127?           127?           127?           127?"),
            std::string::npos)
      << text;
  // A record one byte short is refused as a whole; the sheet is not built from what is there.
  EXPECT_THROW(sheet::textSheet({PatchKind::single, record.substr(1), 0, ""}, kGlyphs), std::invalid_argument);
}

// What check finds beyond the values marked "?" closes the sheet, in
// check's words: a byte the K1 takes as a MIDI command, a name byte it does
// not show, and bits no parameter uses, which the sheet cannot show.
TEST(TextSheet, EndsWithWhatCheckFindsInTheRecord) {
  Bytes record = plausibleSingle("Grand 1", 3);
  const std::vector<std::string> sound = sheet::textSheet({PatchKind::single, record, 0, ""}, kGlyphs);
  // An unaltered record ends with its last parameter row and has no closing section. Its line
  // count is the base from which the added lines are counted below.
  EXPECT_EQ(sound.back().rfind("  KS > pitch", 0), 0u) << "nothing after the last row: " << sound.back();
  // Index 2 is the third byte of the name, and the report counts characters from 1, so it calls
  // this one name character 3.
  record[2] = '\x07';
  setRawValue(field(S::volume), record, 0, 100);
  record[22] = static_cast<char>(record[22] | 0x70);  // above the four mute bits
  record[40] = '\x85';                                // S2 level 5, and bit 7
  const std::vector<std::string> lines = sheet::textSheet({PatchKind::single, record, 0, ""}, kGlyphs);
  // One heading and five findings. The altered values change existing rows but add none, so the
  // extra lines are the closing section alone. Findings come in a fixed order: bytes that are not
  // data, name characters, parameters, then unused bits by byte. Byte 40 is named twice, as it
  // breaks two rules, while its level of 5 is in range and is not listed.
  ASSERT_EQ(lines.size(), sound.size() + 6);
  EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<long>(sound.size()), lines.end()),
            (std::vector<std::string>{
                "Outside the K1's ranges",
                "  byte 40 is 0x85, which a K1 does not take as data",
                "  name character 3: byte 0x07, outside 0x20-0x7E",
                "  volume: 100, outside 0-99",
                "  byte 22: bits 0x70 set, which no parameter uses",
                "  byte 40: bits 0x80 set, which no parameter uses",
            }));
  // Out of range, the stored number is shown unshifted: 100 with a mark, not 101.
  EXPECT_EQ(lines[2].substr(0, 28), "  volume             100?  p") << lines[2];
}

// A volume, 0-99 stored, is 1-100 in JSON; outside that, null (and named in
// out_of_range), never a number that could pass for a volume.
void checkVolume(const JsonValue& member, int stored) {
  // The largest stored volume, 99, must come out as 100; a stored 100 must already be null.
  if (stored <= 99) {
    EXPECT_EQ(member.number, stored + 1);
  } else {
    EXPECT_EQ(member.type, JsonValue::Type::null) << stored;
  }
}

// The members every object has, with their types and ranges.
void checkSingle(const JsonValue& object, const Bytes& record) {
  using T = JsonValue::Type;
  // The expected values are worked out from the raw record, so this check suits the strange
  // records as well as the real ones. Its ASSERTs return from this function only; the calling test
  // goes on to its next record.
  EXPECT_EQ(object["kind"].text, "single");
  EXPECT_EQ(object["name"].type, T::string);
  checkVolume(object["volume"], rawValue(field(S::volume), record));
  EXPECT_EQ(object["sources"].number, rawValue(field(S::sourceMode), record) == 1 ? 4 : 2);
  const JsonValue& sources = object["source"];
  // The four sources are listed even when the sound uses two, and the size has to be right before
  // they are indexed.
  ASSERT_EQ(sources.items.size(), 4u);
  for (int s = 0; s < 4; ++s) {
    const JsonValue& source = sources[static_cast<std::size_t>(s)];
    // Waves are stored from 0 and numbered from 1. No range test is needed here: the number is
    // expected for the filled records too, whatever their bits are.
    const int wave = rawValue(field(S::wave), record, s) + 1;
    EXPECT_EQ(source["wave"].number, wave);
    EXPECT_EQ(source["wave_name"].text, waveName(wave));
    EXPECT_EQ(source["muted"].type, T::boolean);
    const bool tracking = source["key_track"].boolean;
    EXPECT_EQ(source["key_track"].type, T::boolean);
    EXPECT_EQ(tracking, rawValue(field(S::keyTrack), record, s) == 1);
    // Key track decides which pitch members exist: a tracking source has coarse, a fixed one has
    // fixed_key with its name. The other members are absent, not null, because null is for a value
    // that is out of range.
    EXPECT_EQ(source.has("coarse"), tracking);
    EXPECT_EQ(source.has("fixed_key"), !tracking);
    EXPECT_EQ(source.has("fixed_key_name"), !tracking);
    for (const S param : {S::fine, S::level, S::delay, S::attack, S::decay, S::sustain, S::release}) {
      const PatchField& each = field(param);
      ASSERT_TRUE(source.has(each.key)) << each.key;
      // An out-of-range value keeps its key and becomes null, so a reader can tell it from a
      // member that does not apply. PatchField gives both the key and the range, which keeps this
      // loop in step with the field table.
      EXPECT_EQ(source[each.key].type, inRange(each, rawValue(each, record, s)) ? T::number : T::null) << each.key;
    }
  }
}

void checkMulti(const JsonValue& object, const Bytes& record) {
  using T = JsonValue::Type;
  EXPECT_EQ(object["kind"].text, "multi");
  checkVolume(object["volume"], rawValue(field(M::volume), record));
  const JsonValue& sections = object["sections"];
  // Ends the helper if the count is wrong, before the loop indexes eight sections.
  ASSERT_EQ(sections.items.size(), 8u);
  for (int s = 0; s < 8; ++s) {
    const JsonValue& section = sections[static_cast<std::size_t>(s)];
    // Zone keys are given as stored, while the channel is stored from 0 and shown from 1. These
    // are expected as numbers for the filled records as well.
    EXPECT_EQ(section["zone_low"].number, rawValue(field(M::zoneLow), record, s));
    EXPECT_EQ(section["zone_high"].number, rawValue(field(M::zoneHigh), record, s));
    EXPECT_EQ(section["channel"].number, rawValue(field(M::channel), record, s) + 1);
    for (const M param : {M::transpose, M::tune, M::level}) {
      const PatchField& each = field(param);
      ASSERT_TRUE(section.has(each.key)) << each.key;
      EXPECT_EQ(section[each.key].type, inRange(each, rawValue(each, record, s)) ? T::number : T::null) << each.key;
    }
    // Stored 0 is the text VR and stored 1 to 9 stand for the numbers 0 to 8, so the member is a
    // string, a number, or null above 9.
    const int polyphony = rawValue(field(M::polyphony), record, s);
    if (polyphony == 0) {
      EXPECT_EQ(section["polyphony"].text, "VR");
    } else {
      EXPECT_EQ(section["polyphony"].type, polyphony <= 9 ? T::number : T::null) << polyphony;
    }
  }
}

TEST(JsonSheet, EveryRecordReadsBackAsJson) {
  VORQUILL_NEEDS_K1_TESTDATA(!k1TestRecords().empty());
  std::vector<std::pair<PatchKind, Bytes>> records = strangeRecords();
  for (const K1TestRecord& record : k1TestRecords()) records.emplace_back(record.kind, record.data);
  // Two generated records add ordinary values to the mix of extremes and real dumps.
  records.emplace_back(PatchKind::single, plausibleSingle("Plausible", 7));
  records.emplace_back(PatchKind::multi, plausibleMulti("Plausible", 7));
  for (const auto& [kind, data] : records) {
    SCOPED_TRACE("'" + data.substr(0, 10) + "'");
    const std::string text = sheet::jsonObject({kind, data, 0, ""}, kGlyphs);
    // An object stays on one line; show relies on this when it prints an array with one object per
    // line.
    EXPECT_EQ(text.find('\n'), std::string::npos);
    JsonValue object;
    // Parsing is inside an ASSERT, so text that is not JSON ends the test with the text printed,
    // before the members are looked at.
    ASSERT_NO_THROW(object = parseJson(text)) << text;
    ASSERT_EQ(object.type, JsonValue::Type::object);
    // The order of members is part of the format, with the name first so that a reader of the raw
    // text sees it at once.
    EXPECT_EQ(object.members[0].first, "name");
    EXPECT_EQ(object["out_of_range"].type, JsonValue::Type::array);
    if (kind == PatchKind::single) {
      // The trace set above names the record in a failure reported from inside the helper.
      checkSingle(object, data);
    } else {
      checkMulti(object, data);
    }
  }
}

TEST(JsonSheet, KnownRecordsGiveTheirValues) {
  VORQUILL_NEEDS_K1_TESTDATA(!k1TestRecords().empty());
  PatchView fretless = viewOf(realRecord("Fretless 1"));
  fretless.location = "IA1";
  // Numbers here are those the K1 shows. The volume of 60 is stored as 59, wave 112 as 111, and
  // signed values such as the auto bend depth of -34 keep their sign.
  const JsonValue single = parseJson(sheet::jsonObject(fretless, kGlyphs));
  EXPECT_EQ(single["name"].text, "Fretless 1");
  EXPECT_EQ(single["location"].text, "IA1");
  EXPECT_EQ(single["volume"].number, 60);
  EXPECT_EQ(single["poly_mode"].text, "POLY1");
  EXPECT_EQ(single["am_s3_s4"].text, "ON");
  EXPECT_EQ(single["auto_bend_depth"].number, -34);
  EXPECT_EQ(single["source"][3]["wave"].number, 112);
  EXPECT_EQ(single["source"][3]["wave_name"].text, "FRETLESS");
  EXPECT_EQ(single["source"][0]["coarse"].number, -12);
  EXPECT_EQ(single["source"][3]["fine"].number, 5);
  EXPECT_FALSE(single["source"][2]["vibrato_auto_bend"].boolean);
  EXPECT_EQ(single["source"][3]["velocity_level"].number, 44);
  // An array that is present but empty; a consumer can loop over it without a test for a missing
  // member.
  EXPECT_TRUE(single["out_of_range"].items.empty());

  // The record is looked up with its padding, but the JSON name is without it. Its first source
  // has key track off, so it gives a fixed key: 96 is C6, three octaves above 60, which is C3.
  const JsonValue rim = parseJson(sheet::jsonObject(viewOf(realRecord("Rim+Snare ")), kGlyphs));
  EXPECT_EQ(rim["name"].text, "Rim+Snare") << "padding removed";
  EXPECT_EQ(rim["sources"].number, 2);
  EXPECT_EQ(rim["source"][0]["fixed_key"].number, 96);
  EXPECT_EQ(rim["source"][0]["fixed_key_name"].text, "C6");
  EXPECT_EQ(rim["source"][0]["wave_name"].text, "RIM");

  const JsonValue multi = parseJson(sheet::jsonObject(viewOf(realRecord("MINISERIES")), kGlyphs));
  EXPECT_EQ(multi["volume"].number, 100);
  // The case of the first letter is part of the location: IA1 to ID8 are the first 32 singles of
  // the internal memory and iA1 to iD8 the next 32, and E and e do the same for the card.
  EXPECT_EQ(multi["sections"][0]["single"].text, "eB2");
  EXPECT_EQ(multi["sections"][0]["zone_low_name"].text, "C3");
  EXPECT_EQ(multi["sections"][0]["polyphony"].text, "VR");
  EXPECT_EQ(multi["sections"][1]["polyphony"].number, 6);
  EXPECT_EQ(multi["sections"][1]["output"].text, "L");
  EXPECT_EQ(multi["sections"][0]["mode"].text, "MIX");
  EXPECT_EQ(multi["sections"][1]["transpose"].number, -12);
  EXPECT_EQ(multi["sections"][0]["tune"].number, -1);
}

TEST(Sheets, SayWhereTheRecordCameFrom) {
  const Bytes single = plausibleSingle("Grand 1", 3);
  // The last two values are the patch number and the record number; 0 means that there is none.
  // Here the record came from a library, so only the patch number is set.
  PatchView patch{PatchKind::single, single, 0, "IB4", 12, 0};
  EXPECT_EQ(sheet::textSheet(patch, kGlyphs).front(), "Patch 12: Single IB4  Grand 1");
  JsonValue object = parseJson(sheet::jsonObject(patch, kGlyphs));
  // The position matters as well as the presence: location comes directly before patch, after the
  // members that are there for any record.
  EXPECT_EQ(object.members[2].first, "location");
  EXPECT_EQ(object.members[3].first, "patch");
  EXPECT_EQ(object["patch"].number, 12);
  EXPECT_FALSE(object.has("record"));

  const Bytes multi = plausibleMulti("Split", 2);
  const PatchView record{PatchKind::multi, multi, 1, "EMA3", 0, 3};
  EXPECT_EQ(sheet::textSheet(record, kGlyphs).front(), "Record 3: Multi EMA3  Split");
  object = parseJson(sheet::jsonObject(record, kGlyphs));
  EXPECT_EQ(object["record"].number, 3);
  EXPECT_FALSE(object.has("patch"));
  // Either case is accepted, since the section may point to the upper or the lower bank of 32.
  EXPECT_EQ(toupper(object["sections"][0]["single"].text[0]), 'E') << "the card's multi names the card's singles";
}

TEST(JsonSheet, NamesAndStrangeValuesStayValidJson) {
  // Whatever the name turns into, and a record out of every range.
  const Bytes record(static_cast<std::size_t>(kSingleRecordSize), '\x7F');
  // A quote, a backslash and control characters would break a JSON string if copied as they are,
  // and the UTF-8 note sign must come through whole. The converter ignores its argument, so the
  // result does not depend on the record's name.
  const sheet::NameText awkward = [](const Bytes&) { return std::string("a\"b\\c\x01\x1F\x7F") + "\xE2\x99\xAA"; };
  // The location is escaped in the same way, though no real location has a quote in it.
  const JsonValue object = parseJson(sheet::jsonObject({PatchKind::single, record, 0, "x\"y"}, awkward));
  EXPECT_EQ(object["name"].text, "a\"b\\c\x01\x1F\x7F\xE2\x99\xAA");
  EXPECT_EQ(object["location"].text, "x\"y");
  EXPECT_EQ(object["poly_mode"].type, JsonValue::Type::null) << "a choice out of range";
  EXPECT_EQ(object["volume"].type, JsonValue::Type::null) << "a value out of range";
  // Reading a missing member could look like null too, so the presence is checked separately.
  EXPECT_TRUE(object.has("volume")) << "there, as null";
  EXPECT_EQ(object["source"][1]["attack"].type, JsonValue::Type::null);
  const JsonValue& problems = object["out_of_range"];
  ASSERT_FALSE(problems.items.empty());
  // The original name bytes are judged here, not the text the converter made of them. The messages
  // are those that end a text sheet.
  EXPECT_EQ(problems[0].text, "name character 1: byte 0x7F, outside 0x20-0x7E");
  std::set<std::string> named;
  // Collected in a set because this record has many problems and the three looked for below are
  // spread among them.
  for (const JsonValue& problem : problems.items) named.insert(problem.text);
  EXPECT_EQ(named.count("S2 envelope attack: 127, outside 0-100"), 1u);
  EXPECT_EQ(named.count("volume: 127, outside 0-99"), 1u);
  EXPECT_EQ(named.count("poly mode: 3, outside 0-2"), 1u);
}

TEST(DiffLines, OneLinePerParameterThatDiffers) {
  VORQUILL_NEEDS_K1_TESTDATA(!k1TestRecords().empty());
  const K1TestRecord& fretless = realRecord("Fretless 1");
  const K1TestRecord& miniseries = realRecord("MINISERIES");
  // Works on a copy, so the shared real record is the same for the cases that follow.
  const auto changed = [](const K1TestRecord& from, const std::function<void(Bytes&)>& change) {
    Bytes record = from.data;
    change(record);
    return record;
  };
  // Generic in the parameter so that it serves singles and multis. The returned lambda runs after
  // this call has ended and therefore captures its values by copy.
  const auto set = [](auto param, int instance, int value) {
    return [=](Bytes& record) { setRawValue(field(param), record, instance, value); };
  };
  // The changes are made in stored values and the lines are expected in shown ones: volume 99 is
  // 100, wave 189 is 190, key scaling 60 is +10, polyphony 9 is 8. Turning key track off gives
  // three lines, since coarse stops to apply and the fixed key starts. Setting byte 22 to 0x1C
  // sets bits 2 and 3, the mutes of S3 and S4, and 0x10, which no parameter uses and so gets a
  // line of its own.
  const struct {
    const K1TestRecord& from;
    Bytes to;
    std::vector<std::string> lines;
  } cases[] = {
      {fretless, fretless.data, {}},
      {fretless, changed(fretless, [](Bytes& r) { r.replace(9, 1, "X"); }), {"name: 'Fretless 1' -> 'Fretless X'"}},
      {fretless, changed(fretless, set(S::attack, 1, 30)), {"S2 envelope attack: 16 -> 30"}},
      {fretless, changed(fretless, set(S::volume, 0, 99)), {"volume: 60 -> 100"}},
      {fretless, changed(fretless, set(S::amS1S2, 0, 2)), {"AM S1-S2: OFF -> REVERSED"}},
      {fretless, changed(fretless, set(S::ksLevel, 0, 60)), {"S1 key scaling > level: -21 -> +10"}},
      {fretless, changed(fretless, set(S::wave, 2, 189)), {"S3 wave: 62 FRETLESS -> 190 SYNTH 4"}},
      {fretless,
       changed(fretless, set(S::keyTrack, 0, 0)),
       {"S1 key track: on -> off", "S1 coarse: -12 -> -", "S1 fixed key: - -> 72 C4"}},
      {fretless,
       changed(fretless, [](Bytes& r) { r[22] = 0x1C; }),
       {"S3 mute: off -> on", "S4 mute: off -> on", "byte 22 unused bits: 0x00 -> 0x10"}},
      {fretless, changed(fretless, set(S::velocityCurve, 3, 7)), {"S4 velocity curve: 3 -> 8"}},
      {miniseries, changed(miniseries, set(M::single, 1, 10)), {"section 2 single: eB2 -> EB3"}},
      {miniseries, changed(miniseries, set(M::mode, 2, 0)), {"section 3 play mode: MIX -> KEYB"}},
      {miniseries, changed(miniseries, set(M::zoneLow, 0, 48)), {"section 1 zone low: 60 C3 -> 48 C2"}},
      {miniseries, changed(miniseries, set(M::polyphony, 7, 9)), {"section 8 polyphony: 0 -> 8"}},
      {miniseries, changed(miniseries, set(M::tune, 7, 101)), {"section 8 tune: +0 -> 101?"}},
  };
  for (const auto& c : cases) {
    const PatchView from = viewOf(c.from);
    // Takes the kind and memory from the first record, so that only the altered bytes can make a
    // difference; a different memory would change how a multi names its singles.
    const PatchView to{c.from.kind, c.to, c.from.memory, ""};
    EXPECT_EQ(sheet::diffLines(from, to, kGlyphs), c.lines) << (c.lines.empty() ? "the same" : c.lines.front());
  }
  // A single and a multi have no parameters in common to compare, so the call throws instead of
  // returning lines.
  EXPECT_THROW(sheet::diffLines(viewOf(fretless), viewOf(miniseries), kGlyphs), std::invalid_argument);
}

TEST(DiffLines, TwoRealSinglesInTheTablesOrder) {
  VORQUILL_NEEDS_K1_TESTDATA(!k1TestRecords().empty());
  const std::vector<std::string> lines =
      sheet::diffLines(viewOf(realRecord("Fretless 1")), viewOf(realRecord("Fretless 2")), kGlyphs);
  // Guards the four lines indexed below. Only the start of the list is pinned: the name first,
  // then the parameters in table order, which is not an order by size or by label.
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], "name: 'Fretless 1' -> 'Fretless 2'");
  EXPECT_EQ(lines[1], "volume: 60 -> 94");
  EXPECT_EQ(lines[2], "AM S1-S2: OFF -> ON");
  EXPECT_EQ(lines[3], "AM S3-S4: ON -> OFF");
}

}  // namespace
}  // namespace vorquill
