// A replacement of the library cut off at any stage, as its update record
// leaves it: the program refuses the folder, check and every command that
// writes it finish the update, those that only read it touch nothing.
#include "support/library_update.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/errors.h"
#include "host/library_files.h"
#include "librarian/commands/run_tool.h"
#include "librarian/content/sample_library.h"
#include "librarian/files/library_writer.h"
#include "patch_library/library.h"
#include "support/folder_names.h"
#include "support/temp_dir.h"
#include "support/tool_run.h"

namespace vorquill {
namespace {

using namespace vorquill::testing;
namespace fs = std::filesystem;

using Outcome = ToolOutcome;
// The tests run the tool through this name, then judge it by its exit status, the text in err and
// what the folder holds afterwards.
const auto run = runLibraryTool;

// All stages share one record naming both moves; they differ only in which name each fresh file
// lies under. A finished move therefore has to be recognised by its missing new file: in the
// second stage .k1Index.dat.vorquill-Ab12Cd does not exist and k1Index.dat is already fresh, so
// only the index is left to rename.
TEST_F(CutOffUpdate, EveryStageEndsInTheNewLibraryOnceTheRecordStands) {
  const std::string newData = ".k1Index.dat.vorquill-Ab12Cd";
  const std::string newIndex = ".k1Index.txt.vorquill-Ef34Gh";
  const struct {
    const char* stage;
    // True when the fresh file already lies under its final name, false when it still has its
    // temporary one. The data file goes first in these stages, so none has the index moved alone.
    bool dataMoved;
    bool indexMoved;
  } stages[] = {
      {"both new files written", false, false},
      {"the data file in place", true, false},
      {"both in place, the record not yet removed", true, true},
  };
  for (const auto& stage : stages) {
    // The round before ended in the fresh pair, so the old one is written back first. Without this
    // the second stage would start with a fresh index and pass even if check renamed nothing. A
    // file marked as moved then overwrites its old version below.
    dir.write("lib/k1Index.dat", old.data);
    dir.write("lib/k1Index.txt", old.index);
    dir.write("lib/" + (stage.dataMoved ? std::string("k1Index.dat") : newData), fresh.data);
    dir.write("lib/" + (stage.indexMoved ? std::string("k1Index.txt") : newIndex), fresh.index);
    record({{newData, "k1Index.dat"}, {newIndex, "k1Index.txt"}});
    // Refusal is expected in the third stage too, where both files are already fresh: the record's
    // presence keeps the program out, not the contents of the pair.
    EXPECT_EQ(programRefusal(), kRefusal) << stage.stage;

    const Outcome checked = run({"check", folder()});
    EXPECT_EQ(checked.status, 0) << stage.stage << ": " << checked.err;
    EXPECT_NE(checked.err.find("finished a library update that was cut off"), std::string::npos) << checked.err;
    EXPECT_EQ(pairIn(dir, "lib"), fresh) << stage.stage;
    // An exact listing, so the record and both temporary names must be gone, not merely the pair
    // be right.
    EXPECT_EQ(filesIn(folder()), kJustTheLibrary) << stage.stage;
    EXPECT_EQ(programRefusal(), "loaded") << stage.stage;
  }
}

// Each command meets the middle state: the data file in place, the index still under its temporary
// name. The record names newData as well, though no such file exists any more.
TEST_F(CutOffUpdate, CheckAndEveryCommandThatWritesTheFolderFinishItFirst) {
  const std::string newData = ".k1Index.dat.vorquill-Ab12Cd";
  const std::string newIndex = ".k1Index.txt.vorquill-Ef34Gh";
  // The commands need not succeed at their own work: this test never creates none.syx, for one.
  // That is why the loop compares no exit status, only the message and the folder. The sample
  // command does write a library, and its 8 patches must give the same pair as fresh for the
  // comparison to hold.
  const std::vector<std::vector<std::string>> commands = {
      {"check", folder()},
      {"sample", "-o", folder(), "--count", "8", "--force"},
      {"build", "-o", folder(), dir.file("none.syx")},
      {"backup", "-o", folder(), "--midi", "sim:silent", "--channel", "1", "--force"},
  };
  for (const auto& command : commands) {
    // Sets the cut-off state up anew, since the command before has finished it and removed the
    // record.
    dir.write("lib/k1Index.txt", old.index);
    dir.write("lib/" + newIndex, fresh.index);
    dir.write("lib/k1Index.dat", fresh.data);
    record({{newData, "k1Index.dat"}, {newIndex, "k1Index.txt"}});
    const Outcome outcome = run(command);
    EXPECT_NE(outcome.err.find("finished a library update that was cut off"), std::string::npos)
        << command[0] << ": " << outcome.err;
    EXPECT_EQ(pairIn(dir, "lib"), fresh) << command[0];
    EXPECT_EQ(filesIn(folder()), kJustTheLibrary) << command[0];
  }
}

// The folder is in the middle state again, with fresh data beside an old index, which is just the
// mix a reader must not use. Reading commands have to stop at the record and leave the finishing
// to check.
TEST_F(CutOffUpdate, CommandsThatOnlyReadWriteNothingAndSayWhatFinishesIt) {
  const std::string newIndex = ".k1Index.txt.vorquill-Ef34Gh";
  dir.write("lib/k1Index.dat", fresh.data);
  dir.write("lib/" + newIndex, fresh.index);
  // A temporary that the record does not name. Check clears such a file away, so it shows here
  // whether a reading command does any cleaning.
  dir.write("lib/.k1Index.dat.vorquill-Zz99Yy", "a leftover");
  record({{".k1Index.dat.vorquill-Ab12Cd", "k1Index.dat"}, {newIndex, "k1Index.txt"}});
  // Taken once for all four commands, which run on the same folder one after another, so a change
  // made by any of them shows in its own round.
  const std::vector<std::string> before = filesIn(folder());
  const std::vector<std::vector<std::string>> commands = {
      {"list", folder()},
      {"export", "8", "--to", "IA1", "--library", folder(), "-o", dir.file("eight.syx")},
      {"compare", "--library", folder(), "--midi", "sim", "--channel", "1"},
      {"send", "1", "--to", "IA1", "--library", folder(), "--midi", "sim", "--channel", "1"},
  };
  for (const auto& command : commands) {
    const Outcome outcome = run(command);
    EXPECT_EQ(outcome.status, 1) << command[0] << ": " << outcome.err;
    // The advice repeats the folder as it was given to the command, so that the user can run the
    // quoted line as it stands.
    EXPECT_NE(outcome.err.find("a library update was cut off; 'vorquill-library check " + folder() + "' finishes it"),
              std::string::npos)
        << command[0] << ": " << outcome.err;
    EXPECT_EQ(filesIn(folder()), before) << command[0] << ": nothing renamed or removed";
    EXPECT_EQ(dir.read("lib/k1Index.txt"), old.index) << command[0];
    EXPECT_EQ(programRefusal(), kRefusal) << command[0];
  }
  // Export stopped before it made its output file, not only before it filled it.
  EXPECT_FALSE(fs::exists(dir.file("eight.syx")));
  // Shows that the refusals cost nothing: the state they left can still be finished, and the
  // rename of the index completes the fresh pair.
  ASSERT_EQ(run({"check", folder()}).status, 0);
  EXPECT_EQ(pairIn(dir, "lib"), fresh);
}

TEST_F(CutOffUpdate, LeftoversGoButTheUsersOwnFilesStay) {
  dir.write("lib/.k1Index.dat.vorquill-Zz99Yy", "a temporary of a run cut off before its record");
  // The record is itself written under a temporary name, formed like those of the library files: a
  // dot, the final name, then the mark. As .k1Index.update begins with a dot already, the
  // temporary begins with two.
  dir.write("lib/..k1Index.update.vorquill-Xx11Ww", "a record cut off while written");
  // Names close to those of temporaries. The second even carries the mark, but with four
  // characters after it where the temporaries here have six, so cleaning by the prefix alone would
  // delete a user's file.
  const std::vector<std::string> own = {".k1Index.dat.backup", ".k1Index.txt.vorquill-mine", "k1Index.dat.old",
                                        "notes.txt"};
  for (const std::string& name : own) dir.write("lib/" + name, "mine");
  EXPECT_EQ(programRefusal(), "loaded") << "no record: the old pair is whole";
  const Outcome checked = run({"check", folder()});
  EXPECT_EQ(checked.status, 0) << checked.err;
  // Clearing leftovers is not finishing an update: without a record there is nothing to complete,
  // and the message would mislead.
  EXPECT_EQ(checked.err.find("finished"), std::string::npos) << "nothing was finished: " << checked.err;
  std::vector<std::string> expected = own;
  expected.insert(expected.end(), kJustTheLibrary.begin(), kJustTheLibrary.end());
  // The comparison goes by order, and the two lists were merely joined, so the expected names need
  // sorting.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(filesIn(folder()), expected);
  EXPECT_EQ(pairIn(dir, "lib"), old);
}

// Unlike a folder with no record, where the program loads the old pair, this one stays refused: a
// record that cannot be read still counts as a record, and check leaves it in place rather than
// guess at what it covered.
TEST_F(CutOffUpdate, ARecordThatIsNoneOfOursIsReportedAndNothingIsTouched) {
  dir.write("lib/.k1Index.update", "something else\n");
  const Outcome checked = run({"check", folder()});
  EXPECT_EQ(checked.status, 1);
  EXPECT_NE(checked.err.find(shownIn(".k1Index.update") + " is a damaged update record: it is no update record of "
                                                          "vorquill-library; nothing was renamed or removed"),
            std::string::npos)
      << checked.err;
  EXPECT_EQ(pairIn(dir, "lib"), old);
  EXPECT_EQ(programRefusal(), kRefusal) << "the program still refuses";
}

// A record planted in a shared folder, or one that is damaged: whatever it
// names, nothing is renamed or removed, anywhere (a new file that is a link
// is tried with the POSIX tests).
TEST_F(CutOffUpdate, APlantedRecordRenamesNothing) {
  // Files outside the library that a followed path could reach: one to be overwritten, with a
  // temporary beside it named in the tool's own manner, and one to be moved in.
  fs::create_directories(dir.path() / "victim");
  dir.write("victim/important.txt", "important");
  dir.write("victim/.important.txt.vorquill-Ab12Cd", "planted beside it");
  fs::create_directories(dir.path() / "other");
  dir.write("other/payload", "payload");
  // The new data file does exist, so the cases with a bad target are refused for that target and
  // not for a missing source.
  dir.write("lib/.k1Index.dat.vorquill-Ab12Cd", "a new data file");
  const std::string victim = dir.file("victim/important.txt");
  const struct {
    const char* what;
    std::vector<std::pair<std::string, std::string>> moves;
    // The part of the message that tells the cases apart, so that each is refused for its own
    // reason and not by some earlier check.
    const char* says;
  } cases[] = {
      {"an absolute target", {{".k1Index.dat.vorquill-Ab12Cd", victim}}, "which is no file of a library folder"},
      {"a target up and out",
       {{".k1Index.dat.vorquill-Ab12Cd", "../victim/important.txt"}},
       "which is no file of a library folder"},
      {"another file of the folder",
       {{".k1Index.dat.vorquill-Ab12Cd", "notes.txt"}},
       "'notes.txt', which is no file of a library folder"},
      {"an absolute new file",
       {{dir.file("other/payload"), "k1Index.dat"}},
       "which is not how vorquill-library names a new k1Index.dat"},
      {"a new file up and out",
       {{"../other/payload", "k1Index.dat"}},
       "which is not how vorquill-library names a new k1Index.dat"},
      {"a new file without the mark",
       {{"payload", "k1Index.dat"}},
       "'payload' as the new k1Index.dat, which is not how"},
      {"the new file of another",
       {{".k1Index.dat.vorquill-Ab12Cd", "k1Index.txt"}},
       "which is not how vorquill-library names a new k1Index.txt"},
      // Separators and drives as Windows reads them: no name of the folder either.
      {"a target up and out with backslashes",
       {{".k1Index.dat.vorquill-Ab12Cd", "..\\victim\\important.txt"}},
       "which is no file of a library folder"},
      {"a target on a drive",
       {{".k1Index.dat.vorquill-Ab12Cd", "C:important.txt"}},
       "which is no file of a library folder"},
      {"a new file up and out with backslashes",
       {{"..\\other\\payload", "k1Index.dat"}},
       "which is not how vorquill-library names a new k1Index.dat"},
      {"one file twice",
       {{".k1Index.dat.vorquill-Ab12Cd", "k1Index.dat"}, {".k1Index.dat.vorquill-Ab12Cd", "k1Index.dat"}},
       "it names k1Index.dat twice"},
  };
  // One command that would finish the update, one that only reads and one that writes, as all
  // three have to judge the record before they act on it.
  const std::vector<std::vector<std::string>> commands = {
      {"check", folder()},
      {"list", folder()},
      {"sample", "-o", folder(), "--count", "8", "--force"},
  };
  for (const auto& c : cases) {
    // Replaces the record of the case before. The listing is taken after it, so the record itself
    // must also still be there after each command.
    record(c.moves);
    const std::vector<std::string> before = filesIn(folder());
    for (const auto& command : commands) {
      const std::string what = std::string(c.what) + ", " + command[0];
      const Outcome outcome = run(command);
      EXPECT_EQ(outcome.status, 1) << what << ": " << outcome.err;
      EXPECT_NE(outcome.err.find(shownIn(".k1Index.update") + " is a damaged update record: "), std::string::npos)
          << what << ": " << outcome.err;
      EXPECT_NE(outcome.err.find(c.says), std::string::npos) << what << ": " << outcome.err;
      EXPECT_NE(outcome.err.find("nothing was renamed or removed"), std::string::npos) << what << ": " << outcome.err;
      // The tool does not remove a damaged record by itself; the user is told which file to
      // delete.
      EXPECT_NE(outcome.err.find("then remove " + shownIn(".k1Index.update")), std::string::npos)
          << what << ": " << outcome.err;
      EXPECT_EQ(dir.read("victim/important.txt"), "important") << what;
      EXPECT_EQ(filesIn(dir.path() / "victim"),
                (std::vector<std::string>{".important.txt.vorquill-Ab12Cd", "important.txt"}))
          << what;
      EXPECT_EQ(dir.read("other/payload"), "payload") << what;
      EXPECT_EQ(filesIn(folder()), before) << what;
      EXPECT_EQ(pairIn(dir, "lib"), old) << what;
      EXPECT_EQ(programRefusal(), kRefusal) << what;
    }
  }
}

// The files of a library folder, where the index is opened only once
// `beforeIndexOpen` has run: a writer's chance to replace the library
// between the reader's two opens.
class DelayedIndexOpen final : public FileSystem {
 public:
  DelayedIndexOpen(std::unique_ptr<FileSystem> files, std::function<void()> beforeIndexOpen)
      : files_(std::move(files)), beforeIndexOpen_(std::move(beforeIndexOpen)) {}
  bool isPresent(const std::string& name) override { return files_->isPresent(name); }
  std::string missingReason(const std::string& name) override { return files_->missingReason(name); }
  bool exists(const std::string& name) override { return files_->exists(name); }
  // Passed straight on, because the real folder's lock is what the test is about: it has to keep
  // the writer out while the pair is being opened.
  std::unique_ptr<ReadLock> lockForReading() override { return files_->lockForReading(); }
  std::unique_ptr<LibraryFile> open(const std::string& name) override {
    // The exchange empties the member before the call, so the callback runs once even if the index
    // is opened again, and later opens go straight through.
    if (name == libraryFormat::indexFileName && beforeIndexOpen_) std::exchange(beforeIndexOpen_, nullptr)();
    return files_->open(name);
  }

