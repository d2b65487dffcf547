// The in-place change of a library: read under the folder's lock, refused
// where check finds a problem, written as one, whole after a cut at any
// file operation.
#include "librarian/files/library_edit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "host/library_files.h"
#include "librarian/base/tool_error.h"
#include "librarian/content/library_check.h"
#include "librarian/files/library_writer.h"
#include "support/folder_names.h"
#include "support/library_update.h"
#include "support/recording_files.h"
#include "support/temp_dir.h"

namespace vorquill {
namespace {

using namespace vorquill::testing;
namespace fs = std::filesystem;

// Serves as the change handed to editLibrary, taking the library by value and returning it. With
// three patches the first and third swap and the second stays.
tool::EditableLibrary reversed(tool::EditableLibrary library) {
  std::reverse(library.patches.begin(), library.patches.end());
  return library;
}

// `pair` as the library in dir/lib.
void writeLibraryIn(const TempDir& dir, const Pair& pair) {
  fs::create_directories(dir.path() / "lib");
  dir.write("lib/k1Index.dat", pair.data);
  dir.write("lib/k1Index.txt", pair.index);
}

int problemsOf(const std::string& folder) {
  const auto files = libraryFolderFiles(folder);
  return tool::checkLibrary(*files).problemCount;
}

TEST(EditLibrary, WritesWhatTheChangeReturnsWithEachLineKeepingItsRecordAndNumber) {
  TempDir dir;
  const Pair before = samplePair(3);
  writeLibraryIn(dir, before);
  tool::editLibrary(dir.file("lib"), reversed);
  const Pair after = pairIn(dir, "lib");
  // A record is 87 bytes, so 174, 87 and 0 are where records 3, 2 and 1 begin; the reversed
  // library must hold them in that order, byte for byte.
  EXPECT_EQ(after.data, before.data.substr(174, 87) + before.data.substr(87, 87) + before.data.substr(0, 87));
  // The width counts the line end and works as a step through the index because its lines are
  // equally long. Three heading lines come first, so patch n's line starts at (n + 2) * width,
  // patch 3's at 5 * width.
  const std::size_t width = before.index.find('\n') + 1;
  ASSERT_EQ(after.index.size(), before.index.size());
  EXPECT_EQ(after.index.substr(0, 3 * width), before.index.substr(0, 3 * width));
  // The lines change places, their numbers stay with the places.
  EXPECT_EQ(after.index.substr(3 * width, 5), "    1");
  EXPECT_EQ(after.index.substr(3 * width + 5), before.index.substr(5 * width + 5, width - 5) + "    2" +
                                                   before.index.substr(4 * width + 5, width - 5) + "    3" +
                                                   before.index.substr(3 * width + 5, width - 5));
  EXPECT_EQ(problemsOf(dir.file("lib")), 0);
  EXPECT_EQ(filesIn(dir.path() / "lib"), kJustTheLibrary);
}

// Each refusal leaves both files as they were and calls no change.
TEST(EditLibrary, RefusesALibraryCheckFindsAProblemInOrOneThatIsNotThere) {
  struct Case {
    const char* what;
    Bytes data;   // "" for none
    Bytes index;  // "" for none
    const char* message;
  };
  const Pair good = samplePair(2);
  // The second record starts at byte 87 and its name fills ten bytes, so the rest begins at 97.
  // The new name is ten characters with its blank, which keeps the record's length, while the
  // index still asks for the old name.
  const Bytes renamedRecord = "Elsewhere " + good.data.substr(97);
  const Case cases[] = {
      {"a line names no record", good.data.substr(0, 87) + renamedRecord, good.index,
       "check finds a problem in the library: k1Index.txt: patch 2"},
      {"the index is short", good.data, good.index.substr(0, good.index.size() - 1),
       "check finds a problem in the library: Mismatched index and data files; nothing was changed"},
      {"no index", good.data, "", "k1Index.txt -- missing file.; nothing was changed"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    fs::create_directory(dir.path() / "lib");
    if (!c.data.empty()) dir.write("lib/k1Index.dat", c.data);
    if (!c.index.empty()) dir.write("lib/k1Index.txt", c.index);
    // Set by the change itself, so it shows whether editLibrary got as far as calling it before it
    // refused.
    bool called = false;
    try {
      tool::editLibrary(dir.file("lib"), [&](tool::EditableLibrary library) {
        called = true;
        return library;
      });
      ADD_FAILURE() << c.what << ": not refused";
    } catch (const tool::ToolError& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << c.what << ": " << error.what();
    }
    EXPECT_FALSE(called) << c.what;
    if (!c.data.empty()) {
      EXPECT_EQ(dir.read("lib/k1Index.dat"), c.data) << c.what;
    }
    if (!c.index.empty()) {
      EXPECT_EQ(dir.read("lib/k1Index.txt"), c.index) << c.what;
    }
  }
}

TEST(EditLibrary, AThrowingChangeWritesNothing) {
  TempDir dir;
  const Pair before = samplePair(2);
  writeLibraryIn(dir, before);
  // The lambda needs its return type written out: a body that just throws would be deduced as
  // returning void.
  EXPECT_THROW(tool::editLibrary(dir.file("lib"),
                                 [](tool::EditableLibrary) -> tool::EditableLibrary { throw tool::ToolError("no"); }),
               tool::ToolError);
  EXPECT_EQ(pairIn(dir, "lib"), before);
  EXPECT_EQ(filesIn(dir.path() / "lib"), kJustTheLibrary);
}

TEST(EditLibrary, FinishesAnUpdateThatWasCutOffBeforeItReads) {
  TempDir dir;
  const Pair old = samplePair(2);
  const Pair fresh = samplePair(4);
  writeLibraryIn(dir, old);
  dir.write("lib/.k1Index.dat.vorquill-AAAAAA", fresh.data);
  dir.write("lib/.k1Index.txt.vorquill-BBBBBB", fresh.index);
  // The update's record names each staged file and the file it becomes, parted by zero bytes, and
  // closes with an end line. The zeros are added as characters because a literal turned into a
  // string ends at its first zero.
  dir.write("lib/.k1Index.update", Bytes("vorquill-library update\n.k1Index.dat.vorquill-AAAAAA") + '\0' +
                                       "k1Index.dat" + '\0' + ".k1Index.txt.vorquill-BBBBBB" + '\0' + "k1Index.txt" +
                                       '\0' + "end\n");
  // Four, the staged library's count and not the old one's two, proves the update was finished
  // before the change was given the library.
  std::size_t patches = 0;
  tool::editLibrary(dir.file("lib"), [&](tool::EditableLibrary library) {
    patches = library.patches.size();
    return library;
  });
  EXPECT_EQ(patches, 4u);
  EXPECT_EQ(pairIn(dir, "lib"), fresh);
  EXPECT_EQ(filesIn(dir.path() / "lib"), kJustTheLibrary);
}

TEST(EditLibrary, ACutAtAnyFileOperationLeavesTheOldLibraryOrTheNewOneWhole) {
  const Pair old = samplePair(3);
  Pair fresh;
  std::size_t steps = 0;
  {
    TempDir dir;
    writeLibraryIn(dir, old);
    RecordingFiles disk(dir.path());
    tool::editLibrary(dir.file("lib"), reversed, disk);
    fresh = pairIn(dir, "lib");
    steps = disk.steps().size();
    // This uncut run gives the number of operations to try and the result to expect. Were that
    // equal to the old library, accepting either one below would prove nothing.
    ASSERT_FALSE(fresh == old);
  }
  // The first round cuts before any operation is done, the last in the middle of the final one.
  for (std::size_t done = 0; done < steps; ++done) {
    for (const bool inTheMiddle : {false, true}) {
      TempDir dir;
      writeLibraryIn(dir, old);
      RecordingFiles disk(dir.path());
      disk.cutOffAfter(done, inTheMiddle);
      // Whether the cut reaches the caller as an exception does not matter here; the files it
      // leaves do.
      try {
        tool::editLibrary(dir.file("lib"), reversed, disk);
      } catch (const std::exception&) {
      }
      const std::string when = "cut off " + std::string(inTheMiddle ? "in the middle of step " : "after step ") +
                               std::to_string(done + (inTheMiddle ? 1 : 0));
      // Recovery has to come before the comparison, since a cut may leave staged files behind or
      // one file replaced and the other not.
      tool::recoverLibraryFolder(dir.file("lib"));  // as check does
      const Pair left = pairIn(dir, "lib");
      EXPECT_TRUE(left == old || left == fresh) << when;
      EXPECT_EQ(problemsOf(dir.file("lib")), 0) << when;
      EXPECT_EQ(filesIn(dir.path() / "lib"), kJustTheLibrary) << when;
    }
  }
}

}  // namespace
}  // namespace vorquill
