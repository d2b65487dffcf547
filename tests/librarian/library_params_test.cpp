// set and dupes: parameters changed in a library's records by show's JSON
// names, checked against the bytes written; sounds held by several patches
// found whatever their names.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "host/library_files.h"
#include "k1/sysex.h"
#include "librarian/base/tool_error.h"
#include "librarian/content/library_check.h"
#include "librarian/content/patch_settings.h"
#include "librarian/files/library_writer.h"
#include "librarian/files/parameter_edit.h"
#include "support/folder_names.h"
#include "support/k1_dumps.h"
#include "support/recording_files.h"
#include "support/temp_dir.h"
#include "support/tool_run.h"

namespace vorquill {
namespace {

using namespace vorquill::testing;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Fretless 1, the real single of IA1, data bytes 0-86.
const Bytes kFretless = byteString({
    0x46, 0x72, 0x65, 0x74, 0x6C, 0x65, 0x73, 0x73, 0x20, 0x31, 0x3B, 0x24, 0x32, 0x32, 0x3E, 0x02,  //
    0x15, 0x00, 0x10, 0x00, 0x5F, 0x32, 0x00, 0x32, 0x34, 0x32, 0x37, 0x48, 0x48, 0x48, 0x48, 0x3D,  //
    0x3C, 0x3D, 0x6F, 0x0E, 0x0E, 0x0A, 0x2A, 0x4E, 0x51, 0x51, 0x64, 0x00, 0x00, 0x00, 0x00, 0x0C,  //
    0x10, 0x0E, 0x07, 0x3C, 0x3B, 0x3C, 0x2A, 0x00, 0x00, 0x00, 0x00, 0x1A, 0x16, 0x16, 0x22, 0x4D,  //
    0x4D, 0x43, 0x5E, 0x32, 0x32, 0x32, 0x32, 0x1D, 0x1E, 0x2B, 0x14, 0x3B, 0x3D, 0x3E, 0x32, 0x1F,  //
    0x32, 0x32, 0x36, 0x32, 0x32, 0x32, 0x32,
});

// The name fills the first ten bytes: resize pads a short one with blanks and cuts a long one, so
// the record keeps its length and the bytes after the name are untouched.
Bytes renamed(Bytes record, const std::string& name) {
  Bytes padded = name;
  padded.resize(10, ' ');
  return record.replace(0, 10, padded);
}

// A library built from one-program dumps of `records`, in "lib".
class LibraryOf : public ::testing::Test {
 protected:
  // Runs the build command over the dumps and keeps the two resulting files in data and index,
  // which later stand for the library before a change. It returns nothing because ASSERT_EQ needs
  // a void function, so the results go into members.
  void make(const std::vector<Bytes>& records) {
    Bytes dumps;
    for (std::size_t i = 0; i < records.size(); ++i) dumps += oneSingleDump(records[i], static_cast<int>(i));
    dir.write("patches.syx", dumps);
    ASSERT_EQ(runLibraryTool({"build", "-o", lib(), dir.file("patches.syx")}).status, 0);
    data = dir.read("lib/k1Index.dat");
    index = dir.read("lib/k1Index.txt");
  }
  // Undoes what a command wrote by writing the two kept files again. The members data and index
  // stay as make left them, so a test can call this before each of its rounds without another
  // build.
  void putBack() const {
    dir.write("lib/k1Index.dat", data);
    dir.write("lib/k1Index.txt", index);
  }
  std::string lib() const { return dir.file("lib"); }
  // Runs the set command as from the command line, the patch number before the assignments: set 1
  // volume=80 --library and the folder. The outcome carries the exit status and both output texts
  // for the tests to compare.
  ToolOutcome set(const std::vector<std::string>& assignments, const std::string& patch = "1") const {
    std::vector<std::string> arguments = {"set", patch};
    arguments.insert(arguments.end(), assignments.begin(), assignments.end());
    arguments.insert(arguments.end(), {"--library", lib()});
    return runLibraryTool(arguments);
  }

