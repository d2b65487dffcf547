/*
 * Keeps history entries as files in one folder and gives them back. Calls that change entries take
 * the folder's write lock and write through writeNamed, while readers take the read lock. The
 * .entry file decides whether an entry exists: add writes it last, removeEntryFiles removes it
 * first, and images without one count as strays that the next add clears away. Numbers come from
 * the highest .entry file or the kept next-entry file, whichever gives more, so the kept number
 * must be up to date before an entry is removed.
 */
#include "librarian/history/history_store.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <system_error>
#include <utility>

#include "common/escaped_text.h"
#include "host/durable_files.h"
#include "host/interrupts.h"
#include "host/state_folder.h"
#include "librarian/base/tool_error.h"

namespace vorquill::tool {
namespace {

namespace fs = std::filesystem;

const std::string kEntrySuffix = ".entry";
const std::string kBeforeSuffix = "-before.syx";
const std::string kAfterSuffix = "-after.syx";
const std::string kTemporaryMark = ".vorquill-";
// The number the next entry gets, once the newest entries have been
// removed: a number is never given twice.
const std::string kNextIdName = "next-entry";
constexpr std::size_t kIdDigits = 6;
// Far more than the dumps of any run: a restore of a dozen backups.
constexpr std::uint64_t kMaxFileSize = 64 * 1024 * 1024;

// As the system writes paths: with '\\' on Windows, as cmd takes them.
std::string shown(fs::path path) { return escapedText(path.make_preferred().u8string()); }

std::string idText(int id) {
  std::string digits = std::to_string(id);
  return digits.size() < kIdDigits ? std::string(kIdDigits - digits.size(), '0') + digits : digits;
}

// The id in a name of the history's own files, "000012.entry", or 0.
int idOf(const std::string& name, const std::string& suffix) {
  if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) return 0;
  const std::string digits = name.substr(0, name.size() - suffix.size());
  // 0 can stand for no id because nextId starts at 1. At most 9 digits are taken, which fit a
  // 32-bit int, so stoi cannot overflow.
  if (digits.empty() || digits.size() > 9 ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
    return 0;
  }
  return std::stoi(digits);
}

// What a cut-off write left: ".000012.entry.vorquill-Ab3dE9".
bool isTemporary(const std::string& name) {
  const std::size_t mark = name.rfind(kTemporaryMark);
  // In ".000012.entry.vorquill-Ab3dE9" the mark is at 13, and just the unique part may follow it.
  // Positions 1 to 12 must then be a name the history itself gives, so that hidden files of other
  // origin are not taken for strays.
  if (name.empty() || name[0] != '.' || mark == std::string::npos ||
      name.size() != mark + kTemporaryMark.size() + kUniqueNameLength) {
    return false;
  }
  const std::string of = name.substr(1, mark - 1);
  return of == kNextIdName || idOf(of, kEntrySuffix) > 0 || idOf(of, kBeforeSuffix) > 0 || idOf(of, kAfterSuffix) > 0;
}

struct Listing {
  std::vector<int> entries;      // ids with an .entry file, in order
  std::vector<fs::path> strays;  // temporary files, and images of no entry
  std::vector<fs::path> files;   // the history's own files
};

// Whether the history's folder is there; throws ToolError when something
// else has its name or it cannot be looked at.
bool folderThere(const fs::path& folder) {
  std::error_code error;
  const FileKind kind = fileKindOf(folder.u8string(), true, error);
  if (error) throw ToolError("cannot read the history in " + shown(folder) + ": " + error.message());
  if (kind == FileKind::missing) return false;
  if (kind != FileKind::folder) {
    throw ToolError("cannot read the history: " + shown(folder) + " is " + fileKindName(kind) + ", not a folder");
  }
  return true;
}

// Throws ToolError when the folder cannot be read.
Listing list(const fs::path& folder) {
  Listing listing;
  std::vector<std::pair<int, fs::path>> images;
  std::error_code error;
  fs::directory_iterator entry(folder, error);
  // increment reports a failure through error instead of throwing, so the loop tests error before
  // it touches entry. After the loop a failure becomes a ToolError, and a half-read listing is not
  // returned.
  for (const fs::directory_iterator end; !error && entry != end; entry.increment(error)) {
    const std::string name = entry->path().filename().u8string();
    if (const int id = idOf(name, kEntrySuffix)) {
      listing.entries.push_back(id);
      listing.files.push_back(entry->path());
    } else if (const int image = std::max(idOf(name, kBeforeSuffix), idOf(name, kAfterSuffix))) {
      images.emplace_back(image, entry->path());
      listing.files.push_back(entry->path());
    } else if (isTemporary(name)) {
      listing.strays.push_back(entry->path());
    }
  }
  if (error) throw ToolError("cannot read the history in " + shown(folder) + ": " + error.message());
  // The images are judged only after the whole folder has been read: a directory is listed in no
  // set order, so an image can turn up before its .entry file. binary_search needs the ids sorted.
  std::sort(listing.entries.begin(), listing.entries.end());
  for (const auto& [id, path] : images) {
    if (!std::binary_search(listing.entries.begin(), listing.entries.end(), id)) listing.strays.push_back(path);
  }
  return listing;
}

Bytes readFile(const fs::path& path) {
  const WholeFile file = readWholeFile(path.u8string(), kMaxFileSize);
  switch (file.outcome) {
    case WholeFile::Outcome::read: return file.contents;
    case WholeFile::Outcome::cannotOpen:
    case WholeFile::Outcome::cannotRead: throw ToolError("cannot read " + shown(path) + ": " + file.error.message());
    case WholeFile::Outcome::notRegular:
      throw ToolError(shown(path) + " is " + fileKindName(file.kind) + ", not a regular file");
    case WholeFile::Outcome::tooLarge: break;
  }
  throw ToolError(shown(path) + " is too large for a history file");
}

void syncFolder(const fs::path& folder) {
  if (const std::error_code error = flushFolder(folder.u8string())) {
    throw ToolError("cannot write " + shown(folder) + ": " + error.message());
  }
}

// Writes `bytes` under a temporary name, on disk, then gives the file its
// name: a new one only, or with `replace` over what had it.
void writeNamed(const fs::path& path, const Bytes& bytes, bool replace) {
  std::string temporary;
  const std::string prefix =
      (path.parent_path() / fs::u8path("." + path.filename().u8string() + kTemporaryMark)).u8string();
  if (const std::error_code error = writeNewFile(prefix, bytes, temporary)) {
    if (temporary.empty())
      throw ToolError("cannot create a file in " + shown(path.parent_path()) + ": " + error.message());
    throw ToolError("cannot write " + shown(fs::u8path(temporary)) + ": " + error.message());
  }
  // The result is tested only after the temporary name is removed, so that a failed naming does
  // not leave that file behind.
  const std::error_code error =
      replace ? replaceFile(temporary, path.u8string()) : putInPlace(temporary, path.u8string());
  removeFile(temporary);  // the second name putInPlace may leave
  if (error) throw ToolError("cannot write " + shown(path) + ": " + error.message());
}

HistoryEntry readEntry(const fs::path& folder, int id) {
  const fs::path file = folder / fs::u8path(idText(id) + kEntrySuffix);
  HistoryEntry entry;
  // Reads one of the entry's files and parses it. A ToolError from readFile passes unchanged,
  // since it already names the file; what a parser throws is reported as damage, with the path in
  // front.
  const auto inFile = [&](const std::string& suffix, const auto& parse) {
    const fs::path path = folder / fs::u8path(idText(id) + suffix);
    try {
      return parse(readFile(path));
    } catch (const ToolError&) {
      throw;
    } catch (const std::exception& error) {
      throw ToolError(shown(path) + " is damaged: " + error.what());
    }
  };
  entry = inFile(kEntrySuffix, [](const Bytes& text) { return parseEntryText(text); });
  // A file renamed or copied by hand would otherwise be listed under one number and updated under
  // another.
  if (entry.id != id) throw ToolError(shown(file) + " is damaged: it names entry " + std::to_string(entry.id));
  entry.before = inFile(kBeforeSuffix, parseDumpsFile);
  entry.after = inFile(kAfterSuffix, parseDumpsFile);
  return entry;
}

// The number kept for the next entry; 0 for none.
int keptNextId(const fs::path& folder) {
  const fs::path path = folder / fs::u8path(kNextIdName);
  std::error_code error;
  // A folder from which no entry was removed yet has no such file, and the next number then rests
  // on the .entry files alone.
  if (fileKindOf(path.u8string(), false, error) == FileKind::missing && !error) return 0;
  std::string text = readFile(path);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) {
    throw ToolError(shown(path) + " is damaged: it holds no entry number; remove it to go on (the next entry then " +
                    "takes the number after the newest there is)");
  }
  return std::stoi(text);
}

