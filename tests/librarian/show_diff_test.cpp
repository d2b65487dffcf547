// show, diff and compare --detail in process: the library, files, real
// dumps and the simulated K1, on a clock that moves only while they wait.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "k1/patch_fields.h"
#include "k1/sysex.h"
#include "librarian/base/terminal_text.h"
#include "librarian/commands/run_tool.h"
#include "librarian/import_fixtures.h"
#include "librarian/sheet/sheet.h"
#include "sim/k1_model.h"
#include "support/json_value.h"
#include "support/k1_dumps.h"
#include "support/library_fixture.h"
#include "support/manual_clock.h"
#include "support/temp_dir.h"
#include "support/tool_run.h"

namespace vorquill {
namespace {

using namespace vorquill::testing;
namespace fs = std::filesystem;

using Outcome = ToolOutcome;

// Status, output and errors are returned apart, and the tests rely on the difference: 0 is
// success, 1 is something not shown or a difference found, and 2 is a usage error or a diff that
// could not be made.
Outcome run(const std::vector<std::string>& arguments) { return runLibraryToolOnClock(arguments); }

// An empty part is found in any text, so a table case with an empty message says nothing about the
// error output.
bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  // The newline at the end of the text gives no extra empty line, while blank lines inside it are
  // kept; titlesOf depends on them.
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The title lines of the sheets in a text output: the first line, and each
// line after a blank one.
std::vector<std::string> titlesOf(const std::string& text) {
  const std::vector<std::string> lines = linesOf(text);
  std::vector<std::string> titles;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The test for the first line comes first, so there is no look at a line before it. An empty
    // output has no titles.
    if (i == 0 || lines[i - 1].empty()) titles.push_back(lines[i]);
  }
  return titles;
}

std::size_t columns(const std::string& line) {
  // Counts the bytes that do not continue a UTF-8 character, so a glyph of three bytes takes one
  // column.
  return static_cast<std::size_t>(
      std::count_if(line.begin(), line.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string realFile(const std::string& name) { return (k1TestDataFolder() / name).string(); }

const sheet::NameText kGlyphs = [](const Bytes& name) { return tool::glyphsAsUtf8(name); };

// Gives a test its own temporary folder with a freshly made sample library in it, and helpers to
// build other libraries and files next to it. Tests may overwrite what they find there without
// affecting one another. If the sample cannot be made, the assertion in SetUp keeps the test body
// from running.
class ShowAndDiff : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(run({"sample", "-o", lib()}).status, 0); }
  std::string lib() const { return dir.file("lib"); }
  // As the tool is given it and names it: with the system's separator.
  std::string path(const std::string& name) const { return dir.shownFile(name); }
  // A library of `records` in folder `name`, a patch line each with its name.
  std::string libraryOf(const std::string& name, const std::vector<Bytes>& records) {
    // The folder must exist before the files are written into it. Names are cut from the first ten
    // bytes of the records, and lines are written in the order of the records, so patch N is
    // record N.
    fs::create_directories(dir.path() / name);
    Bytes data;
    std::vector<std::string> names;
    for (const Bytes& record : records) {
      data += record;
      names.push_back(record.substr(0, 10));
    }
    dir.write(name + "/k1Index.dat", data);
    dir.write(name + "/k1Index.txt", fixtureIndexFile(fixturePatches(names)));
    return path(name);
  }

  TempDir dir;
};

TEST_F(ShowAndDiff, ShowsARangeOfTheLibraryAsSheetsOfAtMost79Columns) {
  const Outcome shown = run({"show", "3-5", "1", "--library", lib()});
  ASSERT_EQ(shown.status, 0) << shown.err;
  EXPECT_EQ(shown.err, "");
  // The order is that of the arguments, not of the numbers: the range 3-5 first, then 1.
  EXPECT_EQ(titlesOf(shown.out), (std::vector<std::string>{"Patch 3: Single  Mellow 1", "Patch 4: Single  Honky 1",
                                                           "Patch 5: Single  Uprght 1", "Patch 1: Single  Grand 1"}));
  for (const std::string& line : linesOf(shown.out)) EXPECT_LE(columns(line), 79u) << line;
  // Records are 87 bytes long, so patch 3 starts at 174. The view is given patch number 3 and
  // record 0, which makes the title begin with "Patch 3:".
  const Bytes record = dir.read("lib/k1Index.dat").substr(2 * 87, 87);
  const std::vector<std::string> sheet = sheet::textSheet({PatchKind::single, record, 0, "", 3, 0}, kGlyphs);
  const std::vector<std::string> lines = linesOf(shown.out);
  // Guarantees a line after the first sheet, which the checks below copy up to and then index.
  ASSERT_GT(lines.size(), sheet.size());
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + static_cast<long>(sheet.size())), sheet)
      << "patch 3's own record, whole";
  EXPECT_EQ(lines[sheet.size()], "") << "a blank line between two sheets";
}

