// The steps of a replacement in a library folder, in order, through a
// recording of the file operations: each new file written and flushed, the
// update record put in place and the folder flushed before any file is
// renamed, the folder flushed again before the record goes; all under the
// folder's lock. A run cut off after any step, or in the middle of a
// write, leaves the old files, the new ones, or the record that the next
// command finishes, never a mix.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/library_files.h"
#include "librarian/content/backup_image.h"
#include "librarian/content/sample_library.h"
#include "librarian/files/backup_files.h"
#include "librarian/files/library_writer.h"
#include "patch_library/library.h"
#include "support/folder_names.h"
#include "support/library_update.h"
#include "support/recording_files.h"
#include "support/temp_dir.h"

namespace vorquill {
namespace {

using namespace vorquill::testing;
namespace fs = std::filesystem;

// What a run cut off right after a step leaves, once the next command has
// finished what is to be finished.
enum class Left {
  old,     // the files as they were
  record,  // the update record: vorquill refuses the folder, check puts the new files in place
  fresh,   // the new files
};

// A step of a replacement, and what a cut right after it leaves.
struct Step {
  const char* step;
  Left left;
};

// The files compared, as they are: nothing for a name that is not there.
using Contents = std::vector<std::optional<Bytes>>;

Contents contentsOf(const TempDir& dir, const std::vector<std::string>& names) {
  Contents contents;
  for (const std::string& name : names) {
    contents.push_back(fs::exists(dir.path() / name) ? std::optional<Bytes>(dir.read(name)) : std::nullopt);
  }
  return contents;
}

std::string refusalOf(const std::string& folder) {
  const auto files = libraryFolderFiles(folder);
  try {
    loadLibrary(*files);
  } catch (const LibraryRefused& refused) {
    return refused.what();
  }
  return "loaded";
}

tool::BackupImage backupOf(int count) {
  tool::BackupImage image;
  image.library = tool::makeSampleLibrary(count);
  image.syx = Bytes(static_cast<std::size_t>(count), '\x11');
  return image;
}

void writeSample(const TempDir& dir, int count, bool force, DurableFiles& disk = systemDurableFiles()) {
  const tool::LibraryImage image = tool::makeSampleLibrary(count);
  tool::writeLibrary(dir.file("lib"), image.data, image.index, force, disk);
}

// One replacement: the folder as it is before, what writes the new files.
struct Replacement {
  const char* what;
  std::function<void(const TempDir&)> before;
  std::function<void(DurableFiles&, const TempDir&)> write;
  std::string folder;                 // below the test's folder
  std::vector<std::string> names;     // what the folder holds once the new files are in place
  std::vector<std::string> compared;  // the files that are old or new, below the test's folder
  std::vector<Step> steps;
};

// Whether this file system makes symbolic links (wine makes none).
bool linksHere() {
  const TempDir dir;
  std::error_code error;
  fs::create_symlink(dir.path() / "nothing", dir.path() / "link", error);
  return !error;
}

std::vector<Replacement> makeReplacements() {
  std::vector<Replacement> all = {
      {"a backup over an older one, --force",
       [](const TempDir& dir) { tool::writeBackup(dir.file("bk"), backupOf(3), false, false); },
       [](DurableFiles& disk, const TempDir& dir) {
         tool::writeBackup(dir.file("bk"), backupOf(8), true, false, disk);
       },
       "bk",
       {"k1-backup.syx", "k1Index.dat", "k1Index.txt"},
       {"bk/k1-backup.syx", "bk/k1Index.dat", "bk/k1Index.txt"},
       {
           {"lock bk", Left::old},
           {"write and flush bk/.k1-backup.syx.vorquill-XXXXXX", Left::old},
           {"write and flush bk/.k1Index.dat.vorquill-XXXXXX", Left::old},
           {"write and flush bk/.k1Index.txt.vorquill-XXXXXX", Left::old},
           {"write and flush bk/..k1Index.update.vorquill-XXXXXX", Left::old},
           // From here on the update is finished, by this run or the next.
           {"rename bk/..k1Index.update.vorquill-XXXXXX -> bk/.k1Index.update", Left::record},
           {"flush folder bk", Left::record},
           {"rename bk/.k1-backup.syx.vorquill-XXXXXX -> bk/k1-backup.syx", Left::record},
           {"rename bk/.k1Index.dat.vorquill-XXXXXX -> bk/k1Index.dat", Left::record},
           {"rename bk/.k1Index.txt.vorquill-XXXXXX -> bk/k1Index.txt", Left::record},
           {"remove bk/.k1-backup.syx.vorquill-XXXXXX", Left::record},
           {"remove bk/.k1Index.dat.vorquill-XXXXXX", Left::record},
           {"remove bk/.k1Index.txt.vorquill-XXXXXX", Left::record},
           // The renames are on disk before the record goes.
           {"flush folder bk", Left::record},
           {"remove bk/.k1Index.update", Left::fresh},
           {"flush folder bk", Left::fresh},
           {"unlock bk", Left::fresh},
       }},
      {"a library into a new folder",
       [](const TempDir&) {},
       [](DurableFiles& disk, const TempDir& dir) { writeSample(dir, 8, false, disk); },
       "lib",
       {"k1Index.dat", "k1Index.txt"},
       {"lib/k1Index.dat", "lib/k1Index.txt"},
       {
           {"lock lib", Left::old},
           {"write and flush lib/.k1Index.dat.vorquill-XXXXXX", Left::old},
           {"write and flush lib/.k1Index.txt.vorquill-XXXXXX", Left::old},
           {"write and flush lib/..k1Index.update.vorquill-XXXXXX", Left::old},
           {"rename lib/..k1Index.update.vorquill-XXXXXX -> lib/.k1Index.update", Left::record},
           {"flush folder lib", Left::record},
           // Without --force a new name never goes over a file that appeared meanwhile.
           {"place lib/.k1Index.dat.vorquill-XXXXXX -> lib/k1Index.dat", Left::record},
           {"place lib/.k1Index.txt.vorquill-XXXXXX -> lib/k1Index.txt", Left::record},
           {"remove lib/.k1Index.dat.vorquill-XXXXXX", Left::record},
           {"remove lib/.k1Index.txt.vorquill-XXXXXX", Left::record},
           {"flush folder lib", Left::record},
           {"remove lib/.k1Index.update", Left::fresh},
           {"flush folder lib", Left::fresh},
           {"unlock lib", Left::fresh},
       }},
  };
  if (!linksHere()) return all;
  all.push_back({"a library whose data file is a link into another folder, --force",
                 [](const TempDir& dir) {
                   writeSample(dir, 3, false);
                   fs::create_directory(dir.path() / "store");
                   fs::rename(dir.path() / "lib/k1Index.dat", dir.path() / "store/k1Index.dat");
                   fs::create_symlink(dir.path() / "store/k1Index.dat", dir.path() / "lib/k1Index.dat");
                 },
                 [](DurableFiles& disk, const TempDir& dir) { writeSample(dir, 8, true, disk); },
                 "lib",
                 {"k1Index.dat", "k1Index.txt"},
                 {"store/k1Index.dat", "lib/k1Index.txt"},
                 {
                     {"lock lib", Left::old},
                     // The new file goes beside the one the link leads to.
                     {"write and flush store/.k1Index.dat.vorquill-XXXXXX", Left::old},
                     {"write and flush lib/.k1Index.txt.vorquill-XXXXXX", Left::old},
                     {"write and flush lib/..k1Index.update.vorquill-XXXXXX", Left::old},
                     {"rename lib/..k1Index.update.vorquill-XXXXXX -> lib/.k1Index.update", Left::record},
                     {"flush folder lib", Left::record},
                     {"rename store/.k1Index.dat.vorquill-XXXXXX -> store/k1Index.dat", Left::record},
                     {"rename lib/.k1Index.txt.vorquill-XXXXXX -> lib/k1Index.txt", Left::record},
                     {"remove store/.k1Index.dat.vorquill-XXXXXX", Left::record},
                     {"remove lib/.k1Index.txt.vorquill-XXXXXX", Left::record},
                     {"flush folder lib", Left::record},
                     {"flush folder store", Left::record},
                     {"remove lib/.k1Index.update", Left::fresh},
                     {"flush folder lib", Left::fresh},
                     {"unlock lib", Left::fresh},
                 }});
  return all;
}

const std::vector<Replacement>& replacements() {
  static const std::vector<Replacement> all = makeReplacements();
  return all;
}

TEST(DurableReplace, EachFileIsOnDiskBeforeTheRecordAndTheRenamesBeforeItGoes) {
  for (const Replacement& replacement : replacements()) {
    TempDir dir;
    replacement.before(dir);
    RecordingFiles disk(dir.path());
    replacement.write(disk, dir);
    std::vector<std::string> expected;
    for (const Step& step : replacement.steps) expected.push_back(step.step);
    EXPECT_EQ(disk.steps(), expected) << replacement.what;
    EXPECT_EQ(filesIn(dir.path() / replacement.folder), replacement.names) << replacement.what;
  }
}

TEST(DurableReplace, ACutAfterAnyStepOrInTheMiddleOfAWriteLeavesTheOldFilesTheNewOrTheRecord) {
  for (const Replacement& replacement : replacements()) {
    Contents old;
    std::vector<std::string> oldNames;
    Contents fresh;
    {
      TempDir dir;
      replacement.before(dir);
      old = contentsOf(dir, replacement.compared);
      oldNames = filesIn(dir.path() / replacement.folder);
      replacement.write(systemDurableFiles(), dir);
      fresh = contentsOf(dir, replacement.compared);
      ASSERT_NE(old, fresh) << replacement.what;
    }
    for (std::size_t done = 0; done <= replacement.steps.size(); ++done) {
      const bool writes =
          done < replacement.steps.size() && std::string(replacement.steps[done].step).rfind("write", 0) == 0;
      for (const bool inTheMiddle : {false, true}) {
        if (inTheMiddle && !writes) continue;
        const Left left = done == 0 ? Left::old : replacement.steps[done - 1].left;
        const std::string when =
            std::string(replacement.what) + ", cut off " +
            (inTheMiddle ? "in the middle of step " + std::to_string(done + 1) : "after step " + std::to_string(done));
        TempDir dir;
        replacement.before(dir);
        RecordingFiles disk(dir.path());
        disk.cutOffAfter(done, inTheMiddle);
        try {
          replacement.write(disk, dir);
        } catch (const std::exception&) {
        }
        ASSERT_TRUE(disk.cutOff() || done == replacement.steps.size()) << when;
        const std::string folder = dir.file(replacement.folder);
        EXPECT_EQ(fs::exists(dir.path() / replacement.folder / ".k1Index.update"), left == Left::record) << when;
        if (left == Left::record) {
          EXPECT_EQ(refusalOf(folder), kRefusal) << when;
        }

        // The next command that writes the folder, or check.
        tool::recoverLibraryFolder(folder);
        EXPECT_EQ(contentsOf(dir, replacement.compared), left == Left::old ? old : fresh) << when;
        EXPECT_EQ(filesIn(dir.path() / replacement.folder), left == Left::old ? oldNames : replacement.names)
            << when << ": leftovers stay";
        if (left != Left::old) {
          EXPECT_EQ(refusalOf(folder), "loaded") << when;
        }
      }
    }
  }
}

}  // namespace
}  // namespace vorquill