// If 5 was the newest entry and has been removed, the highest one left is 4 and gives 5, but the
// kept number is 6, so the next entry is 6. An empty folder without a kept number starts at 1.
int nextId(const fs::path& folder, const Listing& listing) {
  return std::max(listing.entries.empty() ? 1 : listing.entries.back() + 1, keptNextId(folder));
}

// Keeps the next entry's number, on disk before an entry is removed, so that
// the number of a removed one is never given again.
void keepNextId(const fs::path& folder, const Listing& listing) {
  writeNamed(folder / fs::u8path(kNextIdName), std::to_string(nextId(folder, listing)) + "\n", true);
  syncFolder(folder);
}

// The folder's lock, or ToolError naming the folder: nobody goes on
// unlocked.
std::unique_ptr<FolderLock> lockFolder(const fs::path& folder, FolderLock::Mode mode) {
  try {
    return std::make_unique<FolderLock>(folder.u8string(), mode);
  } catch (const FolderLockError& failed) {
    throw ToolError(failed.describe(shown(folder)));
  }
}

// Its .entry file first: without it the rest is no entry.
void removeEntryFiles(const fs::path& folder, int id) {
  const std::string stem = idText(id);
  const fs::path file = folder / fs::u8path(stem + kEntrySuffix);
  if (const std::error_code failed = removeFile(file.u8string())) {
    throw ToolError("cannot remove " + shown(file) + ": " + failed.message());
  }
  // A failure here is not reported: the entry is gone already, and images left over show up as
  // strays in list, which the next add tries to remove.
  removeFile((folder / fs::u8path(stem + kBeforeSuffix)).u8string());
  removeFile((folder / fs::u8path(stem + kAfterSuffix)).u8string());
}

}  // namespace