TEST_F(ShowAndDiff, JsonIsOneArrayForAllSpecsAndReadsBack) {
  VORQUILL_NEEDS_K1_TESTDATA(k1TestFile("knobkraft-block-card-kk00-singles.syx"));
  const Outcome shown = run({"show", "2", realFile("knobkraft-block-card-kk00-singles.syx"),
                             realFile("edisyn-multi-D8-initmulti.syx"), "--library", lib(), "--format", "json"});
  ASSERT_EQ(shown.status, 0) << shown.err;
  JsonValue array;
  ASSERT_NO_THROW(array = parseJson(shown.out)) << shown.out.substr(0, 300);
  ASSERT_EQ(array.type, JsonValue::Type::array);
  // One patch of the library, 32 singles of the block and one multi: indexes 0, 1 to 32, and 33.
  // Library, block and single-dump records share one array, in the order of the arguments.
  ASSERT_EQ(array.items.size(), 34u);
  EXPECT_EQ(array[0]["name"].text, "Bright 1");
  EXPECT_EQ(array[0]["patch"].number, 2);
  EXPECT_FALSE(array[0].has("location")) << "the sample's lines name no location";
  EXPECT_EQ(array[1]["name"].text, "Peace");
  EXPECT_EQ(array[1]["record"].number, 1);
  EXPECT_EQ(array[1]["location"].text, "EA1");
  EXPECT_EQ(array[32]["name"].text, "Gated K&Sn");
  EXPECT_EQ(array[32]["location"].text, "ED8");
  EXPECT_EQ(array[32]["source"].items.size(), 4u);
  const JsonValue& multi = array[33];
  EXPECT_EQ(multi["kind"].text, "multi");
  EXPECT_EQ(multi["name"].text, "INIT MULTI");
  EXPECT_EQ(multi["location"].text, "MD8");
  EXPECT_EQ(multi["sections"].items.size(), 8u);
  for (const JsonValue& object : array.items) EXPECT_TRUE(object["out_of_range"].items.empty());

  // Patch 70 is not in the sample, and the output is still valid JSON, so a program reading it
  // needs no special case.
  EXPECT_EQ(run({"show", "70", "--library", lib(), "--format", "json"}).out, "[]\n") << "an array even when empty";
}

TEST_F(ShowAndDiff, ShowsEveryRecordOfARealBlockOrTheNthOfAFile) {
  VORQUILL_NEEDS_K1_TESTDATA(k1TestFile("knobkraft-block-card-kk20-singles.syx"));
  const std::string block = realFile("knobkraft-block-card-kk20-singles.syx");
  const Outcome all = run({"show", block});
  ASSERT_EQ(all.status, 0) << all.err;
  const std::vector<std::string> titles = titlesOf(all.out);
  ASSERT_EQ(titles.size(), 32u);
  EXPECT_EQ(titles.front(), "Record 1: Single eA1  Airy");
  // Index 29 is record 30. Within a bank of 32 that is row 3, column 5, counted from 0, so D6; the
  // lower-case e marks the second bank of the card.
  EXPECT_EQ(titles[29], "Record 30: Single eD6  Echop|ex");
  EXPECT_EQ(titles.back(), "Record 32: Single eD8  Slapback");

  const Outcome one = run({"show", block + ":30"});
  ASSERT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(titlesOf(one.out), std::vector<std::string>{"Record 30: Single eD6  Echop|ex"});
  // Picking one record from the file must not change its number or location: its output is found
  // word for word in the output for the whole file.
  EXPECT_TRUE(has(all.out, one.out)) << "the same sheet";

  // The same block in a MIDI file, split over two SysEx events among notes.
  const Bytes dump = *k1TestFile("knobkraft-block-card-kk20-singles.syx");
  // Other events surround the dump and it is not in one piece, so the reader has to skip the notes
  // and join the parts before it can recognise the block.
  dir.write("block.mid", midiFile(1, {midiTrack(musicEvents()), midiTrack(splitSysexEvents(dump, 1000, 96))}));
  const Outcome midi = run({"show", path("block.mid")});
  ASSERT_EQ(midi.status, 0) << midi.err;
  // The titles name records and not files, which is why the two outputs can be equal to the byte.
  EXPECT_EQ(midi.out, all.out);

  const Outcome multis = run({"show", realFile("knobkraft-block-card-multis.syx") + ":32"});
  ASSERT_EQ(multis.status, 0) << multis.err;
  EXPECT_EQ(linesOf(multis.out).front(), "Record 32: Multi EMD8  SLAP DRUMS");
}

