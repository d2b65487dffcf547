// rename, move, swap, remove, add, merge, sort and section on a small
// library: both files byte for byte after each, what each says, and what
// each refuses with both files left as they were.
#include "librarian/content/library_arrange.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host/library_files.h"
#include "librarian/content/library_check.h"
#include "librarian/content/library_image.h"
#include "librarian/files/library_edit.h"
#include "librarian/files/library_writer.h"
#include "support/folder_names.h"
#include "support/k1_dumps.h"
#include "support/library_update.h"
#include "support/recording_files.h"
#include "support/temp_dir.h"
#include "support/tool_run.h"

namespace vorquill {
namespace {

using namespace vorquill::testing;
namespace fs = std::filesystem;

// A record: its name padded to 10, its stored volume, then filler.
Bytes record(const std::string& name, int volume, char filler) {
  // Name in bytes 0 to 9, volume at byte 10, filler from byte 11 to 86: 87 bytes in all. The first
  // resize would also cut a name longer than 10, so the volume keeps its place whatever the name.
  Bytes bytes = name;
  bytes.resize(10, ' ');
  bytes += static_cast<char>(volume);
  bytes.resize(87, filler);
  return bytes;
}

// The three records differ in name, volume and filler, so a byte comparison shows which record
// landed where. Their order is sorted by no key: by name it would be alpha, Bravo, Charlie, and by
// volume Bravo (9), alpha (49), Charlie (79). The lower-case "alpha" lets the name sort tell
// folded case from plain byte order.
const Bytes kCharlie = record("Charlie", 79, 'c');
const Bytes kAlpha = record("alpha", 49, 'a');
const Bytes kBravo = record("Bravo", 9, 'b');

// Index lines padded to `width` characters, each ended by CR LF.
Bytes indexOf(std::size_t width, const std::vector<std::string>& lines) {
  // resize cuts as well as pads, so a width smaller than a line would silently lose its end;
  // callers pass a width that fits their longest line. With width 38 each line takes 40 bytes in
  // the result.
  Bytes index;
  // The loop takes a copy of each line because the padding changes it, while the list passed in
  // stays as it was.
  for (std::string line : lines) {
    line.resize(width, ' ');
    index += line + "\r\n";
  }
  return index;
}

// The dashes give the columns the patch lines follow: number in 0 to 4, section in 6 to 11, name
// in 13 to 22, and the rest from 24 on.
const std::vector<std::string> kHeader = {"Test library", "   No Sect.  Name       From",
                                          "----- ------ ---------- -----"};

// Returns the header lines followed by the patch lines. It works on a copy, so kHeader stays the
// same for the next case.
std::vector<std::string> withHeader(const std::vector<std::string>& patches) {
  std::vector<std::string> lines = kHeader;
  lines.insert(lines.end(), patches.begin(), patches.end());
  return lines;
}

// Records and index lines stand in the same order here, and the expected results keep them in
// step: when a line moves, its 87-byte record moves with it.
const Bytes kData = kCharlie + kAlpha + kBravo;
// The longest line is 29 characters, so a width of 38 leaves blanks at the end. Expecting 38 again
// after a change shows that an edit keeps the width it found and does not shrink it to the text.
const Bytes kIndex = indexOf(38, withHeader({"    1 Pads   Charlie    c.syx", "    2 Keys   alpha      a.syx",
                                             "    3 Pads   Bravo      b.syx"}));

// Fixture with the three-patch library in the folder "lib". Tests that go through a table of cases
// call SetUp again before each one, so that no case sees what the one before it did.
class Arrange : public ::testing::Test {
 protected:
  void SetUp() override {
    // Calling this again is harmless: create_directory reports an existing folder through its
    // return value and not as an error. The two writes then restore the contents, but a stray file
    // in the folder would stay, which is why tests also list the folder.
    fs::create_directory(dir.path() / "lib");
    dir.write("lib/k1Index.dat", kData);
    dir.write("lib/k1Index.txt", kIndex);
  }
  // Taken by value, as the library option is appended to the end of the words. Tests that work on
  // another folder call runLibraryTool themselves.
  ToolOutcome run(std::vector<std::string> arguments) {
    arguments.push_back("--library");
    arguments.push_back(dir.file("lib"));
    return runLibraryTool(arguments);
  }
  // What the tool puts before a message about the library it works on. Refusals of the command
  // line itself name the command here and not the folder.
  std::string lead() const { return "vorquill-library: " + dir.shownFile("lib") + ": "; }
  // Opens the folder afresh, so the count is for what is on disk after the command and not for
  // anything the command held in memory.
  int problems() {
    const auto files = libraryFolderFiles(dir.file("lib"));
    return tool::checkLibrary(*files).problemCount;
  }

