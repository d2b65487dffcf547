/*
 * Checks the generated sample library from its raw bytes up to a library that has been written,
 * loaded and searched, along with the column layout of index lines and the way the two library
 * files are replaced on disk. The tests build an image of data and index in memory, then either
 * inspect it directly or write it into a fresh temporary folder and read it back. The hashes pin
 * the exact bytes, so a change to the generator or to the line format shows here even when the
 * result is still a valid library. The writer tests look at what is in the folder after a refusal
 * or failure as well as after success.
 */
#include "librarian/content/sample_library.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "console/console.h"
#include "host/library_files.h"
#include "k1/patch_compare.h"
#include "k1/patch_fields.h"
#include "librarian/base/tool_error.h"
#include "librarian/content/backup_image.h"
#include "librarian/files/library_writer.h"
#include "patch_library/library.h"
#include "sim/plausible_patches.h"
#include "support/folder_names.h"
#include "support/k1_dumps.h"
#include "support/manual_clock.h"
#include "support/scripted_backend.h"
#include "support/temp_dir.h"

namespace vorquill {
namespace {

using namespace vorquill::testing;

// Every range problem of a single as one line each, for the failure message.
std::string rangeProblemsOf(const Bytes& record) {
  // The result starts with a newline when there are problems, so it can follow a heading, and is
  // empty when there are none; the caller uses the empty string as its test for a good record.
  std::string lines;
  for (const RangeProblem& problem : rangeProblems(PatchKind::single, record)) lines += "\n  " + describe(problem);
  return lines;
}

// The file access object goes out of scope on return, yet the test goes on to read sections and
// index text through the Library, so a loaded library has to keep what it needs for later reads.
Library loadFrom(const TempDir& dir) {
  ScriptedBackend backend;
  ManualClock clock;
  Console console(backend, clock);
  const auto files = libraryFolderFiles(dir.path().string());
  return loadLibrary(*files);
}

TEST(SampleLibrary, LoadsWithDistinctNamesEveryRecordFoundAndSeveralSections) {
  // A single patch, a count large enough for several sections, and the largest number a patch can
  // have.
  for (const int count : {1, 64, 32767}) {
    TempDir dir;
    const tool::LibraryImage image = tool::makeSampleLibrary(count);
    tool::writeLibrary(dir.path().string(), image.data, image.index, false);
    const Library library = loadFrom(dir);
    ASSERT_EQ(library.patchCount, count);
    std::set<Bytes> names;
    std::set<Bytes> sections;
    for (int k = 1; k <= count; ++k) {
      const Bytes name = Library::slotName(library.indexNames, k);
      names.insert(name);
      // The name comes from line k of the index and is looked up among the names of the data file.
      // Getting k back shows that both files are in the same order and that no earlier record has
      // the name. ASSERT ends the test at the first miss instead of reporting thousands.
      ASSERT_EQ(findName(library.dataNames, name), k) << "patch " << k << " " << name;
      sections.insert(library.readSectionField(k));
    }
    EXPECT_EQ(names.size(), static_cast<std::size_t>(count)) << "names are distinct";
    // A library of one patch has one section only, so the variety is asked for from 64 patches on.
    if (count >= 64) {
      EXPECT_GE(sections.size(), 8u) << count;
    }
    // The cast matters where char is signed: 0x80 and above would be negative there and pass the
    // comparison.
    for (const char byte : image.data) ASSERT_LT(static_cast<unsigned char>(byte), 0x80) << "K1 data bytes are 7-bit";
    EXPECT_LE(library.lineLength, 80);
    EXPECT_NE(library.indexFile->readAt(library.lineLength, 80).find("Name"), Bytes::npos)
        << "line 1 is a column heading";
  }
}

// FNV-1a with 64 bits: xor the byte in, then multiply, with the product wrapping as unsigned
// arithmetic does. Without the cast a negative char would be sign-extended and change the upper
// bits of the hash.
std::uint64_t fnv1a(const Bytes& bytes) {
  std::uint64_t hash = 0xcbf29ce484222325u;
  for (const char byte : bytes) hash = (hash ^ static_cast<unsigned char>(byte)) * 0x100000001b3u;
  return hash;
}

// The sample library is the demo's and the benchmarks' fixture: its bytes
// stay as they were made. (The data changed once, when the generator was
// held to the K1's ranges; the index lines once, when their volumes became
// the K1's 1-100.)
TEST(SampleLibrary, ALargeOneHasEveryPatchInEveryRange) {
  const tool::LibraryImage image = tool::makeSampleLibrary(tool::kMaxSampleCount);
  const auto size = static_cast<std::size_t>(kSingleRecordSize);
  // With the exact size known, the steps below cut whole records only.
  ASSERT_EQ(image.data.size(), size * tool::kMaxSampleCount);
  int faulty = 0;
  // Stops after five faulty patches, so that a generator gone wrong does not flood the log. The
  // offset gives the patch number: 174 / 87 + 1 is patch 3.
  for (std::size_t at = 0; at < image.data.size() && faulty < 5; at += size) {
    const std::string problems = rangeProblemsOf(image.data.substr(at, size));
    if (problems.empty()) continue;
    ++faulty;
    ADD_FAILURE() << "patch " << at / size + 1 << problems;
  }
}

TEST(SampleLibrary, BytesStayAsFirstMade) {
  const struct {
    int count;
    std::uint64_t data;
    std::uint64_t index;
  } cases[] = {
      {1, 0x036748b8b3c82447u, 0x8f0baa02f73cb6c6u},
      {64, 0xbd1c8211c06adafeu, 0x7b1228fc18d0ef22u},
      {32767, 0x728e7c96012a9823u, 0x92ef24b85c978386u},
  };
  // Data and index are hashed apart, so a failure tells which of the two changed. An intended
  // change to either needs new numbers in the table.
  for (const auto& c : cases) {
    const tool::LibraryImage image = tool::makeSampleLibrary(c.count);
    EXPECT_EQ(fnv1a(image.data), c.data) << c.count;
    EXPECT_EQ(fnv1a(image.index), c.index) << c.count;
  }
}

// The Volume column of the index lines sample and backup write is the
// volume the K1 shows, 1-100, at the column's right edge; a stored value no
// K1 holds is its stored number with a "?".
TEST(IndexLines, TheVolumeColumnIsTheK1s) {
  EXPECT_EQ(tool::makeSampleLibrary(2).index,
            "Vorquill sample library: 2 K1 singles        \r\n"
            "   No Sect.  Name       Mode  Sources  Volume\r\n"
            "----- ------ ---------- ----- -------  ------\r\n"
            "    1 Piano  Grand 1    Poly2    2       83  \r\n"    // stored 82
            "    2 Keys   EPiano 1   Poly1    2       61  \r\n");  // stored 60

  // A block dump carries 32 singles, hence the number of records made here.
  std::vector<Bytes> records;
  for (int i = 0; i < 32; ++i) records.push_back(plausibleSingle("Single " + std::to_string(i + 1), 9));
  const struct {
    int volume;
    int polyMode;
  } planted[] = {{0, 0}, {99, 1}, {100, 2}, {127, 0}};
  // The first four records get the edges of the volume range: 0 shows as 1, 99 as 100, while 100
  // and 127 are beyond it and keep their stored number with a "?". Source mode alternates, which
  // gives 2, 4, 2, 4 in the Sources column.
  for (std::size_t i = 0; i < std::size(planted); ++i) {
    setRawValue(field(SingleParam::volume), records[i], 0, planted[i].volume);
    setRawValue(field(SingleParam::polyMode), records[i], 0, planted[i].polyMode);
    setRawValue(field(SingleParam::sourceMode), records[i], 0, static_cast<int>(i % 2));
  }
  const tool::BackupImage backup = tool::backupImage({singleBlockDump(records, 0, 0)});
  const std::size_t width = 52;  // the longest line, the heading, and CR LF
  // Three heading lines and 32 patch lines, padded to one width; the text compared below is the
  // headings and the four planted singles.
  ASSERT_EQ(backup.library.index.size(), 35 * width);
  EXPECT_EQ(backup.library.index.substr(0, 7 * width),
            "K1 backup: 32 singles of the internal memory      \r\n"
            "   No Sect.  Name       Loc  Mode  Sources  Volume\r\n"
            "----- ------ ---------- ---  ----- -------  ------\r\n"
            "    1 IA     Single 1   IA1  Poly1    2        1  \r\n"
            "    2 IA     Single 2   IA2  Poly2    4      100  \r\n"
            "    3 IA     Single 3   IA3  Solo     2      100? \r\n"
            "    4 IA     Single 4   IA4  Poly1    4      127? \r\n");
}

TEST(LibraryWriter, NeverOverwritesWithoutForce) {
  TempDir dir;
  dir.write("k1Index.txt", "precious");
  const tool::LibraryImage image = tool::makeSampleLibrary(3);
  // The index file alone is enough for a refusal, and the refusal has to come before the data file
  // is written: the folder must still have no k1Index.dat.
  EXPECT_THROW(tool::writeLibrary(dir.path().string(), image.data, image.index, false), tool::ToolError);
  EXPECT_EQ(dir.read("k1Index.txt"), "precious");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "k1Index.dat"));