TEST_F(ShowAndDiff, AnyRecordOfAFileCanBeNamedBeyondALibrarysPatches) {
  Bytes many;
  // More records than the 32767 a library can number, which shows that the limit for patches does
  // not apply to records of a file. The location wraps at 128: 32768 is 256 times 128 and gives 0,
  // IA1, while 33000 leaves 104. That is 40 into the card, so the ninth single of its second bank,
  // eB1.
  for (int i = 1; i <= 33000; ++i) many += oneSingleDump(k1Record("R" + std::to_string(i)), i % 128);
  dir.write("many.syx", many);
  const Outcome beyond = run({"show", path("many.syx") + ":32768", path("many.syx") + ":33000"});
  ASSERT_EQ(beyond.status, 0) << beyond.err;
  EXPECT_EQ(titlesOf(beyond.out),
            (std::vector<std::string>{"Record 32768: Single IA1  R32768", "Record 33000: Single eB1  R33000"}));
  // One past the last record. The argument is well formed, so this is status 1 and not a usage
  // error, and the message gives the real number of records.
  const Outcome past = run({"show", path("many.syx") + ":33001"});
  EXPECT_EQ(past.status, 1);
  EXPECT_TRUE(has(past.err, "holds 33000 records, so no record 33001")) << past.err;
}

TEST_F(ShowAndDiff, ABackupsSetHoldsItsSinglesThenItsMultis) {
  ASSERT_EQ(run({"backup", "--midi", "sim", "--channel", "1", "-o", path("bk")}).status, 0);
  // Records are counted through the whole file: the 64 internal singles are 1 to 64, and the first
  // multi is 65. The last argument is a patch of the backup's library, so both ways of naming a
  // record meet in one run.
  const Outcome shown = run({"show", path("bk/k1-backup.syx") + ":64", path("bk/k1-backup.syx") + ":65", "1",
                             "--library", path("bk"), "--format", "json"});
  ASSERT_EQ(shown.status, 0) << shown.err;
  const JsonValue array = parseJson(shown.out);
  ASSERT_EQ(array.items.size(), 3u);
  EXPECT_EQ(array[0]["location"].text, "iD8");
  EXPECT_EQ(array[1]["kind"].text, "multi");
  EXPECT_EQ(array[1]["location"].text, "MA1");
  EXPECT_EQ(array[1]["record"].number, 65);
  // The index lines of a backup have a Loc column, unlike those of the sample, and show takes the
  // location from there.
  EXPECT_EQ(array[2]["location"].text, "IA1") << "the backup's line names the patch's location";
  EXPECT_EQ(array[2]["patch"].number, 1);
}