 private:
  std::unique_ptr<FileSystem> files_;
  std::function<void()> beforeIndexOpen_;
};

// The library on disk has 64 patches and the writer brings 8. Opening the index starts the writer
// and gives it time; were it not held back, the reader would join the data file of one library to
// the index of the other.
TEST(ReaderBesideAWriter, OpensTheOldPairOrTheNewOneNeverOneOfEach) {
  TempDir dir;
  ASSERT_EQ(run({"sample", "-o", dir.file("lib"), "--count", "64"}).status, 0);
  const Pair fresh = samplePair(8);
  std::mutex mutex;
  std::condition_variable changed;
  bool replaced = false;
  // Declared outside the callback because the writer is still waiting when the callback returns;
  // it is joined only after the library has been loaded.
  std::thread writer;
  DelayedIndexOpen files(libraryFolderFiles(dir.file("lib")), [&] {
    writer = std::thread([&] {
      tool::writeLibrary(dir.file("lib"), fresh.data, fresh.index, true);
      const std::lock_guard<std::mutex> lock(mutex);
      replaced = true;
      changed.notify_all();
    });
    // Time enough to replace both files, were it not kept out.
    std::unique_lock<std::mutex> lock(mutex);
    // Waiting releases the mutex, so a writer that got through could set the flag and end the wait
    // early. When the lock holds, the flag stays false and the full 500 ms pass. The result is not
    // used: the contents checked below decide.
    changed.wait_for(lock, std::chrono::milliseconds(500), [&] { return replaced; });
  });
  {
    Library library;
    ASSERT_NO_THROW(library = loadLibrary(files));
    EXPECT_EQ(library.patchCount, 64) << "the old pair";
    // A 0 marks a patch found in no record, which is how names from one library looked up in the
    // other's data would show.
    const std::vector<int> sent = recordsOfPatches(library, 1, library.patchCount);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), 0), 0) << "every patch in a record of its own file's pair";
  }
  // The library has gone out of scope by now, so nothing it held can keep the writer waiting. The
  // join must come before the pair is read, or the replacement could still be under way.
  writer.join();
  EXPECT_EQ(pairIn(dir, "lib"), fresh) << "the writer replaced the pair once the reader had opened it";
}

}  // namespace
}  // namespace vorquill