  tool::writeLibrary(dir.path().string(), image.data, image.index, true);
  EXPECT_EQ(dir.read("k1Index.txt"), image.index);
  EXPECT_EQ(dir.read("k1Index.dat"), image.data);
  EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"k1Index.dat", "k1Index.txt"}))
      << "no temporary files are left behind";
}

TEST(LibraryWriter, AFailureBetweenTheTwoFilesLeavesTheOldLibrary) {
  // The index cannot be replaced (its name is a folder with something in
  // it), so the new data file must not stay either.
  TempDir dir;
  dir.write("k1Index.dat", "old data");
  std::filesystem::create_directory(dir.path() / "k1Index.txt");
  dir.write("k1Index.txt/keep", "x");
  const tool::LibraryImage image = tool::makeSampleLibrary(3);
  // Force is on, so the error comes from the failed replacement and not from the check for
  // existing files.
  EXPECT_THROW(tool::writeLibrary(dir.path().string(), image.data, image.index, true), tool::ToolError);
  EXPECT_EQ(dir.read("k1Index.dat"), "old data");
  EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"k1Index.dat", "k1Index.txt"}))
      << "no temporary or backup file is left behind";
}

TEST(LibraryWriter, PatchLineLayout) {
  tool::IndexEntry entry;
  entry.number = 12;
  entry.section = "Brass";
  entry.name = "Fanfare   ";
  entry.freeText = "Poly1";
  // The number is right-aligned in five columns, the section starts at column 6 and is padded to
  // six, the name starts at 13 with ten, and the free text follows at 24.
  const Bytes line = tool::formatPatchLine(entry);
  EXPECT_EQ(line, "   12 Brass  Fanfare    Poly1");
  EXPECT_EQ(line.substr(6, 6), "Brass ");
  EXPECT_EQ(line.substr(13, 10), "Fanfare   ");
  entry.freeText = Bytes(100, 'x');
  // 78 characters leave room for CR LF in a line of 80. The text starts at column 24, so 54 of the
  // 100 characters are kept.
  EXPECT_EQ(tool::formatPatchLine(entry).size(), 78u) << "cut to fit a line of 80";
}

}  // namespace
}  // namespace vorquill
