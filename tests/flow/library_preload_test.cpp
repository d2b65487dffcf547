/*
 * Checks that a library loaded through LibraryPreload ends just as one loaded by openLibrary and
 * then buildNameTables, with the same tables or the same failure at the same stage. The cases in
 * kCases describe a library, how to spoil it and which FileSystem reads it, and two tests go
 * through them. One reduces both ways of loading to an Outcome and compares these; the other
 * compares the screens and results of whole program runs. A last test drops preloads that nobody
 * used. The FileSystem has to outlive the preload that reads from it.
 */
#include "flow/library_preload.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/errors.h"
#include "flow/program.h"
#include "host/library_files.h"
#include "support/library_fixture.h"
#include "support/manual_clock.h"
#include "support/scripted_backend.h"
#include "support/scripted_ports.h"
#include "support/temp_dir.h"

namespace vorquill {
namespace {

using namespace vorquill::testing;

// Real files, whose reads fail from a position on: a disk error met while
// the names are read, from whichever thread reads there.
class FailingFromPosition final : public FileSystem {
 public:
  FailingFromPosition(const std::string& directory, std::string name, std::int64_t from)
      : files_(libraryFolderFiles(directory)), name_(std::move(name)), from_(from) {}
  bool isPresent(const std::string& name) override { return files_->isPresent(name); }
  std::unique_ptr<LibraryFile> open(const std::string& name) override {
    auto file = files_->open(name);
    // Only the named file is wrapped. Others are handed on as they are, so one object spoils one
    // file.
    if (name != name_) return file;
    return std::make_unique<Failing>(std::move(file), from_);
  }

 private:
  class Failing final : public LibraryFile {
   public:
    Failing(std::unique_ptr<LibraryFile> file, std::int64_t from) : file_(std::move(file)), from_(from) {}
    std::int64_t length() override { return file_->length(); }
    std::size_t read(std::int64_t position, char* buffer, std::size_t count) override {
      // It is the end of the requested range that counts. With from_ at 1500000, a read of 4096
      // bytes at 1495904 ends exactly there and passes, while one starting a byte later throws.
      if (position + static_cast<std::int64_t>(count) > from_)
        throw ProgramError("read error at " + std::to_string(from_));
      return file_->read(position, buffer, count);
    }

   private:
    std::unique_ptr<LibraryFile> file_;
    std::int64_t from_;
  };