TEST_F(ShowAndDiff, ReadsSinglesAndMultisFromTheK1) {
  const K1Model k1;  // as the simulated K1 starts
  // Without --channel the tool searches for the K1 first and reports the channel on the error
  // stream, which leaves the JSON on the output intact.
  const Outcome shown = run({"show", "k1:iB3", "k1:EMA2", "k1:MD8", "--midi", "sim", "--format", "json"});
  ASSERT_EQ(shown.status, 0) << shown.err;
  EXPECT_TRUE(has(shown.err, "K1 found on MIDI channel 1")) << shown.err;
  const std::vector<std::string> objects = linesOf(shown.out);
  // The two brackets and one line for each of the three objects. The last object has no comma
  // after it.
  ASSERT_EQ(objects.size(), 5u) << shown.out;
  // A number follows from the location: iB3 is 32 for the second bank, 8 for row B and 2 for
  // column 3, so 42. Multis count 32 internal ones before the card, so EMA2 is 33 and MD8 is 31.
  EXPECT_EQ(objects[1], "  " + sheet::jsonObject({PatchKind::single, k1.singleRecord(42), 0, "iB3"}, kGlyphs) + ",");
  EXPECT_EQ(objects[2], "  " + sheet::jsonObject({PatchKind::multi, k1.multiRecord(33), 1, "EMA2"}, kGlyphs) + ",");
  EXPECT_EQ(objects[3], "  " + sheet::jsonObject({PatchKind::multi, k1.multiRecord(31), 0, "MD8"}, kGlyphs));

  const Outcome text = run({"show", "k1:IA1", "--midi", "sim", "--channel", "1"});
  ASSERT_EQ(text.status, 0) << text.err;
  Bytes name = k1.singleRecord(0).substr(0, 10);
  // Removes the padding as the title does. For a name of blanks alone the search gives npos, npos
  // + 1 is 0, and the name becomes empty.
  name.erase(name.find_last_not_of(' ') + 1);
  EXPECT_EQ(text.out.substr(0, text.out.find('\n')), "Single IA1  " + name);
  EXPECT_EQ(text.err, "") << "--channel: no search";
}

TEST_F(ShowAndDiff, WhatCannotBeShownIsAnErrorLineAndTheRestIsShown) {
  fs::create_directories(dir.path() / "odd");
  dir.write("odd/k1Index.dat", fixtureRecord("Good") + fixtureRecord("Other") + fixtureRecord("Cut").substr(0, 50));
  dir.write("odd/k1Index.txt", fixtureIndexFile(fixturePatches({"Good", "Gone", "Cut"})));
  // The second dump is cut, and the first is 97 bytes long, which is the offset the error gives.
  dir.write("cut.syx", oneSingleDump(k1Record("Whole"), 0) + oneSingleDump(k1Record("Cut"), 1).substr(0, 50));
  const Outcome shown =
      run({"show", "1-4", path("missing.syx"), path("cut.syx"), path("cut.syx") + ":2", "--library", path("odd")});
  // Status 1 although two sheets were printed; a script must not take output alone as success.
  EXPECT_EQ(shown.status, 1);
  EXPECT_EQ(titlesOf(shown.out), (std::vector<std::string>{"Patch 1: Single  Good", "Record 1: Single IA1  Whole"}))
      << shown.err;
  const std::string odd = "vorquill-library: " + path("odd") + ": ";
  EXPECT_TRUE(has(shown.err, odd + "patch 2 'Gone      ' is in no record of k1Index.dat")) << shown.err;
  EXPECT_TRUE(has(shown.err, odd + "patch 3 'Cut       ' is record 3 of k1Index.dat, which has only 50 of its 87"))
      << shown.err;
  EXPECT_TRUE(has(shown.err, odd + "there is no patch 4: the library has 3 patches")) << shown.err;
  EXPECT_TRUE(has(shown.err, path("missing.syx") + ": problem: cannot open it")) << shown.err;
  EXPECT_TRUE(has(shown.err, path("cut.syx") + ": problem: one-program single dump at offset 97 is cut off"))
      << shown.err;
  EXPECT_TRUE(has(shown.err, path("cut.syx") + ": problem: holds 1 record, so no record 2")) << shown.err;

  // A library that cannot be opened spoils only the arguments that need it. The file's record is
  // still shown, and the error carries the argument, here 1.
  const Outcome noLibrary = run({"show", "1", path("cut.syx") + ":1", "--library", path("nowhere")});
  EXPECT_EQ(noLibrary.status, 1);
  EXPECT_EQ(titlesOf(noLibrary.out), std::vector<std::string>{"Record 1: Single IA1  Whole"});
  EXPECT_TRUE(has(noLibrary.err, "vorquill-library: 1: ")) << noLibrary.err;

  // After one request without an answer the K1 counts as not responding, and the next location is
  // reported as not asked for, which saves a second wait. The file does not depend on the K1 and
  // is still shown.
  const Outcome silent =
      run({"show", "k1:IA1", "k1:MA1", path("cut.syx") + ":1", "--midi", "sim:silent", "--channel", "1"});
  EXPECT_EQ(silent.status, 1);
  EXPECT_EQ(titlesOf(silent.out), std::vector<std::string>{"Record 1: Single IA1  Whole"});
  EXPECT_TRUE(has(silent.err, "vorquill-library: k1:IA1: could not read the single IA1: K1 not responding; check"))
      << silent.err;
  EXPECT_TRUE(has(silent.err, "vorquill-library: k1:MA1: the multi MA1 was not asked for: K1 not responding"))
      << silent.err;

  // A missing card is an answer, so the session goes on after it, unlike after silence, and the
  // internal multi is read.
  const Outcome noCard = run({"show", "k1:EA1", "k1:MA1", "--midi", "sim:nocard", "--channel", "1"});
  EXPECT_EQ(noCard.status, 1);
  EXPECT_TRUE(has(noCard.err, "k1:EA1: could not read the single EA1: No card in K1")) << noCard.err;
  EXPECT_EQ(titlesOf(noCard.out).size(), 1u) << "the internal memory still answers";
}