  TempDir dir;
  Bytes data;
  Bytes index;
};

// The bytes of Fretless 1 that one end of a field's range gives, and the
// line set prints for it ("" where the record has that value already).
struct End {
  // The text after the equals sign, in the units the user gives and not the stored ones: volume
  // 100 is stored as 99, and -50 to +50 as 0 to 100.
  std::string value;
  // The whole byte to expect, including the settings that share it. Byte 11 is 0x24, and
  // am_s3_s4=REVERSED makes it 0x44, as that setting has bits 5 and 6 and the four-source bit 0x04
  // stays.
  std::map<int, int> bytes;  // offset: byte
  std::string line;
};
// One row of the range test: both ends must be written and one step beyond either must be refused,
// with takes as the range the refusal names. A row for a source's parameter tries one source, and
// the rows vary which, so that offsets of all four are used.
struct FieldCase {
  std::string param;
  // The s3.fixed_key row needs this: a source with key track on has a coarse tune and no fixed
  // key, so s3.key_track=off goes along.
  std::vector<std::string> also;  // given with it, first
  End minimum;
  End maximum;
  std::string below;
  std::string above;
  std::string takes;
};

// clang-format off
const std::vector<FieldCase> kFieldCases = {
  {"volume", {}, {"1", {{10, 0x00}}, "volume: 60 -> 1"}, {"100", {{10, 0x63}}, "volume: 60 -> 100"}, "0", "101", "1 to 100"},
  {"poly_mode", {}, {"POLY1", {{11, 0x24}}, ""}, {"SOLO", {{11, 0x26}}, "poly_mode: POLY1 -> SOLO"}, "0", "3", "POLY1, POLY2 or SOLO"},
  {"sources", {}, {"2", {{11, 0x20}}, "sources: 4 -> 2"}, {"4", {{11, 0x24}}, ""}, "1", "5", "2 or 4"},
  {"am_s1_s2", {}, {"OFF", {{11, 0x24}}, ""}, {"REVERSED", {{11, 0x34}}, "am_s1_s2: OFF -> REVERSED"}, "0", "3", "OFF, ON or REVERSED"},
  {"am_s3_s4", {}, {"OFF", {{11, 0x04}}, "am_s3_s4: ON -> OFF"}, {"REVERSED", {{11, 0x44}}, "am_s3_s4: ON -> REVERSED"}, "0", "3", "OFF, ON or REVERSED"},
  {"bend_range", {}, {"0", {{15, 0x00}}, "bend_range: 2 -> 0"}, {"12", {{15, 0x0C}}, "bend_range: 2 -> 12"}, "-1", "13", "0 to 12"},
  {"pressure_pitch_depth", {}, {"-50", {{12, 0x00}}, "pressure_pitch_depth: +0 -> -50"}, {"+50", {{12, 0x64}}, "pressure_pitch_depth: +0 -> +50"}, "-51", "+51", "-50 to +50"},
  {"ks_curve", {}, {"1", {{17, 0x00}}, ""}, {"5", {{17, 0x10}}, "ks_curve: 1 -> 5"}, "0", "6", "1 to 5"},
  {"vibrato_shape", {}, {"TRIANGLE", {{17, 0x00}}, ""}, {"RANDOM", {{17, 0x03}}, "vibrato_shape: TRIANGLE -> RANDOM"}, "0", "4", "TRIANGLE, SAW, SQUARE or RANDOM"},
  {"vibrato_speed", {}, {"0", {{16, 0x00}}, "vibrato_speed: 21 -> 0"}, {"100", {{16, 0x64}}, "vibrato_speed: 21 -> 100"}, "-1", "101", "0 to 100"},
  {"vibrato_depth", {}, {"-50", {{13, 0x00}}, "vibrato_depth: +0 -> -50"}, {"+50", {{13, 0x64}}, "vibrato_depth: +0 -> +50"}, "-51", "51", "-50 to +50"},
  {"pressure_vibrato", {}, {"-50", {{14, 0x00}}, "pressure_vibrato: +12 -> -50"}, {"50", {{14, 0x64}}, "pressure_vibrato: +12 -> +50"}, "-51", "+51", "-50 to +50"},
  {"wheel_assign", {}, {"DEPTH", {{17, 0x00}}, ""}, {"SPEED", {{17, 0x20}}, "wheel_assign: DEPTH -> SPEED"}, "0", "2", "DEPTH or SPEED"},
  {"auto_bend_depth", {}, {"-50", {{18, 0x00}}, "auto_bend_depth: -34 -> -50"}, {"+50", {{18, 0x64}}, "auto_bend_depth: -34 -> +50"}, "-51", "+51", "-50 to +50"},
  {"auto_bend_time", {}, {"0", {{19, 0x00}}, ""}, {"100", {{19, 0x64}}, "auto_bend_time: 0 -> 100"}, "-1", "101", "0 to 100"},
  {"velocity_auto_bend", {}, {"-50", {{20, 0x00}}, "velocity_auto_bend: +45 -> -50"}, {"+50", {{20, 0x64}}, "velocity_auto_bend: +45 -> +50"}, "-51", "+51", "-50 to +50"},
  {"ks_auto_bend_time", {}, {"-50", {{21, 0x00}}, "ks_auto_bend_time: +0 -> -50"}, {"+50", {{21, 0x64}}, "ks_auto_bend_time: +0 -> +50"}, "-51", "+51", "-50 to +50"},
  {"s4.muted", {}, {"off", {{22, 0x00}}, ""}, {"on", {{22, 0x08}}, "s4.muted: off -> on"}, "-1", "2", "on or off"},
  {"s1.wave", {}, {"1", {{31, 0x00}, {35, 0x0E}}, "s1.wave: 62 FRETLESS -> 1 SIN 1st"}, {"256", {{31, 0x7F}, {35, 0x0F}}, "s1.wave: 62 FRETLESS -> 256 PIANO NOISE ALT"}, "0", "257", "1 to 256 or a wave's name"},
  {"s2.key_track", {}, {"off", {{36, 0x0C}}, "s2.key_track: on -> off"}, {"on", {{36, 0x0E}}, ""}, "-1", "2", "on or off"},
  {"s1.coarse", {}, {"-24", {{27, 0x3C}}, "s1.coarse: -12 -> -24"}, {"+24", {{27, 0x6C}}, "s1.coarse: -12 -> +24"}, "-25", "+25", "-24 to +24"},
  {"s3.fixed_key", {"s3.key_track=off"}, {"0", {{29, 0x00}, {37, 0x08}}, "s3.fixed_key: - -> 0 C-2"}, {"127", {{29, 0x7F}, {37, 0x08}}, "s3.fixed_key: - -> 127 G8"}, "-1", "128", "0 to 127 or a note's name, C-2 to G8"},
  {"s2.fine", {}, {"-50", {{24, 0x00}}, "s2.fine: +2 -> -50"}, {"+50", {{24, 0x64}}, "s2.fine: +2 -> +50"}, "-51", "+51", "-50 to +50"},
  {"s3.vibrato_auto_bend", {}, {"off", {{37, 0x0A}}, ""}, {"on", {{37, 0x0E}}, "s3.vibrato_auto_bend: off -> on"}, "-1", "2", "on or off"},
  {"s4.pressure_pitch", {}, {"off", {{38, 0x22}}, "s4.pressure_pitch: on -> off"}, {"on", {{38, 0x2A}}, ""}, "-1", "2", "on or off"},
  {"s4.velocity_curve", {}, {"1", {{38, 0x0A}}, "s4.velocity_curve: 3 -> 1"}, {"8", {{38, 0x7A}}, "s4.velocity_curve: 3 -> 8"}, "0", "9", "1 to 8"},
  {"s1.level", {}, {"0", {{39, 0x00}}, "s1.level: 78 -> 0"}, {"100", {{39, 0x64}}, "s1.level: 78 -> 100"}, "-1", "101", "0 to 100"},
  {"s2.delay", {}, {"0", {{44, 0x00}}, ""}, {"100", {{44, 0x64}}, "s2.delay: 0 -> 100"}, "-1", "101", "0 to 100"},
  {"s3.attack", {}, {"0", {{49, 0x00}}, "s3.attack: 14 -> 0"}, {"100", {{49, 0x64}}, "s3.attack: 14 -> 100"}, "-1", "101", "0 to 100"},
  {"s4.decay", {}, {"0", {{54, 0x00}}, "s4.decay: 42 -> 0"}, {"100", {{54, 0x64}}, "s4.decay: 42 -> 100"}, "-1", "101", "0 to 100"},
  {"s1.sustain", {}, {"0", {{55, 0x00}}, ""}, {"100", {{55, 0x64}}, "s1.sustain: 0 -> 100"}, "-1", "101", "0 to 100"},
  {"s2.release", {}, {"0", {{60, 0x00}}, "s2.release: 22 -> 0"}, {"100", {{60, 0x64}}, "s2.release: 22 -> 100"}, "-1", "101", "0 to 100"},
  {"s3.velocity_level", {}, {"-50", {{65, 0x00}}, "s3.velocity_level: +17 -> -50"}, {"+50", {{65, 0x64}}, "s3.velocity_level: +17 -> +50"}, "-51", "+51", "-50 to +50"},
  {"s4.pressure_level", {}, {"-50", {{70, 0x00}}, "s4.pressure_level: +0 -> -50"}, {"+50", {{70, 0x64}}, "s4.pressure_level: +0 -> +50"}, "-51", "+51", "-50 to +50"},
  {"s1.ks_level", {}, {"-50", {{71, 0x00}}, "s1.ks_level: -21 -> -50"}, {"+50", {{71, 0x64}}, "s1.ks_level: -21 -> +50"}, "-51", "+51", "-50 to +50"},
  {"s2.velocity_time", {}, {"-50", {{76, 0x00}}, "s2.velocity_time: +11 -> -50"}, {"+50", {{76, 0x64}}, "s2.velocity_time: +11 -> +50"}, "-51", "+51", "-50 to +50"},
  {"s3.ks_time", {}, {"-50", {{81, 0x00}}, "s3.ks_time: +0 -> -50"}, {"+50", {{81, 0x64}}, "s3.ks_time: +0 -> +50"}, "-51", "+51", "-50 to +50"},
  {"s4.ks_pitch", {}, {"-50", {{86, 0x00}}, "s4.ks_pitch: +0 -> -50"}, {"+50", {{86, 0x64}}, "s4.ks_pitch: +0 -> +50"}, "-51", "+51", "-50 to +50"},
};
// clang-format on

// Every parameter of the single has its row above.
TEST(SetFieldCases, NameEveryParameterOfTheSingle) {
  // For a name without a dot find gives npos, and npos + 1 wraps to 0, so volume stays whole while
  // s1.wave becomes wave, the form of the keys it is compared with.
  std::vector<std::string> named;
  for (const FieldCase& each : kFieldCases) named.push_back(each.param.substr(each.param.find('.') + 1));
  for (const PatchField& field : patchFields(PatchKind::single)) {
    // The name has no row because set refuses it; renaming is a command of its own.
    if (field.shown == Shown::name) continue;
    EXPECT_NE(std::find(named.begin(), named.end(), field.key), named.end()) << field.key;
  }
}

// The same sound under two names: a change written into the wrong record shows in the comparison
// of the whole data file, and the names tell which record is which.
class SetInALibrary : public LibraryOf {
 protected:
  void SetUp() override { make({kFretless, renamed(kFretless, "Other")}); }
};

TEST_F(SetInALibrary, EachEndOfEveryRangeIsWrittenAndOnePastItRefused) {
  for (const FieldCase& each : kFieldCases) {
    for (const End* end : {&each.minimum, &each.maximum}) {
      putBack();
      std::vector<std::string> assignments = each.also;
      assignments.push_back(each.param + "=" + end->value);
      const ToolOutcome outcome = set(assignments);
      const std::string what = each.param + "=" + end->value;
      ASSERT_EQ(outcome.status, 0) << what << ": " << outcome.err;
      // Starting from the constant and comparing whole records means that a byte changed beyond
      // the listed ones fails the row. For s3.fixed_key=0 the listed ones are byte 29 at 0 and
      // byte 37, which goes from 0x0A to 0x08 as the key track bit is cleared.
      Bytes expected = kFretless;
      for (const auto& [offset, byte] : end->bytes)
        expected[static_cast<std::size_t>(offset)] = static_cast<char>(byte);
      // The second record, of the same sound, is left as it was.
      EXPECT_EQ(dir.read("lib/k1Index.dat"), expected + data.substr(87)) << what;
      EXPECT_EQ(dir.read("lib/k1Index.txt"), index) << what;
      if (end->line.empty()) {
        EXPECT_TRUE(has(outcome.out, "already has these values; nothing was changed")) << what << ": " << outcome.out;
      } else {
        // Matching the line breaks too makes this the whole line; without them an expected 78 ->
        // 10 would be found inside 78 -> 100.
        EXPECT_TRUE(has(outcome.out, "\n  " + end->line + "\n")) << what << ": " << outcome.out;
      }
    }
    // For volume=101 the message must hold: set: volume=101: volume takes 1 to 100, not '101'. The
    // status is 2, and the data file must still be the one make built.
    for (const std::string& past : {each.below, each.above}) {
      putBack();
      std::vector<std::string> assignments = each.also;
      assignments.push_back(each.param + "=" + past);
      const ToolOutcome outcome = set(assignments);
      EXPECT_EQ(outcome.status, 2) << each.param << "=" << past;
      EXPECT_TRUE(has(outcome.err, "set: " + each.param + "=" + past + ": " + each.param + " takes " + each.takes +
                                       ", not '" + past + "'"))
          << outcome.err;
      EXPECT_EQ(dir.read("lib/k1Index.dat"), data) << each.param << "=" << past;
    }
  }
}

TEST_F(SetInALibrary, AWaveByItsNameInEitherCaseAndAnAmbiguousNameRefused) {
  // The parameter's name is taken in either case too.
  const ToolOutcome byName = set({"s1.wave=voice loop", "S2.Wave=SIN 1st"}, "2");
  ASSERT_EQ(byName.status, 0) << byName.err;
  Bytes expected = renamed(kFretless, "Other");
  expected[31] = 0x6D;  // 237: 238 VOICE LOOP, bit 7 in byte 35
  expected[35] = 0x0F;
  // Wave 1 is stored as 0, and its eighth bit, bit 0 of byte 36, is clear already, so a single
  // byte changes for S2.
  expected[32] = 0x00;
  EXPECT_EQ(dir.read("lib/k1Index.dat"), kFretless + expected);
  EXPECT_EQ(byName.out, "vorquill-library: " + dir.shownFile("lib") +
                            ": changed patch 2 'Other     ':\n"
                            "  s1.wave: 62 FRETLESS -> 238 VOICE LOOP\n"
                            "  s2.wave: 61 FRETLESS -> 1 SIN 1st\n");

  putBack();
  // Four waves have this name, so it picks none of them; the refusal lists their numbers instead
  // of taking the first.
  const ToolOutcome shared = set({"s1.wave=Fretless"});
  EXPECT_EQ(shared.status, 2);
  EXPECT_TRUE(has(shared.err, "s1.wave=Fretless: waves 61, 62, 111, 112 are all named FRETLESS; give the number"))
      << shared.err;
  EXPECT_EQ(dir.read("lib/k1Index.dat"), data);
}

// In several rows the good assignment volume=80 stands before the bad one, so a command that wrote
// as it went would leave byte 10 changed and fail the comparison with data.
TEST_F(SetInALibrary, NothingIsWrittenUnlessEveryAssignmentCanBeMade) {
  struct Refusal {
    std::vector<std::string> assignments;
    // 2 where the assignment itself is wrong, such as an unknown name or a parameter given twice;
    // 1 where it is well formed but clashes with the key track setting the source would have.
    int status;
    std::string says;
  };
  const std::vector<Refusal> refusals = {
      {{"volume=80", "colour=3"}, 2, "'colour' is no parameter of a single; its parameters are volume, poly_mode,"},
      {{"volume=80", "s5.level=3"}, 2, "'s5.level': a single has s1.level to s4.level"},
      {{"level=3"}, 2, "'level' needs its number: s1.level to s4.level"},
      {{"s1.volume=3"}, 2, "'s1.volume': volume is given without a prefix, as volume"},
      {{"name=Bass"}, 2, "the name is not set here: 'vorquill-library rename N NAME' renames a patch"},
      {{"volume=80", "volume=81"}, 2, "volume is given twice: volume=80 and volume=81"},
      {{"volume"}, 2, "'volume' is no PARAM=VALUE, such as volume=80 or s1.wave=238"},
      {{"volume=80", "s1.fixed_key=60"},
       1,
       "s1.fixed_key=60: with s1.key_track=on the source has a coarse tune, not a fixed key; give s1.key_track=off "
       "too; nothing was changed"},
      {{"s2.key_track=off", "s2.coarse=+3"},
       1,
       "s2.coarse=+3: with s2.key_track=off the source has a fixed key, not a coarse tune; give s2.key_track=on "
       "too; nothing was changed"},
  };
  for (const Refusal& refusal : refusals) {
    const ToolOutcome outcome = set(refusal.assignments);
    EXPECT_EQ(outcome.status, refusal.status) << refusal.says;
    EXPECT_TRUE(has(outcome.err, refusal.says)) << outcome.err;
    EXPECT_EQ(outcome.out, "") << refusal.says;
    EXPECT_EQ(dir.read("lib/k1Index.dat"), data) << refusal.says;
  }
}

// Coarse tune and fixed key share one byte per source, and key track says which of them it is.
// Coarse is stored as its value plus 84, so -12 is 72; a fixed key is stored as it is.
TEST_F(SetInALibrary, AKeyTrackSwitchGivesTheByteItsOtherMeaningOrIsRefused) {
  // Off: the coarse byte 72 is fixed key 72 from now on.
  const ToolOutcome off = set({"s1.key_track=off"});
  ASSERT_EQ(off.status, 0) << off.err;
  // Three lines appear although the switch is a single bit of byte 35: byte 27 stays at 72 but is
  // now read as a key, so coarse has no value and fixed_key has one.
  EXPECT_TRUE(has(off.out, "  s1.key_track: on -> off\n  s1.coarse: -12 -> -\n  s1.fixed_key: - -> 72 C4\n"))
      << off.out;
  // On again, from a fixed key of 24, which is no coarse tune (60-108 stored).
  ASSERT_EQ(set({"s1.fixed_key=24"}).status, 0);
  // Taken from disk, since the refused command must leave the file as the last successful one made
  // it, not as it was built.
  const Bytes low = dir.read("lib/k1Index.dat");
  // Read as a coarse tune, 24 would be 24 - 84 = -60, below -24, so the switch is refused rather
  // than the byte being moved into range.
  const ToolOutcome on = set({"s1.key_track=on"});
  EXPECT_EQ(on.status, 1);
  EXPECT_TRUE(has(on.err,
                  "with these settings s1.coarse would hold the stored value 24, which is not -24 to +24; "
                  "give s1.coarse too"))
      << on.err;
  EXPECT_EQ(dir.read("lib/k1Index.dat"), low);
  // With a coarse tune given as well, the old byte no longer matters. Key track is on again, so
  // byte 35 is back at its first value and byte 27 alone differs from kFretless.
  const ToolOutcome both = set({"s1.key_track=on", "s1.coarse=0"});
  ASSERT_EQ(both.status, 0) << both.err;
  EXPECT_EQ(dir.read("lib/k1Index.dat").substr(0, 87), [] {
    Bytes expected = kFretless;
    expected[27] = 0x54;  // coarse 0 is stored 84
    return expected;
  }());
}

// vorquill shows a sample's or a backup's columns on its patch line: they
// follow the record, where they hold what was written for it.
TEST(SetInASample, TheLinesModeSourcesAndVolumeFollowTheRecord) {
  TempDir dir;
  ASSERT_EQ(runLibraryTool({"sample", "-o", dir.file("lib"), "--count", "3"}).status, 0);
  const Bytes index = dir.read("lib/k1Index.txt");
  // Three heading lines and the line of patch 1 come before patch 2, hence 4 * width below. That
  // line is checked before the change, since the text expected afterwards has to fit the same
  // columns.
  const std::size_t width = index.find('\n') + 1;
  ASSERT_EQ(index.substr(4 * width, width), "    2 Keys   EPiano 1   Poly1    2       61  \r\n");
  const ToolOutcome outcome =
      runLibraryTool({"set", "2", "volume=100", "poly_mode=SOLO", "sources=4", "--library", dir.file("lib")});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(dir.read("lib/k1Index.txt"),
            index.substr(0, 4 * width) + "    2 Keys   EPiano 1   Solo     4      100  \r\n" + index.substr(5 * width));
  // A line whose text is the owner's own keeps it.
  Bytes own = dir.read("lib/k1Index.txt");
  // Column 23 follows the number, section and name in patch 1's line, and the new text has the
  // same 20 characters as the columns it replaces, so the line keeps its width.
  own.replace(3 * width + 23, 20, " my own notes here  ");
  dir.write("lib/k1Index.txt", own);
  ASSERT_EQ(runLibraryTool({"set", "1", "volume=1", "--library", dir.file("lib")}).status, 0);
  EXPECT_EQ(dir.read("lib/k1Index.txt"), own);
}

TEST_F(SetInALibrary, APatchTheLibraryLacksOrThatSendsNothingIsRefused) {
  // Whether there is a patch 3 depends on the library, so its absence is status 1. A patch number
  // of 0 is outside the range for whatever library, a usage error with status 2.
  const ToolOutcome beyond = set({"volume=80"}, "3");
  EXPECT_EQ(beyond.status, 1);
  EXPECT_TRUE(has(beyond.err, "set: the library has 2 patches, no patch 3; nothing was changed")) << beyond.err;
  const ToolOutcome zero = set({"volume=80"}, "0");
  EXPECT_EQ(zero.status, 2);
  EXPECT_TRUE(has(zero.err, "set: the patch number is a whole number from 1 to 32767, not '0'")) << zero.err;
  EXPECT_EQ(dir.read("lib/k1Index.dat"), data);
}

TEST_F(SetInALibrary, ACutAtAnyFileOperationLeavesTheOldLibraryOrTheNewOneThatCheckAccepts) {
  const std::vector<tool::Setting> settings =
      tool::readSettings(PatchKind::single, {"volume=100", "s2.wave=VOICE LOOP"});
  // Volume 100 is stored as 99, 0x63. VOICE LOOP is wave 238, stored as 237: its low seven bits,
  // 0x6D, go into byte 32 and its eighth into bit 0 of byte 36, which turns from 0x0E to 0x0F.
  Bytes changed = kFretless;
  changed[10] = 0x63;
  changed[32] = 0x6D;
  changed[36] = 0x0F;
  std::size_t steps = 0;
  {
    RecordingFiles disk(dir.path());
    // The function argument answers whether to stop; false lets the change run through. This run
    // without a cut proves the result and counts the file operations for the loop below.
    EXPECT_EQ(tool::setParameters(
                  lib(), 2, settings, [] { return false; }, disk)
                  .changes,
              (std::vector<std::string>{"volume: 60 -> 100", "s2.wave: 61 FRETLESS -> 238 VOICE LOOP"}));
    ASSERT_EQ(dir.read("lib/k1Index.dat"), kFretless + renamed(changed, "Other"));
    steps = disk.steps().size();
    // With no steps the loop below would pass without having tried a cut.
    ASSERT_GT(steps, 0u);
  }
  const Bytes newData = dir.read("lib/k1Index.dat");
  for (std::size_t done = 0; done < steps; ++done) {
    for (const bool inTheMiddle : {false, true}) {
      // The rounds share one folder, so each has to start from the built files again. The new
      // RecordingFiles likewise carries no cut over from the round before.
      putBack();
      RecordingFiles disk(dir.path());
      disk.cutOffAfter(done, inTheMiddle);
      try {
        tool::setParameters(
            lib(), 2, settings, [] { return false; }, disk);
      } catch (const std::exception&) {
      }
      const std::string when =
          (inTheMiddle ? "cut off in the middle of step " : "cut off after step ") + std::to_string(done);
      // Without recovery a half-made update could still lie in the folder, and the comparisons
      // below would judge that instead of the state the next command works on.
      tool::recoverLibraryFolder(lib());  // as check does first
      const Bytes left = dir.read("lib/k1Index.dat");
      EXPECT_TRUE(left == data || left == newData) << when;
      // These settings leave this library's index alone, so the old and the new library share it
      // and there is one right content after whichever cut.
      EXPECT_EQ(dir.read("lib/k1Index.txt"), index) << when;
      const auto files = libraryFolderFiles(lib());
      EXPECT_EQ(tool::checkLibrary(*files).problemCount, 0) << when;
      EXPECT_EQ(filesIn(dir.path() / "lib"), (std::vector<std::string>{"k1Index.dat", "k1Index.txt"})) << when;
    }
  }
}

TEST_F(SetInALibrary, AStopAskedForBeforeTheWriteChangesNothing) {
  const std::vector<tool::Setting> settings = tool::readSettings(PatchKind::single, {"volume=100"});
  // The stop is asked for from the first question on, and Interrupted must come before the library
  // is changed. The folder then holds its two files and no staged ones.
  EXPECT_THROW(tool::setParameters(lib(), 1, settings, [] { return true; }), tool::Interrupted);
  EXPECT_EQ(dir.read("lib/k1Index.dat"), data);
  EXPECT_EQ(filesIn(dir.path() / "lib"), (std::vector<std::string>{"k1Index.dat", "k1Index.txt"}));
}

// INIT MULTI, Edisyn's blank multi, data bytes 0-74.
const Bytes kInitMulti = byteString({
    0x49, 0x4E, 0x49, 0x54, 0x20, 0x4D, 0x55, 0x4C, 0x54, 0x49, 0x63, 0x38, 0x00, 0x03, 0x37, 0x0D,  //
    0x17, 0x1D, 0x36, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F,  //
    0x7F, 0x7F, 0x7F, 0x10, 0x50, 0x50, 0x50, 0x50, 0x50, 0x50, 0x50, 0x00, 0x01, 0x02, 0x03, 0x04,  //
    0x05, 0x06, 0x07, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x32, 0x32, 0x32, 0x32, 0x32,  //
    0x32, 0x32, 0x32, 0x64, 0x64, 0x64, 0x64, 0x64, 0x64, 0x64, 0x64,
});

// A multi's sections are read and written from the same table: sec1. to
// sec8. before a section's parameter.
TEST(MultiSettings, SectionsByNumberInTheUnitsShowPrints) {
  struct Case {
    std::string assignment;
    int memory;
    std::map<int, int> bytes;  // offset: byte; none: refused
    std::string says;          // the change, or the refusal
  };
  // Polyphony is in the low four bits of byte 36, VR as 0 and a number as one more, so 8 turns
  // 0x50 into 0x59. Transpose is stored plus 24, so -24 is 0. Going from MIDI to MIX clears bit 6
  // of byte 42 and sets bit 6 of byte 50.
  const std::vector<Case> cases = {
      {"sec3.level=0", 0, {{69, 0x00}}, "sec3.level: 100 -> 0"},
      {"sec1.single=IA1", 0, {{11, 0x00}}, "sec1.single: iD1 -> IA1"},
      {"sec1.single=EA1", 1, {{11, 0x00}}, "sec1.single: eD1 -> EA1"},
      {"sec1.single=EA1", 0, {}, "sec1.single=EA1: sec1.single takes IA1 to iD8, not 'EA1'"},
      {"sec2.polyphony=8", 0, {{36, 0x59}}, "sec2.polyphony: VR -> 8"},
      {"sec2.polyphony=9", 0, {}, "sec2.polyphony=9: sec2.polyphony takes VR or 0 to 8, not '9'"},
      // The play mode's two bits lie in two bytes.
      {"sec8.mode=MIX", 0, {{42, 0x10}, {50, 0x47}}, "sec8.mode: MIDI -> MIX"},
      {"sec1.channel=16", 0, {{43, 0x0F}}, "sec1.channel: 1 -> 16"},
      {"sec4.transpose=-24", 0, {{54, 0x00}}, "sec4.transpose: +0 -> -24"},
      {"sec4.transpose=+25", 0, {}, "sec4.transpose=+25: sec4.transpose takes -24 to +24, not '+25'"},
      {"sec5.zone_high=C3", 0, {{31, 0x3C}}, "sec5.zone_high: 127 G8 -> 60 C3"},
      {"sec9.level=3", 0, {}, "'sec9.level': a multi has sec1.level to sec8.level"},
      {"s1.level=3",
       0,
       {},
       "'s1.level' is no parameter of a multi; its parameters are volume; and sec1. to sec8. "
       "before single, zone_low, zone_high, channel,"},
  };
  for (const Case& each : cases) {
    Bytes record = kInitMulti;
    try {
      // Reading and applying stand in one try, so a row passes whichever of the two refuses the
      // assignment.
      tool::applySettings(PatchKind::multi, record,
                          tool::readSettings(PatchKind::multi, {each.assignment}, each.memory));
    } catch (const tool::SettingRefused& refused) {
      EXPECT_TRUE(each.bytes.empty()) << each.assignment << ": " << refused.what();
      EXPECT_TRUE(has(refused.what(), each.says)) << refused.what();
      // A refused row has no bytes to compare. One that should be refused and is not goes on
      // below, where its refusal text does not match a list of changes.
      continue;
    }
    Bytes expected = kInitMulti;
    for (const auto& [offset, byte] : each.bytes) expected[static_cast<std::size_t>(offset)] = static_cast<char>(byte);
    EXPECT_EQ(record, expected) << each.assignment;
    EXPECT_EQ(tool::settingChanges(PatchKind::multi, kInitMulti, record, each.memory),
              std::vector<std::string>{each.says});
  }
}

// There is no SetUp here, as the tests need different records; each fills the folder itself,
// through make or a build of its own, before it runs dupes.
class DupesInALibrary : public LibraryOf {
 protected:
  ToolOutcome dupes(const std::vector<std::string>& options = {}) const {
    std::vector<std::string> arguments = {"dupes", "--library", lib()};
    arguments.insert(arguments.end(), options.begin(), options.end());
    return runLibraryTool(arguments);
  }
  std::string summary(const std::string& text) const {
    return "vorquill-library: " + dir.shownFile("lib") + ": " + text + "; nothing was removed\n";
  }
};

// The bytes go in first and the name last, so a change to bytes 0 to 9 would be overwritten by the
// name.
Bytes with(Bytes record, const std::string& name, std::map<int, int> bytes) {
  for (const auto& [offset, byte] : bytes) record[static_cast<std::size_t>(offset)] = static_cast<char>(byte);
  return renamed(record, name);
}

TEST_F(DupesInALibrary, PlantedCopiesAreFoundWhateverTheirNamesAndUnusedBits) {
  // Patches 1, 2 and 3 differ in name and unused bits alone, and 4 has another level. Patches 5 to
  // 7 have S1's key track bit cleared, 0x0E to 0x0C in byte 35, and 6 has the next key up, 0x49
  // for 73.
  make({
      kFretless,
      renamed(kFretless, "Copy Name"),
      with(kFretless, "Stray Bits", {{22, 0x70}}),  // bits 4-6 of the mutes' byte: no parameter's
      with(kFretless, "Level Diff", {{40, 0x50}}),  // S2 level 80
      // S1's key track off: byte 27, coarse -12 above, is fixed key 72 here,
      // and a fixed key is as much heard as a coarse tune.
      with(kFretless, "Fixed 72", {{35, 0x0C}}),
      with(kFretless, "Fixed 73", {{35, 0x0C}, {27, 0x49}}),
      with(kFretless, "Fixed Dup", {{35, 0x0C}}),
  });
  const std::string same =
      "Same sound: 1 'Fretless 1', 2 'Copy Name', 3 'Stray Bits'\n"
      "Same sound: 5 'Fixed 72', 7 'Fixed Dup'\n";
  const ToolOutcome exact = dupes();
  EXPECT_EQ(exact.status, 0) << exact.err;
  EXPECT_EQ(exact.out, same + summary("7 patches, 5 of them in 2 sounds held more than once"));

  // A sound held more than once takes part as its first patch: 4 is paired with 1 but not with 2
  // or 3, and 6 with 5 but not with 7.
  const ToolOutcome one = dupes({"--near", "1"});
  EXPECT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(one.out, same +
                         "Near: 1 'Fretless 1' and 4 'Level Diff'; 4 differs only in: s2.level\n"
                         "Near: 5 'Fixed 72' and 6 'Fixed 73'; 6 differs only in: s1.fixed_key\n" +
                         summary("7 patches, 5 of them in 2 sounds held more than once, 2 near pairs"));

  // Switching key track counts as three parameters, since coarse and fixed key change with it, so
  // 1 and 5 are near at 3 and not at 1. Patch 4 differs from 5 in the level as well, four in all,
  // and that pair stays out.
  const ToolOutcome three = dupes({"--near", "3"});
  EXPECT_EQ(three.out, same +
                           "Near: 1 'Fretless 1' and 4 'Level Diff'; 4 differs only in: s2.level\n"
                           "Near: 1 'Fretless 1' and 5 'Fixed 72'; 5 differs only in: s1.key_track, s1.coarse, "
                           "s1.fixed_key\n"
                           "Near: 1 'Fretless 1' and 6 'Fixed 73'; 6 differs only in: s1.key_track, s1.coarse, "
                           "s1.fixed_key\n"
                           "Near: 5 'Fixed 72' and 6 'Fixed 73'; 6 differs only in: s1.fixed_key\n" +
                           summary("7 patches, 5 of them in 2 sounds held more than once, 4 near pairs"));
  // Nothing is removed.
  EXPECT_EQ(dir.read("lib/k1Index.dat"), data);
  EXPECT_EQ(dir.read("lib/k1Index.txt"), index);
}

TEST_F(DupesInALibrary, TheRealDumpsHoldOneSoundTwice) {
  VORQUILL_NEEDS_K1_TESTDATA(k1TestFile("knobkraft-block-card-kk00-singles.syx").has_value());
  std::vector<std::string> arguments = {"build", "-o", lib()};
  // Patches are numbered in the order the files are given, so the numbers 9, 11, 44 and 67
  // expected below depend on this order.
  for (const char* file : {"edisyn-single-IA1-initpatch.syx", "edisyn-single-iD8-rimsnare.syx",
                           "knobkraft-block-card-kk00-singles.syx", "knobkraft-block-card-kk20-singles.syx",
                           "knobkraft-single-IA1-fretless1.syx", "knobkraft-single-IA2-fretless2.syx"}) {
    arguments.push_back((k1TestDataFolder() / file).string());
  }
  ASSERT_EQ(runLibraryTool(arguments).status, 0);
  // Fretless 1 is the card's Fretless renamed; Fretless 2 is another sound.
  const ToolOutcome exact = dupes();
  EXPECT_EQ(exact.status, 0) << exact.err;
  EXPECT_EQ(exact.out, "Same sound: 9 'Fretless', 67 'Fretless 1'\n" +
                           summary("68 patches, 2 of them in 1 sound held more than once"));
  const ToolOutcome near = dupes({"--near", "2"});
  EXPECT_EQ(near.out,
            "Same sound: 9 'Fretless', 67 'Fretless 1'\n"
            "Near: 11 'StringOrch' and 44 'String5ths'; 44 differs only in: s3.coarse, s4.coarse\n" +
                summary("68 patches, 2 of them in 1 sound held more than once, 1 near pair"));
}

TEST_F(DupesInALibrary, UsageErrorsAndALibraryOfNoTwoAlike) {
  // Volume, byte 10, is the one difference besides the name, and it is enough to make another
  // sound. Without --near the summary does not speak of near pairs.
  make({kFretless, with(kFretless, "Other", {{10, 0x00}})});
  EXPECT_EQ(dupes().out, summary("2 patches, no two of the same sound"));
  for (const std::string near : {"0", "11", "x"}) {
    const ToolOutcome refused = dupes({"--near", near});
    EXPECT_EQ(refused.status, 2) << near;
    EXPECT_TRUE(has(refused.err, "dupes: --near takes a number of parameters from 1 to 10, not '" + near + "'"))
        << refused.err;
  }
}

}  // namespace
}  // namespace vorquill