  std::unique_ptr<FileSystem> files_;
  std::string name_;
  std::int64_t from_;
};

// How a load ended: the library's tables, or the failure and where it came.
struct Outcome {
  std::string failure;  // the exception's text, "" for none
  // Tells a failure to open the library from one met while the name tables were built.
  bool failedOpening = false;
  Bytes dataNames, indexNames, indexNamesUpper;
  int patchCount = 0;
  // Compares each field by hand, so a field added to Outcome must be added here or a difference in
  // it goes unnoticed.
  bool operator==(const Outcome& other) const {
    return failure == other.failure && failedOpening == other.failedOpening && dataNames == other.dataNames &&
           indexNames == other.indexNames && indexNamesUpper == other.indexNamesUpper && patchCount == other.patchCount;
  }
};

// The tables stay empty and patchCount stays 0, whatever had been read before the failure.
Outcome failed(const std::exception& error, bool opening) {
  Outcome outcome;
  outcome.failure = error.what();
  outcome.failedOpening = opening;
  return outcome;
}

// The values fill Outcome in the order its fields are declared: no failure, not while opening,
// then the three tables and the count.
Outcome fromLibrary(const Library& library) {
  return {"", false, library.dataNames, library.indexNames, library.indexNamesUpper, library.patchCount};
}

// The reference for loadAhead. Each stage has its own try block, as the exception alone does not
// say which stage threw it.
Outcome loadInOrder(FileSystem& files) {
  Library library;
  try {
    library = openLibrary(files);
  } catch (const std::exception& error) {
    return failed(error, true);
  }
  try {
    buildNameTables(library);
  } catch (const std::exception& error) {
    return failed(error, false);
  }
  return fromLibrary(library);
}

// Follows the same two stages: what waitUntilOpen throws counts as a failure to open, and what
// finish throws as one in the names.
Outcome loadAhead(FileSystem& files) {
  LibraryPreload preload(files);
  try {
    preload.waitUntilOpen();
  } catch (const std::exception& error) {
    return failed(error, true);
  }
  try {
    return fromLibrary(preload.finish());
  } catch (const std::exception& error) {
    return failed(error, false);
  }
}

struct Case {
  const char* what;
  int patches;
  // Runs after the good files are written, and is null when they are to stay good.
  std::function<void(const TempDir&)> spoil;
  // Makes a new FileSystem at each call, so two loads of the same folder share no object.
  std::function<std::unique_ptr<FileSystem>(const TempDir&)> files;
};

std::unique_ptr<FileSystem> plainFiles(const TempDir& dir) { return libraryFolderFiles(dir.path().string()); }

const Case kCases[] = {
    {"a large library", 32767, nullptr, plainFiles},
    {"one patch", 1, nullptr, plainFiles},
    {"no patch", 0, nullptr, plainFiles},
    {"no data file", 5, [](const TempDir& dir) { std::filesystem::remove(dir.file("k1Index.dat")); }, plainFiles},
    {"no index file", 5, [](const TempDir& dir) { std::filesystem::remove(dir.file("k1Index.txt")); }, plainFiles},
    {"margins", 5, [](const TempDir& dir) { dir.write("k1Index.txt", Bytes(200, 'x')); }, plainFiles},
    {"fewer lines than records", 5,
     [](const TempDir& dir) { dir.write("k1Index.txt", dir.read("k1Index.txt").substr(0, 100)); }, plainFiles},
    {"an update cut off", 5, [](const TempDir& dir) { dir.write(".k1Index.update", "x"); }, plainFiles},
    {"a read error in the middle of the data names", 32767, nullptr,
     [](const TempDir& dir) {
       // The position must lie inside the file, hence the large library. If no read reached it,
       // both loads would succeed alike and the case would pass without testing an error.
       return std::make_unique<FailingFromPosition>(dir.path().string(), "k1Index.dat", 1500000);
     }},
    {"a read error in the index names", 32767, nullptr,
     [](const TempDir& dir) {
       return std::make_unique<FailingFromPosition>(dir.path().string(), "k1Index.txt", 900000);
     }},
    {"read errors in both: the data file's comes first", 32767, nullptr,
     [](const TempDir& dir) {
       // The index file fails at a much earlier position than the data file, so a load that
       // reported whichever error it met first could give the wrong one.
       struct Both final : FileSystem {
         explicit Both(const std::string& d) : data(d, "k1Index.dat", 2000000), index(d, "k1Index.txt", 200000) {}
         // Both members look into the same folder, so either could answer this.
         bool isPresent(const std::string& name) override { return data.isPresent(name); }
         std::unique_ptr<LibraryFile> open(const std::string& name) override {
           return name == "k1Index.dat" ? data.open(name) : index.open(name);
         }
         FailingFromPosition data, index;
       };
       return std::make_unique<Both>(dir.path().string());
     }},
};

TEST(LibraryPreload, GivesWhatALoadInOrderGivesAndFailsWhereItFails) {
  for (const Case& c : kCases) {
    TempDir dir;
    const std::vector<std::string> names(static_cast<std::size_t>(c.patches), "Name");
    dir.write("k1Index.dat", fixtureDataFile(names));
    dir.write("k1Index.txt", fixtureIndexFile(fixturePatches(names)));
    if (c.spoil) c.spoil(dir);
    // Each load gets its own files, so nothing the first one opened or read can affect the second.
    const auto inOrderFiles = c.files(dir);
    const auto aheadFiles = c.files(dir);
    const Outcome inOrder = loadInOrder(*inOrderFiles);
    const Outcome ahead = loadAhead(*aheadFiles);
    EXPECT_TRUE(ahead == inOrder) << c.what << ": ahead '" << ahead.failure << "' (opening " << ahead.failedOpening
                                  << "), in order '" << inOrder.failure << "' (opening " << inOrder.failedOpening
                                  << ")";
    // Agreement alone would let both loads be wrong together, so the count is also checked against
    // the case. After a failure it must be 0.
    EXPECT_EQ(inOrder.patchCount, inOrder.failure.empty() ? c.patches : 0) << c.what;
  }
}

TEST(LibraryPreload, AStartUpThatLoadsAheadLooksAndEndsTheSame) {
  for (const Case& c : kCases) {
    TempDir dir;
    const std::vector<std::string> names(static_cast<std::size_t>(c.patches), "Name");
    dir.write("k1Index.dat", fixtureDataFile(names));
    dir.write("k1Index.txt", fixtureIndexFile(fixturePatches(names)));
    if (c.spoil) c.spoil(dir);
    // Index 0 holds the plain run and index 1 the one with a preload, as the bool of the loop
    // below is used as the index.
    std::optional<TextScreen> screens[2];
    RunResult results[2];
    for (const bool ahead : {false, true}) {
      const auto files = c.files(dir);
      // Escape is the only key, which is enough to leave at the first prompt when the library
      // loads.
      ScriptedBackend keys({"\x1B"});
      ManualClock clock;
      ScriptedPorts ports(clock);
      Program program(keys, *files, ports, clock);
      // Set before runProgram starts. As files is declared before program, it is destroyed after
      // it, and so after the preload too.
      if (ahead) program.preload = std::make_unique<LibraryPreload>(*files);
      results[ahead] = runProgram(program);
      screens[ahead] = program.console.screen();
    }
    for (int row = 1; row <= TextScreen::kRows; ++row) {
      EXPECT_EQ(screens[1]->rowText(row), screens[0]->rowText(row)) << c.what << ", row " << row;
    }
    EXPECT_EQ(results[1].exitStatus, results[0].exitStatus) << c.what;
    EXPECT_EQ(results[1].message, results[0].message) << c.what;
    EXPECT_EQ(results[1].diagnostic, results[0].diagnostic) << c.what;
  }
}

TEST(LibraryPreload, OneThatIsNeverTakenEndsWithoutWaitingForTheRest) {
  TempDir dir;
  const std::vector<std::string> names(32767, "Name");
  dir.write("k1Index.dat", fixtureDataFile(names));
  dir.write("k1Index.txt", fixtureIndexFile(fixturePatches(names)));
  const auto files = libraryFolderFiles(dir.path().string());
  // Each preload is destroyed as soon as it is made, with its load hardly begun. All of them use
  // the same files.
  for (int i = 0; i < 20; ++i) LibraryPreload unused(*files);  // as when the terminal is refused
  LibraryPreload taken(*files);
  taken.waitUntilOpen();
  // A full load afterwards shows that the dropped ones left the shared files usable.
  EXPECT_EQ(taken.finish().patchCount, 32767);
}

}  // namespace
}  // namespace vorquill