  TempDir dir;
};

// One command with everything expected of it: its output, the whole data file, and the patch lines
// of the index. The header lines are not listed, since they are to stay the same.
struct Change {
  std::vector<std::string> arguments;  // --library follows
  std::vector<std::string> said;       // each after the folder's lead
  Bytes data;
  std::size_t width;
  std::vector<std::string> patchLines;
};

// The cases share one starting library, so similar commands can be compared: "move 3 1" gives
// Bravo, Charlie, alpha, while "swap 3 1" leaves alpha in the middle. The number of lines a sort
// reports counts places that differ: by volume, Charlie and Bravo trade places and alpha stays
// second, so it says 2.
TEST_F(Arrange, EachCommandChangesBothFilesAndSaysWhat) {
  // A rename replaces the ten name bytes alone; the volume and everything behind it must come
  // through unchanged.
  const Bytes renamed = "Delta     " + kAlpha.substr(10);
  const Change changes[] = {
      {{"rename", "2", "Delta"},
       {"renamed patch 2 'alpha     ' to 'Delta     '"},
       kCharlie + renamed + kBravo,
       38,
       {"    1 Pads   Charlie    c.syx", "    2 Keys   Delta      a.syx", "    3 Pads   Bravo      b.syx"}},
      {{"move", "1", "3"},
       {"moved patch 1 'Charlie   ' to 3"},
       kAlpha + kBravo + kCharlie,
       38,
       {"    1 Keys   alpha      a.syx", "    2 Pads   Bravo      b.syx", "    3 Pads   Charlie    c.syx"}},
      {{"move", "3", "1"},
       {"moved patch 3 'Bravo     ' to 1"},
       kBravo + kCharlie + kAlpha,
       38,
       {"    1 Pads   Bravo      b.syx", "    2 Pads   Charlie    c.syx", "    3 Keys   alpha      a.syx"}},
      {{"swap", "3", "1"},
       {"swapped patch 3 'Bravo     ' and patch 1 'Charlie   '"},
       kBravo + kAlpha + kCharlie,
       38,
       {"    1 Pads   Bravo      b.syx", "    2 Keys   alpha      a.syx", "    3 Pads   Charlie    c.syx"}},
      {{"remove", "2"},
       {"removed patch 2 'alpha     '"},
       kCharlie + kBravo,
       38,
       {"    1 Pads   Charlie    c.syx", "    2 Pads   Bravo      b.syx"}},
      {{"remove", "1-2"},
       {"removed patch 1 'Charlie   '", "removed patch 2 'alpha     '"},
       kBravo,
       38,
       {"    1 Pads   Bravo      b.syx"}},
      {{"section", "2-3", "Lead"},
       {"set the section of patches 2-3 to 'Lead  '"},
       kData,
       38,
       {"    1 Pads   Charlie    c.syx", "    2 Lead   alpha      a.syx", "    3 Lead   Bravo      b.syx"}},
      {{"section", "1", ""},
       {"set the section of patch 1 to '      '"},
       kData,
       38,
       {"    1        Charlie    c.syx", "    2 Keys   alpha      a.syx", "    3 Pads   Bravo      b.syx"}},
      // Case does not count; byte order would put "Bravo" first.
      {{"sort", "--by", "name"},
       {"sorted 3 patches by name; 3 lines changed places"},
       kAlpha + kBravo + kCharlie,
       38,
       {"    1 Keys   alpha      a.syx", "    2 Pads   Bravo      b.syx", "    3 Pads   Charlie    c.syx"}},
      // Charlie stays before Bravo: equal sections keep their order.
      {{"sort", "--by", "section"},
       {"sorted 3 patches by section; 2 lines changed places"},
       kAlpha + kCharlie + kBravo,
       38,
       {"    1 Keys   alpha      a.syx", "    2 Pads   Charlie    c.syx", "    3 Pads   Bravo      b.syx"}},
      {{"sort", "--by", "volume"},
       {"sorted 3 patches by volume; 2 lines changed places"},
       kBravo + kAlpha + kCharlie,
       38,
       {"    1 Pads   Bravo      b.syx", "    2 Keys   alpha      a.syx", "    3 Pads   Charlie    c.syx"}},
  };
  for (const Change& c : changes) {
    // Puts back both files, since the case before has rewritten them.
    SetUp();
    const std::string what = c.arguments[0] + " " + c.arguments[1];
    const ToolOutcome outcome = run(c.arguments);
    EXPECT_EQ(outcome.status, 0) << what << ": " << outcome.err;
    // A command may say several lines, each with the folder's lead: "remove 1-2" reports both
    // patches under the numbers they had before the removal.
    std::string said;
    for (const std::string& line : c.said) said += lead() + line + "\n";
    EXPECT_EQ(outcome.out, said) << what;
    EXPECT_EQ(outcome.err, "") << what;
    EXPECT_EQ(dir.read("lib/k1Index.dat"), c.data) << what;
    // Compares the whole index, header and padding included, so a changed width or a lost CR LF
    // fails here too.
    EXPECT_EQ(dir.read("lib/k1Index.txt"), indexOf(c.width, withHeader(c.patchLines))) << what;
    EXPECT_EQ(problems(), 0) << what;
    // An edit must not leave a working file behind in the folder.
    EXPECT_EQ(filesIn(dir.path() / "lib"), kJustTheLibrary) << what;
  }
}

// A duplicate name is allowed: the status is 0 and the remark goes to the error stream as a note.
// It is allowed because a line finds its record by name and by how many lines of that name come
// before it.
TEST_F(Arrange, RenameToANameAnotherPatchHasNotesItAndEachLineKeepsItsRecord) {
  const ToolOutcome outcome = run({"rename", "3", "Charlie"});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.err, lead() + "note: patch 1 is named 'Charlie   ' too; each line still sends its own record\n");
  // Patch 3 now has Charlie's name over Bravo's own remaining 77 bytes, so the two records are
  // still different sounds.
  EXPECT_EQ(dir.read("lib/k1Index.dat"), kCharlie + kAlpha + "Charlie   " + kBravo.substr(10));
  EXPECT_EQ(problems(), 0);
  // The second line of the name sends the second record of it.
  const auto files = libraryFolderFiles(dir.file("lib"));
  const Library library = loadLibrary(*files);
  EXPECT_EQ(recordsOfPatches(library, 1, 3), (std::vector<int>{1, 2, 3}));
}

// An added patch takes its section from the file's name, cut to six characters ("a-rath"), and its
// location from its slot in the dump: slot 3, counted from 0, shows as IA4. A number after the
// file's name, as in ":3", counts from 1 and picks one single. Several files given with --at 3 go
// in one after the other, at 3 and 4, and push Bravo to 5.
TEST_F(Arrange, AddTakesTheSinglesOfDumpsAsBuildReadsThem) {
  const Bytes echo = k1Record("Echo", 'e');
  // The record "Echo" sits in slot 3 of this dump, and the expected line shows it as IA4.
  dir.write("new.syx", oneSingleDump(echo, 3));
  dir.write("a-rather-long-name.syx", singleBlockDump(blockRecords("Blk"), 0, 0x00));
  // The same shape as Change, except that the error stream is not compared in the loop: the case
  // that adds one file twice draws a note there, and the end of the test looks at such a note.
  const struct {
    std::vector<std::string> arguments;
    std::vector<std::string> said;
    Bytes data;
    std::size_t width;
    std::vector<std::string> patchLines;
  } cases[] = {
      {{"add", dir.file("new.syx")},
       {"added patch 4 'Echo      '"},
       kData + echo,
       38,
       {"    1 Pads   Charlie    c.syx", "    2 Keys   alpha      a.syx", "    3 Pads   Bravo      b.syx",
        "    4 new    Echo       IA4 new.syx"}},
      // A line wider than the others widens them all.
      {{"add", dir.file("a-rather-long-name.syx") + ":3", "--at", "1"},
       {"added patch 1 'Blk3      '"},
       k1Record("Blk3", 3) + kData,
       50,
       {"    1 a-rath Blk3       IA3 a-rather-long-name.syx", "    2 Pads   Charlie    c.syx",
        "    3 Keys   alpha      a.syx", "    4 Pads   Bravo      b.syx"}},
      {{"add", dir.file("new.syx"), dir.file("new.syx"), "--at", "3"},
       {"added patch 3 'Echo      '", "added patch 4 'Echo      '"},
       kCharlie + kAlpha + echo + echo + kBravo,
       38,
       {"    1 Pads   Charlie    c.syx", "    2 Keys   alpha      a.syx", "    3 new    Echo       IA4 new.syx",
        "    4 new    Echo       IA4 new.syx", "    5 Pads   Bravo      b.syx"}},
  };
  for (const auto& c : cases) {
    SetUp();
    const std::string what = c.arguments[1];
    const ToolOutcome outcome = run(c.arguments);
    EXPECT_EQ(outcome.status, 0) << what << ": " << outcome.err;
    std::string said;
    for (const std::string& line : c.said) said += lead() + line + "\n";
    EXPECT_EQ(outcome.out, said) << what;
    EXPECT_EQ(dir.read("lib/k1Index.dat"), c.data) << what;
    EXPECT_EQ(dir.read("lib/k1Index.txt"), indexOf(c.width, withHeader(c.patchLines))) << what;
    EXPECT_EQ(problems(), 0) << what;
  }
  // The same file twice: the copy is noted by the library's numbers.
  SetUp();
  // Without --at the two copies go to the end as patches 4 and 5. The note uses those numbers and
  // not their places among the command's arguments, and the patches are added all the same.
  const ToolOutcome twice = run({"add", dir.file("new.syx"), dir.file("new.syx")});
  EXPECT_EQ(twice.err, lead() + "note: patch 5 'Echo      ' is the same in all 87 bytes as patch 4 'Echo      '\n");
}

// The other library's header is laid out unlike either this one's or the tool's, so its line comes
// over as text, with just the number rewritten.
TEST_F(Arrange, MergeAppendsTheLinesAndRecordsOfOtherLibrariesAsTheyAre) {
  fs::create_directory(dir.path() / "other");
  const Bytes delta = record("Delta", 20, 'd');
  dir.write("other/k1Index.dat", delta);
  // The patch line is 38 characters long and padded to 44 here. Were the padding taken along, the
  // receiving index would grow to 44; the test expects it to stay at 38.
  dir.write("other/k1Index.txt", indexOf(44, {"Other", "No", "--", "  001 Lead   Delta      from elsewhere"}));
  const ToolOutcome outcome = run({"merge", dir.file("other")});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out, lead() + "added 1 patch from " + dir.shownFile("other") + " as patch 4\n");
  EXPECT_EQ(dir.read("lib/k1Index.dat"), kData + delta);
  // "  001" holds a number too: it follows the line's place. The blanks
  // that pad the other library's lines are not taken.
  EXPECT_EQ(dir.read("lib/k1Index.txt"),
            indexOf(38, withHeader({"    1 Pads   Charlie    c.syx", "    2 Keys   alpha      a.syx",
                                    "    3 Pads   Bravo      b.syx", "    4 Lead   Delta      from elsewhere"})));
  EXPECT_EQ(problems(), 0);
  // The library merged from is read and not changed.
  EXPECT_EQ(dir.read("other/k1Index.dat"), delta);
}