HistoryStore::HistoryStore(std::string folder) : folder_(std::move(folder)) {}

std::string HistoryStore::shownFolder() const { return shown(fs::u8path(folder_)); }

HistoryStore HistoryStore::ofUser() {
  const StateFolder state = userStateFolder();
  if (state.path.empty()) throw ToolError("there is no folder for the history of K1 writes: " + state.problem);
  return HistoryStore(state.path);
}

void HistoryStore::makeFolder() const {
  const fs::path folder = fs::u8path(folder_);
  std::error_code error;
  // A folder that is there already keeps its permissions; owner_all is set just on one made here.
  if (fs::is_directory(folder, error)) return;
  fs::create_directories(folder, error);
  // The sounds of the user's K1 are the user's own.
  if (!error) fs::permissions(folder, fs::perms::owner_all, error);
  if (error) throw ToolError("cannot make the folder " + shown(folder) + " for the history: " + error.message());
}

int HistoryStore::add(HistoryEntry& entry) {
  const fs::path folder = fs::u8path(folder_);
  makeFolder();
  const StopHold hold;
  const auto lock = lockFolder(folder, FolderLock::Mode::write);
  const Listing listing = list(folder);
  // Under the write lock no other run is between writing its images and its .entry file, so images
  // without an entry are leftovers. One of them could carry the very number given next, and
  // writeNamed without replace does not write over a name in use.
  for (const fs::path& stray : listing.strays) removeFile(stray.u8string());
  entry.id = nextId(folder, listing);
  if (entry.time == 0) {
    entry.time =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  }
  const std::string stem = idText(entry.id);
  writeNamed(folder / fs::u8path(stem + kBeforeSuffix), dumpsFileContents(entry.before), false);
  writeNamed(folder / fs::u8path(stem + kAfterSuffix), dumpsFileContents(entry.after), false);
  // The names of the images must be on disk before the .entry file is written, or a crash could
  // leave an entry whose images are missing.
  syncFolder(folder);
  writeNamed(folder / fs::u8path(stem + kEntrySuffix), entryText(entry), false);
  syncFolder(folder);
  return entry.id;
}