TEST_F(ShowAndDiff, UsageErrorsComeBeforeAnythingIsRead) {
  const struct {
    std::vector<std::string> arguments;
    const char* says;
  } cases[] = {
      {{"show"}, "show: name what to show"},
      {{"show", "1", "--format", "csv"}, "show: --format takes 'text' or 'json', not 'csv'"},
      {{"show", "0"}, "show: patches are N or FIRST-LAST, whole numbers from 1 to 32767, not '0'"},
      {{"show", "5-3"}, "show: the range 5-3 runs backwards"},
      {{"show", "1-"}, "not '1-'"},
      {{"show", "k1:IA9", "--midi", "sim"}, "show: 'k1:IA9' names no K1 location: singles are IA1 to eD8, multis MA1"},
      {{"show", "k1:MA1", "--channel", "17"}, "the MIDI channel goes from 1 to 16, not '17'"},
      {{"show", "x.syx:0"}, "show: records of a file count from 1, not 'x.syx:0'"},
      {{"diff", "1"}, "diff: name two records to compare, SPEC SPEC"},
      {{"diff", "1-2", "3"}, "diff: '1-2' names several patches; name one"},
      {{"diff", "1", "k1:XX1"}, "'k1:XX1' names no K1 location"},
  };
  for (const auto& c : cases) {
    const Outcome result = run(c.arguments);
    // These are errors in the command line itself, so the status is 2, where a missing file or
    // patch in show gives 1. The empty output shows that nothing was printed before the arguments
    // had been checked.
    EXPECT_EQ(result.status, 2) << c.says;
    EXPECT_TRUE(has(result.err, c.says)) << c.says << ": " << result.err;
    EXPECT_EQ(result.out, "") << c.says;
  }
}

