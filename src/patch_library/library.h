#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "k1/single_record.h"
#include "patch_library/file_system.h"

namespace vorquill {

// The library formats, binding for every reader and writer.
namespace libraryFormat {
inline const std::string baseName = "k1Index";
inline const std::string dataFileName = baseName + ".dat";
inline const std::string indexFileName = baseName + ".txt";
// Stands beside the two files while a writer replaces them, so a replacement
// that was cut off can be told and finished.
inline const std::string updateJournalName = "." + baseName + ".update";
constexpr int recordSize = k1Single::recordSize;  // the data file: K1 single records
constexpr int nameLength = k1Single::nameLength;  // bytes 0-9 of a record
constexpr int slotSize = 11;                      // a name and a NUL in the name tables
constexpr int nameColumn = 13;                    // offset of the name in a patch line
constexpr int sectionColumn = 6;                  // offset of the section field
constexpr int sectionLength = 6;
constexpr int headerLineCount = 3;    // lines before patch 1
constexpr int maxLineLength = 80;     // CR LF included
constexpr int maxPatchCount = 32767;  // 16-bit signed
}  // namespace libraryFormat

// The patch library: the data and index files, open for the whole run, and
// the name tables built from them once at start-up. Lines, section fields
// and records are read from the files each time they are needed.
struct Library {
  std::unique_ptr<LibraryFile> dataFile;
  std::unique_ptr<LibraryFile> indexFile;
  int patchCount = 0;
  int lineLength = 0;
  // Slot k (11 bytes at offset 11 * k) holds the name of record or patch k
  // and a NUL; slot 0 is all NUL.
  Bytes dataNames;
  Bytes indexNames;
  Bytes indexNamesUpper;

  // Index line 2 + k, CR LF included; fewer bytes where the file ends.
  Bytes readIndexLine(int patch) const;
  // The 6 section bytes of patch k's line; fewer where the file ends.
  Bytes readSectionField(int patch) const;
  // The 87 bytes of data record r; fewer for an incomplete last record.
  Bytes readDataRecord(int record) const;
  // The data record sent for patch k, by the rule of recordsOfPatches.
  int recordOfPatch(int patch) const;
  // The 10 name bytes of slot k of a table.
  static Bytes slotName(const Bytes& table, int slot);
};

// Opens a file's presence check. Throws MissingFileError.
void checkFilePresent(FileSystem& files, const std::string& fileName);

// Checks and opens both library files, data file first, under the
// folder's lock for reading, and counts the patches; the name tables are
// still empty. Throws MissingFileError,
// LibraryRefused (an unfinished update, the margin and consistency rules)
// and ProgramError.
Library openLibrary(FileSystem& files);
// Reads the names of the records and of the patch lines into the three
// name tables. Throws ProgramError.
void buildNameTables(Library& library);

// The name tables built piece by piece, the data file's names first, then
// the index file's with their upper-cased copies. Each piece has a part of
// the tables and of one file to itself, so several threads may build
// pieces at once.
class NameTableBuild {
 public:
  static constexpr int kTables = 3;

  explicit NameTableBuild(const Library& library);
  // Makes table 0 to kTables - 1 (dataNames, indexNames, indexNamesUpper),
  // all NUL; every piece needs all of them. Throws std::bad_alloc.
  void makeTable(int table);
  int pieces() const { return pieces_; }
  // Fills piece 0 to pieces() - 1, reading through `buffer`, which the
  // calling thread keeps for its next piece. Throws ProgramError.
  void build(int piece, std::vector<char>& buffer);
  // Gives the tables to the library once every piece is built.
  void finish(Library& library);

 private:
  struct Source {
    LibraryFile* file = nullptr;
    std::int64_t first = 0;  // the first name's position
    std::int64_t stride = 0;
    int namesPerRead = 1;
  };

  const Library& library_;
  Source data_;
  Source index_;
  int dataPieces_ = 0;
  int pieces_ = 0;
  Bytes dataNames_;
  Bytes indexNames_;
  Bytes indexNamesUpper_;
};
// Both steps.
Library loadLibrary(FileSystem& files);

// What every program says after "k1Index.dat -- missing file." when a
// library is not there at all: the folder, and the three ways to make one
// in it ("no library in /home/me; make one there with one of:"), a line
// each from waysToMakeALibrary. `folder` is the folder as a command names
// it ("." for the current one), `shownFolder` as the message names it (the
// current one by its path).
std::string noLibraryAdvice(const std::string& folder, const std::string& shownFolder);
// The commands that make a library in `folder` (quoted as the system's
// command line takes it), each with what it makes beside it, or under it,
// in lines that fit 80 columns.
std::string waysToMakeALibrary(const std::string& folder);

// Slot number of the first occurrence of a name in a table, 0 when none.
int findName(const Bytes& table, const Bytes& name);
// The data records that patches `first` to `last` send, one for each, in
// order. The n-th patch line that bears a name takes the n-th data record
// that bears it, or the first (findName's) when there are fewer records of
// the name than lines; 0 when no record bears it, or for a patch the
// library does not have. Where every name is unique, that is the first
// record of the name. The tables are gone through once each, up to `last`:
// one patch costs a pass over the names, every patch not much more.
std::vector<int> recordsOfPatches(const Library& library, int first, int last);
// The first patch after `afterPatch` whose upper-cased name contains the
// upper-cased text, 0 when none. Never wraps round to patch 1.
int searchNames(const Bytes& indexNamesUpper, const Bytes& text, int afterPatch);

}  // namespace vorquill