// The lines of a sample library of two patches, as sample writes them.
const std::vector<std::string> kSampleOfTwo = {
    "Vorquill sample library: 2 K1 singles", "   No Sect.  Name       Mode  Sources  Volume",
    "----- ------ ---------- ----- -------  ------", "    1 Piano  Grand 1    Poly2    2       83",
    "    2 Keys   EPiano 1   Poly1    2       61"};

// The expected lines are built from the record where the target has columns the source lacks:
// mode, sources and volume for a sample library. The volume shown is the stored one plus 1, so 49
// reads 50. In a title the count of singles follows the change, while "from 1 file" stays as it
// was.
TEST_F(Arrange, AddedAndMergedLinesFollowTheLayoutOfTheLibraryTheyGoInto) {
  // Piped: Poly2, 2 sources, stored volume 49 (50 on the K1's scale), at IC1.
  dir.write("one.syx", oneSingleDump(k1Record("Piped"), 0x10));
  // Each case builds its libraries from scratch with the tool's own commands and compares the
  // index of the one folder named in changed.
  const struct {
    const char* what;
    std::vector<std::string> commands;  // run in order; --library follows the last word of each
    const char* changed;
    Bytes index;
  } cases[] = {
      {"add into a sample library",
       {"sample -o s --count 2", "add one.syx s"},
       "s",
       indexOf(45, {"Vorquill sample library: 3 K1 singles", kSampleOfTwo[1], kSampleOfTwo[2], kSampleOfTwo[3],
                    kSampleOfTwo[4], "    3 one    Piped      Poly2    2       50"})},
      {"add into a built library",
       {"build -o b one.syx", "add one.syx b"},
       "b",
       indexOf(44, {"Vorquill library: 2 K1 singles from 1 file", "   No Sect.  Name       Loc From",
                    "----- ------ ---------- --- ----------------", "    1 one    Piped      IC1 one.syx",
                    "    2 one    Piped      IC1 one.syx"})},
      {"a built library merged into a sample library",
       {"build -o b one.syx", "sample -o s --count 2", "merge b s"},
       "s",
       indexOf(45, {"Vorquill sample library: 3 K1 singles", kSampleOfTwo[1], kSampleOfTwo[2], kSampleOfTwo[3],
                    kSampleOfTwo[4], "    3 one    Piped      Poly2    2       50"})},
      // build's columns: no slot of a dump, the folder the line came from.
      {"a sample library merged into a built library",
       {"build -o b one.syx", "sample -o s --count 2", "merge s b"},
       "b",
       indexOf(44, {"Vorquill library: 3 K1 singles from 1 file", "   No Sect.  Name       Loc From",
                    "----- ------ ---------- --- ----------------", "    1 one    Piped      IC1 one.syx",
                    "    2 Piano  Grand 1        s", "    3 Keys   EPiano 1       s"})},
      {"a sample library merged into a sample library",
       {"sample -o s --count 2", "sample -o t --count 2", "merge s t"},
       "t",
       indexOf(45, {"Vorquill sample library: 4 K1 singles", kSampleOfTwo[1], kSampleOfTwo[2], kSampleOfTwo[3],
                    kSampleOfTwo[4], "    3 Piano  Grand 1    Poly2    2       83",
                    "    4 Keys   EPiano 1   Poly1    2       61"})},
  };
  for (const auto& c : cases) {
    // Folders of an earlier case must go first, or its libraries would still be there when this
    // case creates its own.
    for (const char* folder : {"b", "s", "t"}) fs::remove_all(dir.path() / folder);
    for (const std::string& command : c.commands) {
      std::vector<std::string> words;
      // Splits the command at single blanks. After the last word find gives npos, which min turns
      // into the command's length; at then passes the end and the loop stops. For "add one.syx s",
      // 13 characters long, at goes 0, 4, 12, 14.
      for (std::size_t at = 0; at < command.size();) {
        const std::size_t blank = std::min(command.find(' ', at), command.size());
        words.push_back(command.substr(at, blank - at));
        at = blank + 1;
      }
      for (std::string& word : words) {
        // These four words stand for files and folders in the temporary directory and are replaced
        // wherever they occur, so a command must not use them for anything else.
        if (word == "one.syx" || word == "b" || word == "s" || word == "t") word = dir.file(word);
      }
      // Turns "merge b s" into merge b --library s. The sample and build commands name their
      // folder with -o and stay as written.
      if (words[0] == "add" || words[0] == "merge") words.insert(words.end() - 1, "--library");
      const ToolOutcome outcome = runLibraryTool(words);
      // Stops the test at once, since the commands after this one need the library it should have
      // made.
      ASSERT_EQ(outcome.status, 0) << c.what << ": " << command << ": " << outcome.err;
    }
    EXPECT_EQ(dir.read(std::string(c.changed) + "/k1Index.txt"), c.index) << c.what;
    const auto files = libraryFolderFiles(dir.file(c.changed));
    EXPECT_EQ(tool::checkLibrary(*files).problemCount, 0) << c.what;
  }
}