TEST_F(ShowAndDiff, DiffExitsAsDiffDoesAndAReNamedSoundIsTheSameSound) {
  const Bytes record = dir.read("lib/k1Index.dat").substr(0, 87);  // Grand 1
  Bytes renamed = record;
  // Ten characters with the padding, so the replacement keeps the record at 87 bytes and changes
  // nothing after the name.
  renamed.replace(0, 10, "Grand X   ");
  Bytes louder = record;
  setRawValue(field(SingleParam::volume), louder, 0, 99);
  setRawValue(field(SingleParam::attack), louder, 1, 30);
  Bytes stray = record;
  // Changes no value a sheet shows, yet diff must report it: the records are not the same data.
  stray[22] = static_cast<char>(stray[22] | 0x40);  // a bit of byte 22 that no parameter uses
  dir.write("same.syx", oneSingleDump(record, 5));
  dir.write("renamed.syx", oneSingleDump(renamed, 0));
  dir.write("louder.syx", oneSingleDump(louder, 0));
  dir.write("stray.syx", oneSingleDump(stray, 0));
  dir.write("two.syx", oneSingleDump(record, 0) + oneSingleDump(louder, 1));
  dir.write("multi.syx", sysex::oneMultiDump(K1Model().multiRecord(0), 0, 64, 1));
  // Taken from the sample's record and not written out, so the expected lines follow the
  // generator. The volume gets 1 added because it is stored from 0 and shown from 1.
  const std::string attack = std::to_string(rawValue(field(SingleParam::attack), record, 1));
  const std::string volume = std::to_string(rawValue(field(SingleParam::volume), record, 0) + 1);
  // Status 0 means the same sound, and a new name alone is still 0 although its line is printed.
  // Status 1 means that the sound data differs, stray bits included. Status 2 means that no
  // comparison was made: a single against a multi, a file with several records and no number, or a
  // side that cannot be read. Swapping the sides swaps the values in the lines.
  const struct {
    const char* a;
    const char* b;
    int status;
    std::string out;
    const char* err;  // a part of it
  } cases[] = {
      {"1", "same.syx", 0, "", ""},
      {"same.syx", "renamed.syx", 0, "name: 'Grand 1   ' -> 'Grand X   '\n", ""},
      {"1", "louder.syx", 1, "volume: " + volume + " -> 100\nS2 envelope attack: " + attack + " -> 30\n", ""},
      {"two.syx:2", "1", 1, "volume: 100 -> " + volume + "\nS2 envelope attack: 30 -> " + attack + "\n", ""},
      {"1", "stray.syx", 1, "byte 22 unused bits: 0x00 -> 0x40\n", ""},
      {"1", "multi.syx", 2, "", "patch 1 'Grand 1   ' is a single and record 1 of multi.syx a multi"},
      {"1", "two.syx", 2, "", "diff: 'two.syx' holds 2 records; name one as two.syx:N"},
      {"1", "none.syx", 2, "", "none.syx: problem: cannot open it"},
      {"1", "99", 2, "", "there is no patch 99"},
      {"k1:IA1", "same.syx", 2, "", "k1:IA1: could not read the single IA1: K1 not responding"},
  };
  for (const auto& c : cases) {
    // The cases use bare file names, and the messages repeat them as given, so the tool has to run
    // inside the folder. The current directory belongs to the whole process and is put back before
    // the checks.
    const fs::path here = fs::current_path();
    fs::current_path(dir.path());
    const Outcome result = run({"diff", c.a, c.b, "--library", "lib", "--midi", "sim:silent", "--channel", "1"});
    fs::current_path(here);
    EXPECT_EQ(result.status, c.status) << c.a << " " << c.b << ": " << result.err;
    EXPECT_EQ(result.out, c.out) << c.a << " " << c.b;
    EXPECT_TRUE(has(result.err, c.err)) << c.a << " " << c.b << ": " << result.err;
  }
}

TEST_F(ShowAndDiff, DiffReadsBothSidesFromTheK1InOneSession) {
  const K1Model k1;
  // IA2 is the second single, number 1 in the model and in the dump.
  dir.write("ia2.syx", oneSingleDump(k1.singleRecord(1), 1));
  const Outcome same = run({"diff", "k1:IA2", path("ia2.syx"), "--midi", "sim"});
  EXPECT_EQ(same.status, 0) << same.err;
  EXPECT_EQ(same.out, "");
  const Outcome multis = run({"diff", "k1:MA1", "k1:MA2", "--midi", "sim"});
  EXPECT_EQ(multis.status, 1) << multis.err;
  EXPECT_TRUE(has(multis.out, "name: '" + k1.multiRecord(0).substr(0, 10) + "' -> '" + k1.multiRecord(1).substr(0, 10)))
      << multis.out;
  // The first and the last place of the text are the same, so it is not there twice: both
  // locations were read after a single search.
  EXPECT_EQ(multis.err.find("K1 found"), multis.err.rfind("K1 found")) << "one search: " << multis.err;
}