void HistoryStore::update(const HistoryEntry& entry) {
  const fs::path folder = fs::u8path(folder_);
  const StopHold hold;
  const auto lock = lockFolder(folder, FolderLock::Mode::write);
  const std::string stem = idText(entry.id);
  // entry.before is not written: the image that add stored stays, and changes to that field are
  // not kept.
  writeNamed(folder / fs::u8path(stem + kAfterSuffix), dumpsFileContents(entry.after), true);
  writeNamed(folder / fs::u8path(stem + kEntrySuffix), entryText(entry), true);
  syncFolder(folder);
}

HistoryStore::Contents HistoryStore::read() const {
  Contents contents;
  const fs::path folder = fs::u8path(folder_);
  if (!folderThere(folder)) return contents;
  const auto lock = lockFolder(folder, FolderLock::Mode::read);
  const Listing listing = list(folder);
  for (const int id : listing.entries) {
    // One unreadable entry must not hide the others, so its fault is noted under its id and the
    // loop goes on.
    try {
      contents.entries.push_back(readEntry(folder, id));
    } catch (const ToolError& damaged) {
      contents.damaged.push_back({id, damaged.what()});
    }
  }
  for (const fs::path& file : listing.files) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(file, error);
    if (!error) contents.bytes += size;
  }
  return contents;
}

HistoryEntry HistoryStore::entry(int id) const {
  const fs::path folder = fs::u8path(folder_);
  std::error_code error;
  // Tested before the lock is asked for, so that a folder that does not exist gives this message
  // too: with an error code, is_regular_file returns false instead of throwing.
  if (!fs::is_regular_file(folder / fs::u8path(idText(id) + kEntrySuffix), error)) {
    throw ToolError("there is no history entry " + std::to_string(id) + " in " + shown(folder) +
                    " ('vorquill-library history' lists them)");
  }
  const auto lock = lockFolder(folder, FolderLock::Mode::read);
  return readEntry(folder, id);
}

void HistoryStore::remove(int id) {
  const fs::path folder = fs::u8path(folder_);
  const StopHold hold;
  const auto lock = lockFolder(folder, FolderLock::Mode::write);
  // The folder is listed while the entry still exists, so that its own number counts toward the
  // one kept.
  keepNextId(folder, list(folder));
  removeEntryFiles(folder, id);
  syncFolder(folder);
}

HistoryStore::Forgotten HistoryStore::forgetBefore(std::int64_t time) {
  Forgotten forgotten;
  const fs::path folder = fs::u8path(folder_);
  if (!folderThere(folder)) return forgotten;
  const StopHold hold;
  const auto lock = lockFolder(folder, FolderLock::Mode::write);
  const Listing listing = list(folder);
  std::vector<HistoryEntry> entries;
  for (const int id : listing.entries) {
    try {
      entries.push_back(readEntry(folder, id));
    } catch (const ToolError&) {
      // Its time is not known: it stays.
    }
  }
  // The readable entries all take part, also those at or after the time, because an entry from
  // before it may have been undone by a later one.
  const std::map<int, int> undone = undoneBy(entries);
  std::vector<int> removing;
  for (HistoryEntry& entry : entries) {
    if (entry.time >= time) continue;
    const bool unfinished =
        entry.state == HistoryEntry::State::writing || entry.state == HistoryEntry::State::auditioning;
    // Being undone outweighs being unfinished: a send cut off in state writing that a later undo
    // has put back needs no keeping and goes to removing. An entry kept as unfinished is moved out
    // of the list, which is not read again after this loop.
    if (unfinished && undone.count(entry.id) == 0) {
      forgotten.unfinished.push_back(std::move(entry));
    } else {
      removing.push_back(entry.id);
    }
  }
  // With nothing to remove, the folder stays untouched. Otherwise the next number is kept once,
  // before the first removal, and one flush at the end covers all the removals.
  if (removing.empty()) return forgotten;
  keepNextId(folder, listing);
  for (const int id : removing) removeEntryFiles(folder, id);
  syncFolder(folder);
  forgotten.removed = static_cast<int>(removing.size());
  return forgotten;
}

}  // namespace vorquill::tool