// A line merged from a library laid out as the one it goes into keeps its
// text, even where it no longer says what the record holds.
TEST_F(Arrange, AMergedLineOfTheSameLayoutKeepsItsText) {
  ASSERT_EQ(runLibraryTool({"sample", "-o", dir.file("s"), "--count", "2"}).status, 0);
  ASSERT_EQ(runLibraryTool({"sample", "-o", dir.file("t"), "--count", "1"}).status, 0);
  std::vector<std::string> edited = kSampleOfTwo;
  // The sample's record gives a volume of 61, so 99 contradicts it, and "mine" lies beyond the
  // last column. Both would be lost if the line were written anew from the record.
  edited[4] = "    2 Keys   EPiano 1   Poly1    2       99  mine";
  // The edited line is 49 characters long against the usual 45, so the library it is merged into
  // is expected to widen to 49 as well.
  dir.write("s/k1Index.txt", indexOf(49, edited));
  const ToolOutcome outcome = runLibraryTool({"merge", dir.file("s"), "--library", dir.file("t")});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(dir.read("t/k1Index.txt"),
            indexOf(49, {"Vorquill sample library: 3 K1 singles", kSampleOfTwo[1], kSampleOfTwo[2], kSampleOfTwo[3],
                         "    2 Piano  Grand 1    Poly2    2       83",
                         "    3 Keys   EPiano 1   Poly1    2       99  mine"}));
}