TEST_F(ShowAndDiff, CompareDetailSaysWhatChangedSinceTheBackup) {
  ASSERT_EQ(run({"backup", "--midi", "sim", "--channel", "1", "-o", path("bk")}).status, 0);
  // The backup as it was before IA2's attack was changed on the K1, and
  // before the K1's patch at IB1 was renamed.
  Bytes data = dir.read("bk/k1Index.dat");
  // The second record, which belongs to IA2, starts at offset 87.
  Bytes ia2 = data.substr(87, 87);
  const int attack = rawValue(field(SingleParam::attack), ia2, 1);
  // Picks a value that differs from the K1's, whichever it has: 30, or 31 when the K1 is already
  // at 30.
  setRawValue(field(SingleParam::attack), ia2, 1, attack == 30 ? 31 : 30);
  data.replace(87, 87, ia2);
  // IB1 is the ninth location, so its record starts at 8 * 87. The name is ten bytes, which keeps
  // the later records in place.
  data.replace(8 * 87, 10, "Old name  ");
  dir.write("bk/k1Index.dat", data);
  Bytes index = dir.read("bk/k1Index.txt");
  const std::size_t ib1 = index.find("\r\n    9 ") + 2;
  index.replace(ib1 + 13, 10, "Old name  ");
  // Data and index are changed alike. A line is tied to its record by the name, so renaming only
  // one of them would leave patch 9 without a record.
  dir.write("bk/k1Index.txt", index);

  const Outcome plain = run({"compare", "--library", path("bk"), "--midi", "sim", "--channel", "1"});
  // Differences do not change the status of compare, in contrast to diff, where they give 1.
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_FALSE(has(plain.out, "->")) << "details only with --detail";
  const Outcome detail = run({"compare", "--detail", "--library", path("bk"), "--midi", "sim", "--channel", "1"});
  ASSERT_EQ(detail.status, 0) << detail.err;
  const K1Model k1;
  const std::string ia2Name = tool::glyphsAsUtf8(k1.singleRecord(1).substr(0, 10));
  const std::string ib1Name = tool::glyphsAsUtf8(k1.singleRecord(8).substr(0, 10));
  // A location whose sound is in the library shows the patch number, and one that is not shows "-"
  // with the details indented below it. The details go from the library's patch to the K1, so the
  // attack set above stands on the left and the K1's own on the right.
  EXPECT_TRUE(has(detail.out, "IA1  " + tool::glyphsAsUtf8(k1.singleRecord(0).substr(0, 10)) + "  1\nIA2  " + ia2Name +
                                  "  -\n     patch 2 '" + ia2Name +
                                  "' (its line names IA2) -> the K1:\n     S2 envelope attack: " +
                                  std::to_string(attack == 30 ? 31 : 30) + " -> " + std::to_string(attack) + "\nIA3  "))
      << detail.out;
  EXPECT_TRUE(has(detail.out, "IB1  " + ib1Name +
                                  "  -\n     patch 9 'Old name  ' (its line names IB1) -> the K1:\n"
                                  "     name: 'Old name  ' -> '" +
                                  ib1Name + "'\nIB2  "))
      << detail.out;
  // The counts add up: 62 of 64 are found as they are, and the two altered ones both have a patch
  // that names their location, so none is without one.
  EXPECT_TRUE(has(detail.out,
                  "\n64 locations: 62 in the library, 2 not; 2 differ from the library's patch for it, "
                  "0 without one\n"))
      << detail.out;

  // A library whose lines name no location: the patch of the K1's name.
  Bytes other = k1.singleRecord(1);
  // Stored 0 is the volume 1, which is the left side of the expected line.
  setRawValue(field(SingleParam::volume), other, 0, 0);
  const std::string byName = libraryOf("named", {k1.singleRecord(0), other});
  const Outcome named = run({"compare", "--detail", "--library", byName, "--midi", "sim", "--channel", "1"});
  ASSERT_EQ(named.status, 0) << named.err;
  EXPECT_TRUE(has(named.out, "IA2  " + ia2Name + "  -\n     patch 2 '" + ia2Name +
                                 "' (of the same name) -> the K1:\n"
                                 "     volume: 1 -> "))
      << named.out;
  // With no location in the lines and no equal name there is nothing to compare with, so a
  // sentence takes the place of the differences.
  EXPECT_TRUE(has(named.out, "\nIA3  " + tool::glyphsAsUtf8(k1.singleRecord(2).substr(0, 10)) +
                                 "  -\n     no patch names IA3 or is named '"))
      << named.out;
  // Of the 64 locations IA1 matches, IA2 differs, and the other 62 have no patch in this library
  // of two.
  EXPECT_TRUE(has(named.out, "; 1 differs from the library's patch for it, 62 without one\n")) << named.out;
}

