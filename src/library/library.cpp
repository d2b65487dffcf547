#include "library/library.h"

#include <string.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/errors.h"
#include "common/upper_case.h"

namespace vorquill {

using namespace libraryFormat;

namespace {

// Bytes per read while the tables are built: one large positioned read
// stands for many 10-byte ones and gives the same bytes. Small enough to
// come from the heap and be reused for both tables.
constexpr std::int64_t kBytesPerRead = 64 * 1024;

// A name table of `count` slots whose names are the 10 bytes at
// first + (k - 1) * stride, k = 1 to count. Bytes missing because the file
// ends sooner stay NUL, so every slot keeps its place.
Bytes buildNameTable(LibraryFile& file, std::int64_t first, std::int64_t stride, int count) {
  Bytes table(static_cast<std::size_t>(slotSize) * (static_cast<std::size_t>(count) + 1), '\0');
  if (count == 0) return table;
  const int namesPerRead = static_cast<int>(std::max<std::int64_t>(1, (kBytesPerRead - nameLength) / stride + 1));
  std::vector<char> chunk(static_cast<std::size_t>((std::min(namesPerRead, count) - 1) * stride + nameLength));
  for (int k0 = 1; k0 <= count; k0 += namesPerRead) {
    const int n = std::min(namesPerRead, count - k0 + 1);
    const std::int64_t start = first + (k0 - 1) * stride;
    const std::size_t got = file.read(start, chunk.data(), static_cast<std::size_t>((n - 1) * stride + nameLength));
    char* const slots = &table[static_cast<std::size_t>(slotSize) * static_cast<std::size_t>(k0)];
    // Names the read got whole, then those cut short by the end of the file.
    const std::size_t whole =
        got < static_cast<std::size_t>(nameLength) ? 0 : (got - nameLength) / static_cast<std::size_t>(stride) + 1;
    const int complete = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(n), whole));
    for (int i = 0; i < complete; ++i) {
      std::memcpy(slots + slotSize * i, chunk.data() + i * stride, nameLength);
    }
    for (int i = complete; i < n && static_cast<std::size_t>(i * stride) < got; ++i) {
      const auto offset = static_cast<std::size_t>(i * stride);
      std::memcpy(slots + slotSize * i, chunk.data() + offset, got - offset);
    }
  }
  return table;
}

// The first occurrence of `text` in `table` at or after `from`, or npos.
// memmem skips ahead where a byte-wise search would stop at every blank.
std::size_t findFrom(const Bytes& table, const Bytes& text, std::size_t from) {
  if (from > table.size()) return Bytes::npos;
  if (text.empty()) return from;
  const void* found = ::memmem(table.data() + from, table.size() - from, text.data(), text.size());
  return found == nullptr ? Bytes::npos : static_cast<std::size_t>(static_cast<const char*>(found) - table.data());
}

}  // namespace

Bytes Library::readIndexLine(int patch) const {
  const std::int64_t position = static_cast<std::int64_t>(headerLineCount + patch - 1) * lineLength;
  return indexFile->readAt(position, static_cast<std::size_t>(lineLength));
}

Bytes Library::readSectionField(int patch) const {
  const std::int64_t position = static_cast<std::int64_t>(headerLineCount + patch - 1) * lineLength + sectionColumn;
  return indexFile->readAt(position, sectionLength);
}

Bytes Library::readDataRecord(int record) const {
  return dataFile->readAt(static_cast<std::int64_t>(record - 1) * recordSize, recordSize);
}

int Library::recordOfPatch(int patch) const { return findName(dataNames, slotName(indexNames, patch)); }

Bytes Library::slotName(const Bytes& table, int slot) {
  const auto offset = static_cast<std::size_t>(slotSize) * static_cast<std::size_t>(slot);
  if (slot < 0 || offset >= table.size()) return Bytes();
  return table.substr(offset, nameLength);
}

void checkFilePresent(FileSystem& files, const std::string& fileName) {
  if (!files.isPresent(fileName)) throw MissingFileError(fileName, files.missingReason(fileName));
}

Library openLibrary(FileSystem& files) {
  Library library;

  // The pair may be half old, half new: refuse it before a file is opened.
  if (files.exists(updateJournalName)) {
    throw LibraryRefused("Library update interrupted -- run vorquill-library check",
                         updateJournalName +
                             " is left from a vorquill-library command that stopped while it replaced the library; "
                             "any vorquill-library command on this folder finishes the replacement");
  }

  checkFilePresent(files, dataFileName);
  library.dataFile = files.open(dataFileName);
  const std::int64_t dataLength = library.dataFile->length();
  const std::int64_t count = (dataLength + recordSize / 2) / recordSize;  // 87 is odd: no halves
  if (count > maxPatchCount) {
    throw ProgramError(dataFileName + " holds more than " + std::to_string(maxPatchCount) + " records");
  }
  library.patchCount = static_cast<int>(count);

  checkFilePresent(files, indexFileName);
  library.indexFile = files.open(indexFileName);
  const Bytes firstBytes = library.indexFile->readAt(0, maxLineLength);
  const auto firstCr = firstBytes.find('\r');
  if (firstCr == Bytes::npos || static_cast<int>(firstCr) + 2 > maxLineLength) {
    throw LibraryRefused(indexFileName + " -- margins too wide for display");
  }
  library.lineLength = static_cast<int>(firstCr) + 2;  // the text, the CR and the byte after it
  const std::int64_t needed = static_cast<std::int64_t>(headerLineCount + library.patchCount) * library.lineLength;
  if (library.indexFile->length() < needed) throw LibraryRefused("Mismatched index and data files");
  return library;
}

void buildNameTables(Library& library) {
  library.dataNames = buildNameTable(*library.dataFile, 0, recordSize, library.patchCount);
  library.indexNames =
      buildNameTable(*library.indexFile, static_cast<std::int64_t>(headerLineCount) * library.lineLength + nameColumn,
                     library.lineLength, library.patchCount);
  library.indexNamesUpper = upperCase(library.indexNames);
}

Library loadLibrary(FileSystem& files) {
  Library library = openLibrary(files);
  buildNameTables(library);
  return library;
}

int findName(const Bytes& table, const Bytes& name) {
  const auto found = findFrom(table, name, 0);
  if (found == Bytes::npos) return 0;
  const auto position = static_cast<long>(found) + 1;             // 1-based
  return static_cast<int>((position + slotSize / 2) / slotSize);  // nearest: 11 is odd
}

int searchNames(const Bytes& indexNamesUpper, const Bytes& text, int afterPatch) {
  const auto start = static_cast<std::size_t>(slotSize) * (static_cast<std::size_t>(afterPatch) + 1);
  if (afterPatch < 0 || start >= indexNamesUpper.size()) return 0;
  const auto found = findFrom(indexNamesUpper, upperCase(text), start);
  if (found == Bytes::npos) return 0;
  return static_cast<int>((found + 1) / slotSize);
}

}  // namespace vorquill