// Lines that come into a library laid out as a backup is, in memory.
TEST(IndexLayout, LinesGoingIntoABackupTakeItsColumnsWithoutALocation) {
  tool::EditableLibrary backup;
  backup.headerLines = {"K1 backup: 1 singles of the internal memory",
                        "   No Sect.  Name       Loc  Mode  Sources  Volume",
                        "----- ------ ---------- ---  ----- -------  ------"};
  // Line and record have to agree as in a real library: stored volume 82 for the 83 shown, and the
  // line padded to the 50 characters set as lineWidth.
  backup.patches.push_back({"    1 IA     Grand 1    IA1  Poly2    2       83  ", record("Grand 1", 82, 'g')});
  backup.lineWidth = 50;
  const Bytes piped = k1Record("Piped");
  // Goes in at place 2, right behind the one patch there is. Its IC1 is a slot of a dump and not a
  // place in the backed-up memory, so that column is expected to be blank.
  tool::insertPatches(backup, {{"    1 one    Piped      IC1 one.syx", piped}}, 2);
  tool::EditableLibrary sample;
  sample.headerLines = {kSampleOfTwo[0], kSampleOfTwo[1], kSampleOfTwo[2]};
  // The line says Grand 1 and volume 83, but the record is Piped with volume 50. The expected
  // result keeps the name and section of the line and takes the volume from the record, which
  // shows where each column comes from.
  sample.patches.push_back({kSampleOfTwo[3], piped});
  tool::appendLibrary(backup, sample, "s", "s");
  EXPECT_EQ(tool::libraryImageOf(backup).index,
            indexOf(50, {"K1 backup: 3 singles of the internal memory", backup.headerLines[1], backup.headerLines[2],
                         "    1 IA     Grand 1    IA1  Poly2    2       83",
                         "    2 one    Piped           Poly2    2       50",
                         "    3 Piano  Grand 1         Poly2    2       50"}));
}