TEST_F(ShowAndDiff, CheckNotesValuesOutsideTheK1sRangesAndStillSucceeds) {
  Bytes odd = dir.read("lib/k1Index.dat").substr(0, 87);
  setRawValue(field(SingleParam::decay), odd, 2, 120);
  // The altered record goes second, so the note has to name record 2, and its name shows that the
  // right one is meant. The first record is unaltered and must not be noted.
  const std::string folder = libraryOf("odd", {dir.read("lib/k1Index.dat").substr(87, 87), odd});
  const Outcome checked = run({"check", folder});
  // Values out of range are a note and not a problem: the summary counts them and the status stays
  // 0. The detail goes to the error stream, while the summary is on the output.
  EXPECT_EQ(checked.status, 0) << checked.err;
  EXPECT_EQ(checked.out, folder + ": 2 patches, no problems found; 1 record has values outside the K1's ranges\n");
  EXPECT_EQ(checked.err, folder +
                             ": k1Index.dat: note: record 2 'Grand 1   ' has values outside the K1's ranges: "
                             "S3 envelope decay: 120, outside 0-100\n");
  const Outcome shown = run({"show", "2", "--library", folder});
  EXPECT_EQ(shown.status, 0) << "shown as it is";
  EXPECT_TRUE(has(shown.out, "  decay  ")) << shown.out;
  EXPECT_TRUE(has(shown.out, "120?")) << shown.out;
  // The leading newline ends the last parameter row, so the match also shows that the heading
  // begins a line and that nothing follows the finding.
  const std::string close = "\nOutside the K1's ranges\n  S3 envelope decay: 120, outside 0-100\n";
  EXPECT_EQ(shown.out.substr(shown.out.size() - close.size()), close);
}

// show says what check says of a record beyond the "?" marks, for a patch
// of a library whose record the K1 cannot take and for a file's record.
TEST_F(ShowAndDiff, ShowEndsEachSheetWithWhatCheckFinds) {
  Bytes high = dir.read("lib/k1Index.dat").substr(0, 87);
  // 0xB3 is 0x80 plus 51. The value is read from the lower seven bits, so the row shows 51 without
  // a mark, and only the closing lines tell that the byte is not data.
  high[47] = '\xB3';  // S1 attack 51, and bit 7
  const Outcome shown = run({"show", "1", "--library", libraryOf("high", {high})});
  EXPECT_EQ(shown.status, 0) << shown.err;
  EXPECT_TRUE(has(shown.out, "\n  attack                       51  ")) << shown.out;
  const std::string highClose =
      "\nOutside the K1's ranges\n"
      "  byte 47 is 0xB3, which a K1 does not take as data\n"
      "  byte 47: bits 0x80 set, which no parameter uses\n";
  // Keeps the subtraction below from wrapping to a huge unsigned offset, for which substr would
  // throw.
  ASSERT_GT(shown.out.size(), highClose.size());
  EXPECT_EQ(shown.out.substr(shown.out.size() - highClose.size()), highClose) << shown.out;

  Bytes stray = dir.read("lib/k1Index.dat").substr(87, 87);
  // The byte stays below 0x80, so a K1 takes it as data, and the sheet ends with one finding where
  // the byte with bit 7 gave two.
  stray[22] = static_cast<char>(stray[22] | 0x40);  // above the four mute bits
  // Same sheet ending by another route: this record comes from a dump file and passes no library
  // on its way.
  dir.write("stray.syx", oneSingleDump(stray, 5));
  const Outcome file = run({"show", path("stray.syx")});
  EXPECT_EQ(file.status, 0) << file.err;
  const std::string strayClose = "\nOutside the K1's ranges\n  byte 22: bits 0x40 set, which no parameter uses\n";
  ASSERT_GT(file.out.size(), strayClose.size());
  EXPECT_EQ(file.out.substr(file.out.size() - strayClose.size()), strayClose) << file.out;
}

}  // namespace
}  // namespace vorquill
