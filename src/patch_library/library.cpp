#include "patch_library/library.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/command_words.h"
#include "common/errors.h"
#include "common/escaped_text.h"
#include "common/upper_case.h"

namespace vorquill {

using namespace libraryFormat;

namespace {

// Bytes per read while the tables are built: one large positioned read
// stands for many 10-byte ones and gives the same bytes. Small enough to
// come from the heap and be reused for both tables.
constexpr std::int64_t kBytesPerRead = 64 * 1024;

// The byte of `text` to look for first: one that names hold few of. Blanks
// pad every name and digits number many, so a letter or a sign goes first.
std::size_t anchorOf(const Bytes& text) {
  const auto rank = [](char c) { return c == ' ' ? 2 : (c >= '0' && c <= '9') ? 1 : 0; };
  std::size_t anchor = 0;
  for (std::size_t i = 1; i < text.size(); ++i) {
    if (rank(text[i]) < rank(text[anchor])) anchor = i;
  }
  return anchor;
}

// The first occurrence of `text` in `table` at or after `from`, or npos.
// memchr jumps from one place of the anchor byte to the next, where a
// byte-wise search would stop at every blank of the padded names.
std::size_t findFrom(const Bytes& table, const Bytes& text, std::size_t from) {
  if (from > table.size()) return Bytes::npos;
  if (text.empty()) return from;
  if (text.size() > table.size() - from) return Bytes::npos;
  const std::size_t anchor = anchorOf(text);
  const char* const first = table.data() + from + anchor;  // the anchor of the first candidate
  const char* const last = table.data() + table.size() - text.size() + anchor;
  for (const char* at = first; at <= last;) {
    const void* hit = std::memchr(at, text[anchor], static_cast<std::size_t>(last - at) + 1);
    if (hit == nullptr) break;
    const char* const start = static_cast<const char*>(hit) - anchor;
    if (std::memcmp(start, text.data(), text.size()) == 0) return static_cast<std::size_t>(start - table.data());
    at = static_cast<const char*>(hit) + 1;
  }
  return Bytes::npos;
}

// The two passes of recordsOfPatches over the valid patches `first` to
// `last`, given which of the patches' `names` (0 to names - 1) a slot's ten
// bytes are, or -1 for none.
template <class NameId>
std::vector<int> recordsByRank(const Library& library, int first, int last, int names, const NameId& nameId) {
  const auto count = static_cast<std::size_t>(last - first + 1);
  const auto slotAt = [](const Bytes& table, int slot) {
    return table.data() + static_cast<std::size_t>(slotSize) * static_cast<std::size_t>(slot);
  };
  // Each patch's name, and how many lines of that name come before it.
  std::vector<int> nameOf(count);
  std::vector<int> rank(count);
  std::vector<int> lines(static_cast<std::size_t>(names), 0);
  for (int k = 1; k <= last; ++k) {
    const int id = nameId(slotAt(library.indexNames, k));
    if (id < 0) continue;
    int& seen = lines[static_cast<std::size_t>(id)];
    if (k >= first) {
      nameOf[static_cast<std::size_t>(k - first)] = id;
      rank[static_cast<std::size_t>(k - first)] = seen;
    }
    ++seen;
  }
  // The records of each name in order, as many as it has lines up to `last`;
  // a name's records begin at start[id] in `records`.
  std::vector<std::size_t> start(static_cast<std::size_t>(names) + 1, 0);
  for (std::size_t id = 0; id < lines.size(); ++id) start[id + 1] = start[id] + static_cast<std::size_t>(lines[id]);
  std::vector<int> records(start.back());
  std::vector<int> found(static_cast<std::size_t>(names), 0);
  int unfinished = names;
  for (int r = 1; r <= library.patchCount && unfinished > 0; ++r) {
    const int id = nameId(slotAt(library.dataNames, r));
    if (id < 0) continue;
    const auto i = static_cast<std::size_t>(id);
    if (found[i] == lines[i]) continue;
    records[start[i] + static_cast<std::size_t>(found[i]++)] = r;
    if (found[i] == lines[i]) --unfinished;
  }
  std::vector<int> result(count, 0);
  for (std::size_t p = 0; p < count; ++p) {
    const auto i = static_cast<std::size_t>(nameOf[p]);
    if (rank[p] > 0 && rank[p] < found[i]) {
      result[p] = records[start[i] + static_cast<std::size_t>(rank[p])];
      continue;
    }
    // The first record of the name. A name with a NUL in it can also stand
    // across two slots, where findName finds it: its answer stays the rule.
    const Bytes name = Library::slotName(library.indexNames, first + static_cast<int>(p));
    result[p] = name.find('\0') != Bytes::npos ? findName(library.dataNames, name)
                : found[i] > 0                 ? records[start[i]]
                                               : 0;
  }
  return result;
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

int Library::recordOfPatch(int patch) const { return recordsOfPatches(*this, patch, patch).front(); }

Bytes Library::slotName(const Bytes& table, int slot) {
  const auto offset = static_cast<std::size_t>(slotSize) * static_cast<std::size_t>(slot);
  if (slot < 0 || offset >= table.size()) return Bytes();
  return table.substr(offset, nameLength);
}

namespace {

// The advice is laid out for a terminal of 80 columns, its last one free.
constexpr std::size_t kAdviceWidth = 79;
// What a way makes goes beside its command when it has this room at least,
// else on a line of its own under it.
constexpr std::size_t kNarrowestColumn = 24;
constexpr std::size_t kUnderIndent = 6;

// Columns of UTF-8 text: one per character.
std::size_t columnsOf(const std::string& text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// `words` from `column` on, as many on a line as fit, the lines after the
// first from `column` too.
std::string besideAt(std::string line, std::size_t column, const std::string& words) {
  std::string text;
  std::size_t used = columnsOf(line);
  bool first = true;
  for (std::size_t start = 0; start < words.size();) {
    const std::size_t blank = std::min(words.find(' ', start), words.size());
    const std::string word = words.substr(start, blank - start);
    start = blank + 1;
    if (!first && used + 1 + word.size() > kAdviceWidth) {
      text += line + "\n";
      line = std::string(column, ' ') + word;
      used = column + word.size();
    } else {
      line += (first ? std::string(column > used ? column - used : 0, ' ') : std::string(" ")) + word;
      used = columnsOf(line);
    }
    first = false;
  }
  return text + line + "\n";
}

}  // namespace

std::string noLibraryAdvice(const std::string& folder, const std::string& shownFolder) {
  return "no library in " + shownFolder + "; make one there with one of:\n" + waysToMakeALibrary(folder);
}

std::string waysToMakeALibrary(const std::string& folder) {
  const std::string to = " -o " + commandWord(systemPath(folder));
  const std::pair<std::string, std::string> ways[] = {
      {"vorquill-library build" + to + " FILE ...", "the singles of SysEx dumps and MIDI files"},
      {"vorquill-library backup" + to, "the singles the K1 holds"},
      {"vorquill-library sample" + to, "a sample library of plausible singles"},
  };
  std::size_t width = 0;
  for (const auto& [command, what] : ways) width = std::max(width, columnsOf(command));
  const std::size_t column = 2 + width + 3;
  std::string text;
  for (const auto& [command, what] : ways) {
    text += column + kNarrowestColumn <= kAdviceWidth
                ? besideAt("  " + command, column, what)
                : "  " + command + "\n" + std::string(kUnderIndent, ' ') + what + "\n";
  }
  return text;
}

void checkFilePresent(FileSystem& files, const std::string& fileName) {
  if (!files.isPresent(fileName)) throw MissingFileError(fileName, files.missingReason(fileName));
}

Library openLibrary(FileSystem& files) {
  Library library;
  // Both files are opened under it, so that they are one pair: an open file
  // stays what it was when a writer puts another in its place.
  const std::unique_ptr<ReadLock> lock = files.lockForReading();

  // The pair may be half old, half new: refuse it before a file is opened.
  if (files.exists(updateJournalName)) {
    throw LibraryRefused("Library update interrupted -- run vorquill-library check",
                         updateJournalName +
                             " is left from a vorquill-library command that stopped while it replaced the library; "
                             "vorquill-library check finishes the replacement, or says what to do when that record "
                             "is damaged");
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

NameTableBuild::NameTableBuild(const Library& library) : library_(library) {
  const auto namesPerRead = [](std::int64_t stride) {
    return static_cast<int>(std::max<std::int64_t>(1, (kBytesPerRead - nameLength) / stride + 1));
  };
  data_ = {library.dataFile.get(), 0, recordSize, namesPerRead(recordSize)};
  index_ = {library.indexFile.get(), static_cast<std::int64_t>(headerLineCount) * library.lineLength + nameColumn,
            library.lineLength, namesPerRead(library.lineLength)};
  const auto piecesOf = [&](const Source& source) {
    return (library.patchCount + source.namesPerRead - 1) / source.namesPerRead;
  };
  dataPieces_ = piecesOf(data_);
  pieces_ = dataPieces_ + piecesOf(index_);
}

void NameTableBuild::makeTable(int table) {
  Bytes* const tables[kTables] = {&dataNames_, &indexNames_, &indexNamesUpper_};
  tables[table]->assign(static_cast<std::size_t>(slotSize) * (static_cast<std::size_t>(library_.patchCount) + 1), '\0');
}

void NameTableBuild::build(int piece, std::vector<char>& buffer) {
  const bool isData = piece < dataPieces_;
  const Source& source = isData ? data_ : index_;
  Bytes& table = isData ? dataNames_ : indexNames_;
  const int first = 1 + (isData ? piece : piece - dataPieces_) * source.namesPerRead;  // the first slot
  const int n = std::min(source.namesPerRead, library_.patchCount - first + 1);
  const std::int64_t stride = source.stride;
  const auto wanted = static_cast<std::size_t>((n - 1) * stride + nameLength);
  if (buffer.size() < wanted) buffer.resize(wanted);
  const char* const chunk = buffer.data();
  const std::size_t got = source.file->read(source.first + (first - 1) * stride, buffer.data(), wanted);
  char* const slots = &table[static_cast<std::size_t>(slotSize) * static_cast<std::size_t>(first)];
  // Names the read got whole, then one cut short by the end of the file;
  // bytes missing because the file ends sooner stay NUL, so every slot
  // keeps its place.
  const std::size_t whole =
      got < static_cast<std::size_t>(nameLength) ? 0 : (got - nameLength) / static_cast<std::size_t>(stride) + 1;
  const int complete = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(n), whole));
  for (int i = 0; i < complete; ++i) std::memcpy(slots + slotSize * i, chunk + i * stride, nameLength);
  for (int i = complete; i < n && static_cast<std::size_t>(i * stride) < got; ++i) {
    const auto offset = static_cast<std::size_t>(i * stride);
    std::memcpy(slots + slotSize * i, chunk + offset, got - offset);
  }
  if (!isData) {
    char* const upper = &indexNamesUpper_[static_cast<std::size_t>(slotSize) * static_cast<std::size_t>(first)];
    const auto length = static_cast<std::size_t>(slotSize) * static_cast<std::size_t>(n);
    std::memcpy(upper, slots, length);
    upperCaseInPlace(upper, length);
  }
}

void NameTableBuild::finish(Library& library) {
  library.dataNames = std::move(dataNames_);
  library.indexNames = std::move(indexNames_);
  library.indexNamesUpper = std::move(indexNamesUpper_);
}

void buildNameTables(Library& library) {
  NameTableBuild build(library);
  for (int table = 0; table < NameTableBuild::kTables; ++table) build.makeTable(table);
  std::vector<char> buffer;
  for (int piece = 0; piece < build.pieces(); ++piece) build.build(piece, buffer);
  build.finish(library);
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

std::vector<int> recordsOfPatches(const Library& library, int first, int last) {
  std::vector<int> result(static_cast<std::size_t>(std::max(0, last - first + 1)), 0);
  const int from = std::max(first, 1);
  const int to = std::min(last, library.patchCount);
  if (from > to) return result;
  std::vector<int> found;
  if (from == to) {
    // One name, compared where each slot stands.
    const char* const name =
        library.indexNames.data() + static_cast<std::size_t>(slotSize) * static_cast<std::size_t>(from);
    found = recordsByRank(library, from, to, 1,
                          [name](const char* slot) { return std::memcmp(slot, name, nameLength) == 0 ? 0 : -1; });
  } else {
    std::unordered_map<std::string_view, int> ids;
    for (int k = from; k <= to; ++k) {
      const std::string_view name(
          library.indexNames.data() + static_cast<std::size_t>(slotSize) * static_cast<std::size_t>(k), nameLength);
      ids.emplace(name, static_cast<int>(ids.size()));
    }
    found = recordsByRank(library, from, to, static_cast<int>(ids.size()), [&ids](const char* slot) {
      const auto id = ids.find(std::string_view(slot, nameLength));
      return id == ids.end() ? -1 : id->second;
    });
  }
  std::copy(found.begin(), found.end(), result.begin() + (from - first));
  return result;
}

}  // namespace vorquill