// The title's count follows the library's patches where the title is in
// the words build, sample and backup write; any other title stays.
TEST(IndexLayout, ATitleInTheToolsWordsCountsThePatches) {
  // A title must match in full to be changed: text after the known words, a missing number or a
  // missing "from ... file" leaves it alone. The noun follows the count, "1 K1 single" but "2 K1
  // singles", and blanks at the end of a matching title are dropped.
  const struct {
    const char* title;
    std::size_t count;
    const char* expected;
  } cases[] = {
      {"Vorquill sample library: 3 K1 singles", 4, "Vorquill sample library: 4 K1 singles"},
      {"Vorquill sample library: 3 K1 singles   ", 1, "Vorquill sample library: 1 K1 single"},
      {"Vorquill sample library: 1 K1 single", 10, "Vorquill sample library: 10 K1 singles"},
      {"Vorquill library: 1 K1 single from 1 file", 2, "Vorquill library: 2 K1 singles from 1 file"},
      {"Vorquill library: 12 K1 singles from 3 files", 9, "Vorquill library: 9 K1 singles from 3 files"},
      {"K1 backup: 64 singles of the internal memory and the card", 1,
       "K1 backup: 1 single of the internal memory and the card"},
      {"K1 backup: 64 singles of the internal memory", 63, "K1 backup: 63 singles of the internal memory"},
      // Not the tool's words: kept.
      {"Vorquill sample library: 3 K1 singles, mine", 4, "Vorquill sample library: 3 K1 singles, mine"},
      {"Vorquill library: 3 K1 singles", 4, "Vorquill library: 3 K1 singles"},
      {"Vorquill library: K1 singles from 1 file", 4, "Vorquill library: K1 singles from 1 file"},
      {"My 3 K1 singles", 4, "My 3 K1 singles"},
      {"", 4, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(tool::titleWithCount(c.title, c.count), c.expected) << c.title;
}

TEST_F(Arrange, TheTitlesCountFollowsEveryChange) {
  ASSERT_EQ(runLibraryTool({"sample", "-o", dir.file("s"), "--count", "3"}).status, 0);
  // 47 is one whole index line: 45 characters and CR LF. A title that gets shorter is padded
  // again, so the lines behind it do not shift.
  EXPECT_EQ(dir.read("s/k1Index.txt").substr(0, 47), "Vorquill sample library: 3 K1 singles        \r\n");
  ASSERT_EQ(runLibraryTool({"remove", "1-2", "--library", dir.file("s")}).status, 0);
  EXPECT_EQ(dir.read("s/k1Index.txt").substr(0, 47), "Vorquill sample library: 1 K1 single         \r\n");
  ASSERT_EQ(runLibraryTool({"sample", "-o", dir.file("one"), "--count", "1"}).status, 0);
  EXPECT_EQ(dir.read("one/k1Index.txt").substr(0, 47), "Vorquill sample library: 1 K1 single         \r\n");
  ASSERT_EQ(runLibraryTool({"merge", dir.file("one"), "--library", dir.file("s")}).status, 0);
  EXPECT_EQ(dir.read("s/k1Index.txt").substr(0, 47), "Vorquill sample library: 2 K1 singles        \r\n");
  // The fixture's own title is not the tool's: it stays.
  ASSERT_EQ(run({"remove", "1"}).status, 0);
  // Here a line is 38 characters and CR LF, 40 in all.
  EXPECT_EQ(dir.read("lib/k1Index.txt").substr(0, 40), "Test library                          \r\n");
}

// The status tells two kinds of refusal apart: 2 where the command line is wrong whatever the
// library holds, such as a name too long or the range 3-2, and 1 where the library or a file given
// does not fit, such as patch 4 of 3.
TEST_F(Arrange, RefusalsLeaveBothFilesAsTheyWere) {
  dir.write("bad.syx", [] {
    Bytes dump = oneSingleDump(k1Record("Broken"), 0);
    dump[20] = static_cast<char>(dump[20] ^ 0x01);  // the checksum no longer fits
    return dump;
  }());
  dir.write("one.syx", oneSingleDump(k1Record("One"), 0));
  fs::create_directory(dir.path() / "damaged");
  // The one record is alpha while the line names Nobody, so check finds a problem in this library.
  // Merging it must be refused with a message that names this folder and not the target.
  dir.write("damaged/k1Index.dat", kAlpha);
  dir.write("damaged/k1Index.txt", indexOf(38, withHeader({"    1 Keys   Nobody     a.syx"})));
  const std::string noPatch4 = "there is no patch 4: the library has 3 patches; nothing was changed\n";
  const struct {
    std::vector<std::string> arguments;
    int status;
    // Compared as a beginning, so that a case can leave out the part of a message that is worded
    // elsewhere, such as why a dump cannot be read.
    std::string err;  // its start
  } cases[] = {
      {{"rename", "4", "X"}, 1, lead() + noPatch4},
      {{"rename", "1", "Much too long"},
       2,
       "vorquill-library: rename: a patch's name has at most 10 characters, 'Much too long' has 13\n"},
      {{"rename", "1", "Tab\there"},
       2,
       "vorquill-library: rename: a patch's name holds printable ASCII characters only"},
      {{"rename", "1", "  "}, 2, "vorquill-library: rename: a patch's name needs a character other than blanks\n"},
      {{"move", "0", "1"}, 2, "vorquill-library: move: a patch number is a whole number from 1 to 32767, not '0'\n"},
      {{"move", "1", "4"}, 1, lead() + noPatch4},
      {{"swap", "4", "1"}, 1, lead() + noPatch4},
      {{"remove", "2-4"}, 1, lead() + noPatch4},
      {{"remove", "3-2"}, 2, "vorquill-library: remove: in '3-2' the first patch comes after the last\n"},
      {{"section", "1-4", "Lead"}, 1, lead() + noPatch4},
      {{"section", "1", "Strings"},
       2,
       "vorquill-library: section: a section has at most 6 characters, 'Strings' has 7\n"},
      {{"sort", "--by", "colour"},
       2,
       "vorquill-library: sort: --by takes 'name', 'section' or 'volume', not 'colour'\n"},
      {{"add", dir.file("one.syx"), "--at", "5"},
       1,
       lead() + "--at 5 is no place in a library of 3 patches: 1 to 4; nothing was changed\n"},
      {{"add", dir.file("one.syx") + ":2"},
       1,
       dir.shownFile("one.syx") + ": problem: holds 1 single a library takes, so no single 2\n"},
      {{"add", dir.file("bad.syx"), dir.file("one.syx")}, 1, dir.shownFile("bad.syx") + ": problem: "},
      {{"add", dir.file("missing.syx")}, 1, dir.shownFile("missing.syx") + ": problem: cannot open it"},
      {{"merge", dir.file("damaged")},
       1,
       "vorquill-library: " + dir.shownFile("damaged") +
           ": check finds a problem in the library: k1Index.txt: patch 1 'Nobody    ' is in no data record"},
  };
  for (const auto& c : cases) {
    SetUp();
    const std::string what = c.arguments[0] + " " + c.arguments[1];
    const ToolOutcome outcome = run(c.arguments);
    EXPECT_EQ(outcome.status, c.status) << what << ": " << outcome.err;
    // If the message is shorter than expected, substr returns what there is and the comparison
    // fails.
    EXPECT_EQ(outcome.err.substr(0, c.err.size()), c.err) << what;
    EXPECT_EQ(outcome.out, "") << what;
    // Also covers the case with a bad dump before a good one: the good single must not be added on
    // its own.
    EXPECT_EQ(dir.read("lib/k1Index.dat"), kData) << what;
    EXPECT_EQ(dir.read("lib/k1Index.txt"), kIndex) << what;
    EXPECT_EQ(filesIn(dir.path() / "lib"), kJustTheLibrary) << what;
  }
}

TEST_F(Arrange, ALibraryCheckFindsAProblemInIsChangedByNoCommand) {
  // Patch 2's line names a record the data file does not have.
  const Bytes index = indexOf(38, withHeader({"    1 Pads   Charlie    c.syx", "    2 Keys   Nobody     a.syx",
                                              "    3 Pads   Bravo      b.syx"}));
  dir.write("new.syx", oneSingleDump(k1Record("Echo"), 0));
  fs::create_directory(dir.path() / "other");
  // This library has no problem of its own, so the refusal of merge comes from the target's.
  dir.write("other/k1Index.dat", kAlpha);
  dir.write("other/k1Index.txt", indexOf(38, withHeader({"    1 Keys   alpha      a.syx"})));
  // The arguments are all valid for three patches, and several commands do not touch patch 2 at
  // all. What stops them is the check of the whole library before the change.
  const std::vector<std::vector<std::string>> commands = {
      {"rename", "1", "X"},         {"move", "1", "2"},           {"swap", "1", "2"},       {"remove", "1"},
      {"add", dir.file("new.syx")}, {"merge", dir.file("other")}, {"sort", "--by", "name"}, {"section", "1", "X"}};
  for (const auto& arguments : commands) {
    // Replaces the fixture's index with the one that has the problem; the data file stays as SetUp
    // wrote it.
    dir.write("lib/k1Index.txt", index);
    const ToolOutcome outcome = run(arguments);
    EXPECT_EQ(outcome.status, 1) << arguments[0];
    EXPECT_EQ(outcome.err, lead() +
                               "check finds a problem in the library: k1Index.txt: patch 2 'Nobody    ' is in no data "
                               "record (Vorquill shows \"Patch not in data file\"); nothing was changed\n")
        << arguments[0];
    EXPECT_EQ(dir.read("lib/k1Index.dat"), kData) << arguments[0];
    EXPECT_EQ(dir.read("lib/k1Index.txt"), index) << arguments[0];
  }
}

// The change each command makes, as it gives it to editLibrary.
struct Cut {
  const char* what;
  // Changes the library in place, in memory; the writing is left to editLibrary.
  std::function<void(tool::EditableLibrary&)> change;
};

TEST_F(Arrange, ACutAtAnyFileOperationOfRenameMoveOrMergeLeavesALibraryCheckAccepts) {
  tool::EditableLibrary other;
  // 29 characters of text and 9 blanks make 38, the width of the library it is appended to.
  other.patches.push_back({Bytes("    1 Lead   Delta      d.syx") + Bytes(9, ' '), record("Delta", 20, 'd')});
  const Cut cuts[] = {
      {"rename", [](tool::EditableLibrary& library) { tool::renamePatch(library, 2, "Delta"); }},
      {"move", [](tool::EditableLibrary& library) { tool::movePatch(library, 1, 3); }},
      {"merge", [&](tool::EditableLibrary& library) { tool::appendLibrary(library, other, "other", "other"); }},
  };
  for (const Cut& cut : cuts) {
    // Runs one change through editLibrary with the disk it is given, so the uncut run and each cut
    // run do exactly the same work. The library comes in by value, is changed and is returned as
    // the new content.
    const auto edit = [&](DurableFiles& disk) {
      tool::editLibrary(
          dir.file("lib"),
          [&](tool::EditableLibrary library) {
            cut.change(library);
            return library;
          },
          disk);
    };
    SetUp();
    const Pair old = pairIn(dir, "lib");
    // The run without a cut serves twice: its recorded steps say how many places there are to cut
    // at, and the files it leaves are the finished state to compare with.
    RecordingFiles whole(dir.path());
    edit(whole);
    const Pair fresh = pairIn(dir, "lib");
    // If the change did nothing, old and fresh would be equal and the comparison in the loop could
    // not tell a finished edit from one that never began.
    ASSERT_FALSE(fresh == old) << cut.what;
    for (std::size_t done = 0; done < whole.steps().size(); ++done) {
      // Each step is tried twice, cut off after it and partway through it, since a half-done step
      // can leave other bytes than a completed one.
      for (const bool inTheMiddle : {false, true}) {
        const std::string when = std::string(cut.what) + " cut off " +
                                 (inTheMiddle ? "in the middle of step " : "after step ") + std::to_string(done);
        SetUp();
        RecordingFiles disk(dir.path());
        // Has to be set before the edit begins, on a new RecordingFiles for each cut.
        disk.cutOffAfter(done, inTheMiddle);
        // The cut may come out of the edit as an exception. It is dropped here, because the test
        // judges the files left behind and not how the edit ended.
        try {
          edit(disk);
        } catch (const std::exception&) {
        }
        // The check runs before the files are read below, so the comparison sees the folder as the
        // check leaves it.
        const ToolOutcome checked = runLibraryTool({"check", dir.file("lib")});
        EXPECT_EQ(checked.status, 0) << when << ": " << checked.err;
        const Pair left = pairIn(dir, "lib");
        // Either the old pair or the new one, both files together: a new index beside old data
        // would match neither.
        EXPECT_TRUE(left == old || left == fresh) << when;
        EXPECT_EQ(filesIn(dir.path() / "lib"), kJustTheLibrary) << when;
      }
    }
  }
}

}  // namespace
}  // namespace vorquill
