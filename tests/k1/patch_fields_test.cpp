#include "k1/patch_fields.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>

#include "k1/patch_compare.h"
#include "k1/single_record.h"
#include "support/k1_dumps.h"

namespace vorquill {
namespace {

using namespace vorquill::testing;
using S = SingleParam;
using M = MultiParam;

const K1TestRecord& realRecord(const std::string& name) {
  const K1TestRecord* record = findK1TestRecord(name);
  if (record == nullptr) throw std::runtime_error("no real record named '" + name + "'");
  return *record;
}

// What the K1 shows for instance `instance` (from 0) of a field.
std::string shown(const PatchField& field, const K1TestRecord& record, int instance = 0) {
  if (!holdsValue(field, record.data, instance)) return "-";
  return shownValue(field, rawValue(field, record.data, instance), record.memory);
}

// Values of six real records whose parameters are known (decoded apart from
// this code), field by field: all kinds of field, both multi memories.
TEST(PatchFields, RealRecordsDecodeToTheirKnownValues) {
  VORQUILL_NEEDS_K1_TESTDATA(!k1TestRecords().empty());
  const struct {
    const char* name;
    const PatchField& field;
    int instance;
    const char* shown;
  } cases[] = {
      {"Fretless 1", field(S::volume), 0, "60"},  // stored 59
      {"Fretless 1", field(S::polyMode), 0, "POLY1"},
      {"Fretless 1", field(S::sourceMode), 0, "4"},
      {"Fretless 1", field(S::amS1S2), 0, "OFF"},
      {"Fretless 1", field(S::amS3S4), 0, "ON"},
      {"Fretless 1", field(S::pressurePitch), 0, "+0"},
      {"Fretless 1", field(S::vibratoShape), 0, "TRIANGLE"},
      {"Fretless 1", field(S::vibratoSpeed), 0, "21"},
      {"Fretless 1", field(S::pressureVibrato), 0, "+12"},
      {"Fretless 1", field(S::wheelAssign), 0, "DEPTH"},
      {"Fretless 1", field(S::bendRange), 0, "2"},
      {"Fretless 1", field(S::ksCurve), 0, "1"},
      {"Fretless 1", field(S::autoBendDepth), 0, "-34"},
      {"Fretless 1", field(S::velocityAutoBend), 0, "+45"},
      {"Fretless 1", field(S::wave), 0, "62 FRETLESS"},
      {"Fretless 1", field(S::wave), 3, "112 FRETLESS"},
      {"Fretless 1", field(S::coarse), 0, "-12"},
      {"Fretless 1", field(S::fixedKey), 0, "-"},  // key track on
      {"Fretless 1", field(S::fine), 1, "+2"},
      {"Fretless 1", field(S::fine), 3, "+5"},
      {"Fretless 1", field(S::vibratoSwitch), 1, "on"},
      {"Fretless 1", field(S::vibratoSwitch), 2, "off"},
      {"Fretless 1", field(S::pressureSwitch), 3, "on"},
      {"Fretless 1", field(S::velocityCurve), 3, "3"},
      {"Fretless 1", field(S::level), 3, "100"},
      {"Fretless 1", field(S::attack), 1, "16"},
      {"Fretless 1", field(S::decay), 3, "42"},
      {"Fretless 1", field(S::release), 3, "34"},
      {"Fretless 1", field(S::velocityLevel), 3, "+44"},
      {"Fretless 1", field(S::ksLevel), 0, "-21"},
      {"Fretless 1", field(S::velocityTime), 1, "+11"},
      {"Fretless 1", field(S::ksTime), 3, "+4"},
      {"Rim+Snare ", field(S::volume), 0, "100"},
      {"Rim+Snare ", field(S::sourceMode), 0, "2"},
      {"Rim+Snare ", field(S::ksCurve), 0, "5"},
      {"Rim+Snare ", field(S::bendRange), 0, "0"},
      {"Rim+Snare ", field(S::wave), 0, "209 RIM"},  // bit 7 of the wave from byte 35
      {"Rim+Snare ", field(S::wave), 1, "207 TIGHT SNARE"},
      {"Rim+Snare ", field(S::keyTrack), 0, "off"},
      {"Rim+Snare ", field(S::fixedKey), 0, "96 C6"},
      {"Rim+Snare ", field(S::coarse), 0, "-"},
      {"Rim+Snare ", field(S::fixedKey), 1, "84 C5"},
      {"Rim+Snare ", field(S::coarse), 3, "-24"},
      {"Rim+Snare ", field(S::wave), 3, "122 ORIENTAL BELL"},
      {"Rim+Snare ", field(S::ksLevel), 1, "+50"},
      {"Whistle   ", field(S::polyMode), 0, "POLY2"},
      {"Whistle   ", field(S::mute), 0, "off"},
      {"Whistle   ", field(S::mute), 2, "on"},  // bit 2 of byte 22
      {"Whistle   ", field(S::mute), 3, "on"},
      {"Whistle   ", field(S::vibratoDepth), 0, "-12"},
      {"Whistle   ", field(S::coarse), 0, "+24"},
      {"Whistle   ", field(S::fine), 1, "+21"},
      {"Whistle   ", field(S::delay), 1, "10"},
      {"Whistle   ", field(S::velocityCurve), 1, "4"},
      {"Whistle   ", field(S::ksPitch), 2, "+2"},
      {"Gated K&Sn", field(S::wave), 0, "240 Ac SNARE LOOP"},
      {"Gated K&Sn", field(S::wave), 2, "205 BASS DRUM"},
      {"Gated K&Sn", field(S::fixedKey), 0, "80 G#4"},
      {"Gated K&Sn", field(S::fixedKey), 1, "73 C#4"},
      {"Gated K&Sn", field(S::fixedKey), 3, "62 D3"},
      {"Gated K&Sn", field(S::fine), 2, "-3"},
      {"Gated K&Sn", field(S::vibratoDepth), 0, "+29"},
      {"MINISERIES", field(M::volume), 0, "100"},
      {"MINISERIES", field(M::single), 0, "eB2"},  // 41 in the card's memory
      {"MINISERIES", field(M::single), 3, "EB5"},
      {"MINISERIES", field(M::single), 7, "ED8"},
      {"MINISERIES", field(M::zoneLow), 0, "60 C3"},
      {"MINISERIES", field(M::zoneHigh), 2, "59 B2"},
      {"MINISERIES", field(M::zoneLow), 2, "0 C-2"},
      {"MINISERIES", field(M::zoneHigh), 7, "127 G8"},
      {"MINISERIES", field(M::polyphony), 0, "VR"},
      {"MINISERIES", field(M::polyphony), 1, "6"},
      {"MINISERIES", field(M::polyphony), 3, "0"},
      {"MINISERIES", field(M::output), 0, "R"},
      {"MINISERIES", field(M::output), 1, "L"},
      {"MINISERIES", field(M::output), 2, "L+R"},
      {"MINISERIES", field(M::mode), 0, "MIX"},  // bit 6 of byte 43, the second of the split
      {"MINISERIES", field(M::channel), 0, "1"},
      {"MINISERIES", field(M::velocitySwitch), 0, "ALL"},
      {"MINISERIES", field(M::transpose), 0, "-5"},
      {"MINISERIES", field(M::transpose), 1, "-12"},
      {"MINISERIES", field(M::tune), 0, "-1"},
      {"MINISERIES", field(M::tune), 1, "+1"},
      {"MINISERIES", field(M::level), 0, "100"},
      {"INIT MULTI", field(M::single), 0, "iD1"},  // 56 in the internal memory
      {"INIT MULTI", field(M::single), 1, "IA1"},
      {"INIT MULTI", field(M::mode), 0, "KEYB"},
      {"INIT MULTI", field(M::mode), 1, "MIDI"},  // bit 6 of byte 35 + 1, the first of the split
      {"INIT MULTI", field(M::channel), 7, "8"},
      {"INIT MULTI", field(M::single), 7, "iC7"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shown(c.field, realRecord(c.name), c.instance), c.shown)
        << c.name << ": " << fieldLabel(c.field, c.instance);
  }
}

TEST(PatchFields, EveryRealRecordLiesWithinEveryRange) {
  VORQUILL_NEEDS_K1_TESTDATA(!k1TestRecords().empty());
  int singles = 0;
  int multis = 0;
  for (const K1TestRecord& record : k1TestRecords()) {
    (record.kind == PatchKind::single ? singles : multis) += 1;
    for (const RangeProblem& problem : rangeProblems(record.kind, record.data)) {
      ADD_FAILURE() << record.file << " record " << record.number << ": " << describe(problem);
    }
  }
  EXPECT_EQ(singles, 68);
  EXPECT_EQ(multis, 33);
}

// Where the maker's chart has the eight parameters of section 1, then those
// of section 2 and so on, a real multi keeps all eight sections' singles,
// then all their low keys, and so on: read that way every real multi makes
// sense, and read the chart's way none is even within range.
TEST(PatchFields, MultisKeepOneParameterOfAllSectionsTogether) {
  VORQUILL_NEEDS_K1_TESTDATA(!k1TestRecords().empty());
  constexpr int kFirst = 11;
  int multis = 0;
  for (const K1TestRecord& record : k1TestRecords()) {
    if (record.kind != PatchKind::multi) continue;
    ++multis;
    for (int section = 0; section < kSections; ++section) {
      EXPECT_LE(rawValue(field(M::zoneLow), record.data, section), rawValue(field(M::zoneHigh), record.data, section))
          << record.data.substr(0, 10) << " section " << section + 1;
    }
    Bytes chartReading = record.data;
    for (int parameter = 0; parameter < 8; ++parameter) {
      for (int section = 0; section < kSections; ++section) {
        chartReading[static_cast<std::size_t>(kFirst + 8 * parameter + section)] =
            record.data[static_cast<std::size_t>(kFirst + 8 * section + parameter)];
      }
    }
    EXPECT_FALSE(rangeProblems(PatchKind::multi, chartReading).empty()) << record.data.substr(0, 10);
  }
  EXPECT_EQ(multis, 33);
  // OVERTURE plays its sections 3-8 from MIDI, on channels 2-7.
  const K1TestRecord& overture = realRecord("OVERTURE  ");
  for (int section = 2; section < kSections; ++section) {
    EXPECT_EQ(shown(field(M::mode), overture, section), "MIDI") << section + 1;
    EXPECT_EQ(shown(field(M::channel), overture, section), std::to_string(section)) << section + 1;
  }
}

// Every bit of both records belongs to one field, but for bit 7 of the data
// bytes and the three unused bits of the mute byte; coarse and fixed key
// share their byte, one at a time.
TEST(PatchFields, EveryBitBelongsToOneFieldAtMost) {
  for (const PatchKind kind : {PatchKind::single, PatchKind::multi}) {
    std::vector<int> owners(static_cast<std::size_t>(patchRecordSize(kind)) * 8, 0);
    for (const PatchField& each : patchFields(kind)) {
      if (each.shown == Shown::name || each.condition == Condition::keyTrackOff) continue;
      const FieldPlace& place = each.place;
      for (int instance = 0; instance < place.instances; ++instance) {
        for (const BitRange& bits : {place.low, place.high}) {
          for (int bit = 0; bit < bits.width; ++bit) {
            const int offset = bits.offset + instance * place.byteStep;
            owners.at(static_cast<std::size_t>(offset * 8 + bits.shift + instance * place.bitStep + bit)) += 1;
          }
        }
      }
    }
    for (int offset = kPatchNameLength; offset < patchRecordSize(kind); ++offset) {
      const bool muteByte = kind == PatchKind::single && offset == field(S::mute).place.low.offset;
      for (int bit = 0; bit < 8; ++bit) {
        const int expected = bit == 7 || (muteByte && bit >= 4) ? 0 : 1;
        EXPECT_EQ(owners[static_cast<std::size_t>(offset * 8 + bit)], expected) << "byte " << offset << " bit " << bit;
      }
      EXPECT_EQ(unusedBits(kind, offset), muteByte ? 0xF0 : 0x80) << "byte " << offset;
    }
    for (int offset = 0; offset < kPatchNameLength; ++offset) EXPECT_EQ(unusedBits(kind, offset), 0);
  }
}

// Key track, coarse and fixed key: one decides which of the other two the
// same byte holds.
bool sharesThePitchByte(const PatchField& each) {
  return &each == &field(S::keyTrack) || &each == &field(S::coarse) || &each == &field(S::fixedKey);
}

TEST(PatchFields, EachValueIsStoredInItsOwnBitsOnly) {
  // Into a record with every data bit set, and one with none: each value of
  // each field's range, read back, and no other field changed.
  for (const PatchKind kind : {PatchKind::single, PatchKind::multi}) {
    for (const char filler : {'\x7F', '\x00'}) {
      const Bytes blank(static_cast<std::size_t>(patchRecordSize(kind)), filler);
      for (const PatchField& each : patchFields(kind)) {
        if (each.shown == Shown::name) continue;
        for (int instance = 0; instance < each.place.instances; ++instance) {
          for (int value = each.minimum; value <= each.maximum; ++value) {
            Bytes record = blank;
            setRawValue(each, record, instance, value);
            ASSERT_EQ(rawValue(each, record, instance), value) << fieldLabel(each, instance);
            for (const FieldDifference& changed : differences(kind, blank, record)) {
              ASSERT_TRUE(changed.field == &each || (sharesThePitchByte(each) && sharesThePitchByte(*changed.field) &&
                                                     changed.instance == instance))
                  << fieldLabel(each, instance) << " = " << value << " changed "
                  << (changed.field ? fieldLabel(*changed.field, changed.instance) : "unused bits");
            }
          }
        }
      }
    }
  }
}

TEST(PatchFields, TheRangeCheckNamesEachFieldOutsideItsRange) {
  VORQUILL_NEEDS_K1_TESTDATA(!k1TestRecords().empty());
  const auto damaged = [](const std::string& name, int offset, int byte) {
    Bytes record = realRecord(name).data;
    record[static_cast<std::size_t>(offset)] = static_cast<char>(byte);
    return record;
  };
  const struct {
    PatchKind kind;
    Bytes record;
    std::vector<std::string> problems;
  } cases[] = {
      {PatchKind::single, damaged("Fretless 1", 10, 100), {"volume: 100, outside 0-99"}},
      {PatchKind::single, damaged("Fretless 1", 2, 0x07), {"name character 3: byte 0x07, outside 0x20-0x7E"}},
      {PatchKind::single, damaged("Fretless 1", 9, 0x7F), {"name character 10: byte 0x7F, outside 0x20-0x7E"}},
      {PatchKind::single, damaged("Fretless 1", 11, 0x27), {"poly mode: 3, outside 0-2"}},
      {PatchKind::single, damaged("Fretless 1", 11, 0x7C), {"AM S1-S2: 3, outside 0-2", "AM S3-S4: 3, outside 0-2"}},
      {PatchKind::single, damaged("Fretless 1", 15, 13), {"pitch bend range: 13, outside 0-12"}},
      {PatchKind::single, damaged("Fretless 1", 17, 0x14), {"key scaling curve: 5, outside 0-4"}},
      {PatchKind::single, damaged("Fretless 1", 17, 0x40), {"wheel assign: 2, outside 0-1"}},
      {PatchKind::single, damaged("Fretless 1", 22, 0x10), {"byte 22: bits 0x10 set, which no parameter uses"}},
      {PatchKind::single, damaged("Fretless 1", 48, 101), {"S2 envelope attack: 101, outside 0-100"}},
      {PatchKind::single, damaged("Fretless 1", 86, 0xB2), {"byte 86: bits 0x80 set, which no parameter uses"}},
      // Byte 27 with key track on is a coarse tune; with it off, any key.
      {PatchKind::single, damaged("Fretless 1", 27, 59), {"S1 coarse: 59, outside 60-108"}},
      {PatchKind::single, damaged("Fretless 1", 30, 109), {"S4 coarse: 109, outside 60-108"}},
      {PatchKind::single, damaged("Rim+Snare ", 27, 0), {}},
      {PatchKind::single, damaged("Rim+Snare ", 27, 127), {}},
      {PatchKind::multi, damaged("MINISERIES", 10, 127), {"volume: 127, outside 0-99"}},
      {PatchKind::multi, damaged("MINISERIES", 13, 64), {"section 3 single: 64, outside 0-63"}},
      {PatchKind::multi,
       damaged("MINISERIES", 36, 0x3A),
       {"section 2 polyphony: 10, outside 0-9", "section 2 output: 3, outside 0-2"}},
      {PatchKind::multi, damaged("MINISERIES", 35 + 4, 0x40 | 0x10), {"section 5 play mode: 3, outside 0-2"}},
      {PatchKind::multi, damaged("MINISERIES", 43 + 1, 0x70), {"section 2 velocity switch: 3, outside 0-2"}},
      {PatchKind::multi, damaged("MINISERIES", 58, 49), {"section 8 transpose: 49, outside 0-48"}},
      {PatchKind::multi, damaged("MINISERIES", 66, 101), {"section 8 tune: 101, outside 0-100"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> found;
    for (const RangeProblem& problem : rangeProblems(c.kind, c.record)) found.push_back(describe(problem));
    EXPECT_EQ(found, c.problems) << (c.problems.empty() ? "a sound record" : c.problems.front());
  }
  EXPECT_THROW(rangeProblems(PatchKind::single, Bytes(86, ' ')), std::invalid_argument);
  EXPECT_THROW(rangeProblems(PatchKind::multi, Bytes(87, ' ')), std::invalid_argument);
}

TEST(PatchFields, RecordsDifferInSomeFieldExactlyWhenTheirBytesDiffer) {
  VORQUILL_NEEDS_K1_TESTDATA(!k1TestRecords().empty());
  const auto& records = k1TestRecords();
  for (const K1TestRecord& a : records) {
    for (const K1TestRecord& b : records) {
      if (a.kind != b.kind) continue;
      EXPECT_EQ(differences(a.kind, a.data, b.data).empty(), a.data == b.data)
          << a.data.substr(0, 10) << " / " << b.data.substr(0, 10);
    }
  }
  // Byte by byte and bit by bit, every change is found.
  const Bytes base = realRecord("Fretless 1").data;
  for (std::size_t offset = 0; offset < base.size(); ++offset) {
    for (int bit = 0; bit < 8; ++bit) {
      Bytes changed = base;
      changed[offset] = static_cast<char>(changed[offset] ^ (1 << bit));
      EXPECT_FALSE(differences(PatchKind::single, base, changed).empty()) << offset << " bit " << bit;
    }
  }
}

TEST(PatchFields, KeyTrackDecidesWhatItsByteHolds) {
  VORQUILL_NEEDS_K1_TESTDATA(!k1TestRecords().empty());
  const Bytes tracking = realRecord("Fretless 1").data;
  Bytes fixed = tracking;
  setRawValue(field(S::keyTrack), fixed, 1, 0);
  const auto found = differences(PatchKind::single, tracking, fixed);
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].field, &field(S::keyTrack));
  EXPECT_EQ(found[1].field, &field(S::coarse));
  EXPECT_EQ(found[1].a, 72);
  EXPECT_EQ(found[1].b, std::nullopt);
  EXPECT_EQ(found[2].field, &field(S::fixedKey));
  EXPECT_EQ(found[2].a, std::nullopt);
  EXPECT_EQ(found[2].b, 72);
  for (const auto& difference : found) EXPECT_EQ(difference.instance, 1);
}

TEST(PatchFields, ShownValues) {
  const struct {
    const PatchField& field;
    int raw;
    int memory;
    const char* shown;
    int number;
  } cases[] = {
      {field(S::volume), 0, 0, "1", 1},          {field(S::volume), 99, 0, "100", 100},
      {field(S::volume), 100, 0, "100?", 101},  // outside: its stored number
      {field(S::fine), 50, 0, "+0", 0},          {field(S::fine), 0, 0, "-50", -50},
      {field(S::fine), 100, 0, "+50", 50},       {field(S::coarse), 60, 0, "-24", -24},
      {field(S::coarse), 108, 0, "+24", 24},     {field(S::fixedKey), 0, 0, "0 C-2", 0},
      {field(S::fixedKey), 61, 0, "61 C#3", 61}, {field(S::fixedKey), 127, 0, "127 G8", 127},
      {field(S::wave), 0, 0, "1 SIN 1st", 1},    {field(S::wave), 255, 0, "256 PIANO NOISE ALT", 256},
      {field(S::sourceMode), 0, 0, "2", 2},      {field(S::sourceMode), 1, 0, "4", 4},
      {field(S::polyMode), 2, 0, "SOLO", 2},     {field(S::polyMode), 3, 0, "3?", 3},
      {field(S::velocityCurve), 7, 0, "8", 8},   {field(S::mute), 1, 0, "on", 1},
      {field(M::polyphony), 0, 0, "VR", -1},     {field(M::polyphony), 9, 0, "8", 8},
      {field(M::single), 0, 0, "IA1", 0},        {field(M::single), 63, 0, "iD8", 63},
      {field(M::single), 0, 1, "EA1", 0},        {field(M::single), 63, 1, "eD8", 63},
      {field(M::single), 64, 1, "64?", 64},      {field(M::channel), 15, 0, "16", 16},
      {field(M::transpose), 0, 0, "-24", -24},   {field(M::mode), 2, 0, "MIX", 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shownValue(c.field, c.raw, c.memory), c.shown) << c.field.label << " " << c.raw;
    EXPECT_EQ(shownNumber(c.field, c.raw), c.number) << c.field.label << " " << c.raw;
  }
}

TEST(PatchFields, FieldNamesAreUniqueWithinAnObject) {
  // The JSON members of the record and of each source or section.
  for (const PatchKind kind : {PatchKind::single, PatchKind::multi}) {
    std::set<std::string> common;
    std::set<std::string> perInstance;
    std::set<std::string> labels;
    for (const PatchField& each : patchFields(kind)) {
      auto& keys = each.place.instances == 1 ? common : perInstance;
      EXPECT_TRUE(keys.insert(each.key).second) << each.key;
      if (each.shown == Shown::wave || each.shown == Shown::note) {
        EXPECT_TRUE(keys.insert(std::string(each.key) + "_name").second) << each.key;
      }
      EXPECT_TRUE(labels.insert(each.label).second) << each.label;
    }
  }
}

TEST(SingleRecord, TheListingsSummaryComesFromTheTable) {
  Bytes record(12, ' ');
  record[10] = 99;
  record[11] = 0x7E;  // poly mode 2, four sources, both AM fields at 3
  const SingleSummary summary = summarizeSingle(record);
  EXPECT_EQ(summary.volume, 99);
  EXPECT_EQ(summary.polyMode, 2);
  EXPECT_EQ(summary.sources, 4);
  record[11] = 0x03;
  EXPECT_EQ(summarizeSingle(record).polyMode, 3);
  EXPECT_EQ(summarizeSingle(record).sources, 2);
  EXPECT_STREQ(polyModeName(0), "Poly1");
  EXPECT_STREQ(polyModeName(1), "Poly2");
  EXPECT_STREQ(polyModeName(2), "Solo");
  EXPECT_STREQ(polyModeName(3), "Mode?");
  EXPECT_STREQ(polyModeName(-1), "Mode?");
  EXPECT_THROW(summarizeSingle(Bytes(11, ' ')), std::invalid_argument);
}

}  // namespace
}  // namespace vorquill
