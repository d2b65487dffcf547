#include "librarian/files/library_writer.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "common/command_words.h"
#include "common/escaped_text.h"
#include "host/durable_files.h"
#include "host/interrupts.h"
#include "librarian/base/tool_error.h"
#include "librarian/content/backup_image.h"
#include "patch_library/library.h"

namespace vorquill::tool {
namespace fs = std::filesystem;
using namespace libraryFormat;

namespace {

// Every temporary file's name holds this before its unique characters, so
// that what a cut-off run left can be told from the user's own files.
const std::string kTemporaryMark = ".vorquill-";
const std::string kJournalHeader = "vorquill-library update\n";
const std::string kJournalEnd = "end\n";
// Far more than a record of three replacements.
constexpr std::uint64_t kMaxJournalSize = 64 * 1024;
// Far more than a backup's blocks, with the card's, and than the files of
// the largest library the program loads.
constexpr std::uint64_t kMaxCopied = 8 << 20;

// The only files an update record may name: what this tool writes into a
// library folder.
const std::vector<std::string>& folderFileNames() {
  static const std::vector<std::string> names = {dataFileName, indexFileName, kBackupSyxName, kPreviousBackupName};
  return names;
}

// Paths are UTF-8 std::strings on both systems (u8path, u8string); in
// messages with the system's own separator, as its shell takes them (a
// '/' is a switch to cmd).
std::string shown(const fs::path& path) { return escapedPath(path.u8string()); }

// The command that finishes an update cut off in `folder`, as a message
// suggests it.
std::string checkCommand(const fs::path& folder) {
  const std::string name = folder.u8string();
  return "vorquill-library check" +
         (name.empty() || name == "." ? "" : " " + escapedText(commandWord(systemPath(name))));
}

std::string systemError(const std::string& what, const fs::path& path, const std::error_code& error) {
  return what + " " + shown(path) + ": " + error.message();
}

fs::path folderOf(const fs::path& path) { return path.parent_path().empty() ? fs::path(".") : path.parent_path(); }

// Writes the folder's entries to disk, so that renames in it survive a crash.
void syncFolder(DurableFiles& disk, const fs::path& folder) {
  if (const std::error_code error = disk.flushFolder(folder.u8string())) {
    throw ToolError(systemError("cannot write", folder, error));
  }
}

// Writes `bytes` to a new temporary file beside `target`, on disk when this
// returns; returns its path. A failure names the file being written as the
// user names it, `shownTarget`, not the temporary one.
fs::path writeTemporary(DurableFiles& disk, const fs::path& target, const fs::path& shownTarget, const Bytes& bytes) {
  const fs::path folder = folderOf(target);
  std::string path;
  const std::error_code error =
      disk.writeNew((folder / fs::u8path("." + target.filename().u8string() + kTemporaryMark)).u8string(), bytes, path);
  if (error && path.empty()) throw ToolError(systemError("cannot create a file in", folder, error));
  if (error) throw ToolError(systemError("cannot write", shownTarget, error));
  return fs::u8path(path);
}

// Where an output goes: the path itself when nothing or a regular file has
// that name, the regular file when it is a symbolic link to one. Anything
// else (a device, a FIFO, a socket, a folder, a link to one or to nothing)
// is refused and left as it is: `refusal` says what it is.
struct OutputTarget {
  fs::path path;
  bool exists = false;
  std::string refusal;  // "is a FIFO, not a regular file"
  bool leadsNowhere = false;
};
OutputTarget lookAtOutput(DurableFiles& disk, const fs::path& path) {
  std::error_code error;
  const FileKind kind = disk.kindOf(path.u8string(), false, error);
  if (error) throw ToolError(systemError("cannot look at", path, error));
  if (kind == FileKind::missing) return {path, false, "", false};
  if (kind == FileKind::regular) return {path, true, "", false};
  if (kind != FileKind::symbolicLink) return {path, true, "is " + fileKindName(kind) + ", not a regular file", false};
  const FileKind target = disk.kindOf(path.u8string(), true, error);
  if (error || target == FileKind::missing) {
    return {path, true, "is a symbolic link that leads nowhere, not to a regular file", true};
  }
  if (target != FileKind::regular) {
    return {path, true, "is a symbolic link to " + fileKindName(target) + ", not to a regular file", false};
  }
  const fs::path resolved = fs::canonical(path, error);
  if (error) throw ToolError("cannot follow the symbolic link " + shown(path) + ": " + error.message());
  return {resolved, true, "", false};
}

OutputTarget outputTarget(DurableFiles& disk, const fs::path& path) {
  OutputTarget target = lookAtOutput(disk, path);
  if (!target.refusal.empty()) {
    throw ToolError(shown(path) + " " + target.refusal + "; nothing was written" +
                    (target.leadsNowhere ? "" : " (only a regular file is replaced)"));
  }
  return target;
}

// Whether two outputs are one file: one a symbolic link to the other, two
// links to one file, or two names of it.
bool oneFile(DurableFiles& disk, const OutputTarget& a, const OutputTarget& b) {
  if (a.path == b.path) return true;
  if (!a.exists || !b.exists) return false;
  std::error_code error;
  const bool same = disk.sameFile(a.path.u8string(), b.path.u8string(), error);
  if (error) throw ToolError(systemError("cannot look at", a.path, error));
  return same;
}

// Throws ToolError when two of the outputs (`shownPaths` as the user names
// them) lead to one file: writing both would leave one of them in neither.
void refuseSharedFile(DurableFiles& disk, const std::vector<fs::path>& shownPaths,
                      const std::vector<OutputTarget>& targets) {
  for (std::size_t i = 0; i < targets.size(); ++i) {
    for (std::size_t j = i + 1; j < targets.size(); ++j) {
      if (oneFile(disk, targets[i], targets[j])) {
        throw ToolError(shown(shownPaths[i]) + " and " + shown(shownPaths[j]) +
                        " lead to one file; nothing was written (each must be a file of its own)");
      }
    }
  }
}

void refuseExisting(const OutputTarget& target, const fs::path& path, const std::string& what) {
  if (target.exists) {
    throw ToolError(shown(path) + " already exists; nothing was written (--force replaces " + what + ")");
  }
}

void removeName(DurableFiles& disk, const fs::path& path) { disk.remove(path.u8string()); }

// Whether anything has the name, a link to nothing too; where the system
// cannot tell, nothing does.
bool hasName(DurableFiles& disk, const fs::path& path) {
  std::error_code error;
  return disk.kindOf(path.u8string(), false, error) != FileKind::missing;
}

// Whether `name` is one that writeTemporary gives a new `of`.
bool isTemporaryOf(const std::string& name, const std::string& of) {
  const std::string prefix = "." + of + kTemporaryMark;
  return name.size() == prefix.size() + kUniqueNameLength && name.compare(0, prefix.size(), prefix) == 0 &&
         std::all_of(name.begin() + static_cast<long>(prefix.size()), name.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// Removes the temporary files of `names` in `folder` that a cut-off run left.
void removeLeftovers(DurableFiles& disk, const fs::path& folder, const std::vector<std::string>& names) {
  std::error_code error;
  std::vector<fs::path> leftovers;
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
    const std::string name = entry->path().filename().u8string();
    for (const std::string& of : names) {
      if (isTemporaryOf(name, of)) leftovers.push_back(entry->path());
    }
  }
  for (const fs::path& leftover : leftovers) removeName(disk, leftover);
}

// One file of an update: the new file beside the regular file it replaces,
// which is the folder's file itself or the one its symbolic link leads to.
struct Replacement {
  std::string name;  // the file's name in the folder
  fs::path target;
  fs::path temporary;
};

// The record names the folder's file and the new file's name alone, so that
// the folder may move and nothing outside it can be named; a file reached
// through a symbolic link is found again from the link.
Bytes journalText(const std::vector<Replacement>& replacements) {
  Bytes text = kJournalHeader;
  for (const Replacement& replacement : replacements) {
    text += replacement.temporary.filename().u8string() + '\0' + replacement.name + '\0';
  }
  return text + kJournalEnd;
}

// A record that cannot be followed, and why.
struct DamagedRecord {
  std::string reason;
};

// The record's (new file, folder file) names, each checked to be plain and
// of this tool; throws DamagedRecord.
std::vector<std::pair<std::string, std::string>> parseJournal(const Bytes& text) {
  const DamagedRecord notOurs{"it is no update record of vorquill-library"};
  if (text.size() < kJournalHeader.size() + kJournalEnd.size() ||
      text.compare(0, kJournalHeader.size(), kJournalHeader) != 0 ||
      text.compare(text.size() - kJournalEnd.size(), kJournalEnd.size(), kJournalEnd) != 0) {
    throw notOurs;
  }
  std::vector<std::string> names;
  const std::size_t end = text.size() - kJournalEnd.size();
  for (std::size_t at = kJournalHeader.size(); at < end;) {
    const std::size_t nul = text.find('\0', at);
    if (nul == Bytes::npos || nul >= end || nul == at) throw notOurs;
    names.push_back(text.substr(at, nul - at));
    at = nul + 1;
  }
  if (names.empty() || names.size() % 2 != 0) throw notOurs;
  std::vector<std::pair<std::string, std::string>> pairs;
  for (std::size_t i = 0; i < names.size(); i += 2) {
    const std::string& name = names[i + 1];
    const auto& allowed = folderFileNames();
    if (std::find(allowed.begin(), allowed.end(), name) == allowed.end()) {
      throw DamagedRecord{"it names '" + escapedText(name) + "', which is no file of a library folder"};
    }
    for (const auto& earlier : pairs) {
      if (earlier.second == name) throw DamagedRecord{"it names " + name + " twice"};
    }
    pairs.emplace_back(names[i], name);
  }
  return pairs;
}

// Where the record's files are now; throws DamagedRecord for anything that
// is not a regular file of the folder, or reached from it by its link, with
// a new file of this tool's naming beside it.
std::vector<Replacement> resolveJournal(DurableFiles& disk, const fs::path& folder,
                                        const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::vector<Replacement> replacements;
  for (const auto& [temporary, name] : pairs) {
    const OutputTarget target = lookAtOutput(disk, folder / fs::u8path(name));
    if (!target.refusal.empty()) throw DamagedRecord{name + " " + target.refusal};
    const std::string of = target.path.filename().u8string();
    if (!isTemporaryOf(temporary, of)) {
      throw DamagedRecord{"it names '" + escapedText(temporary) + "' as the new " + name +
                          ", which is not how vorquill-library names a new " + name};
    }
    const fs::path path = folderOf(target.path) / fs::u8path(temporary);
    std::error_code error;
    const FileKind kind = disk.kindOf(path.u8string(), false, error);
    if (error) throw ToolError(systemError("cannot look at", path, error));
    if (kind != FileKind::missing && kind != FileKind::regular) {
      throw DamagedRecord{"the new " + name + " " + shown(path) + " is " + fileKindName(kind) + ", not a regular file"};
    }
    for (const Replacement& earlier : replacements) {
      std::error_code unknown;  // where the system cannot tell, the rename tells
      if (earlier.target == target.path || disk.sameFile(earlier.target.u8string(), target.path.u8string(), unknown)) {
        throw DamagedRecord{"it names " + earlier.name + " and " + name + ", which lead to one file"};
      }
    }
    replacements.push_back({name, target.path, path});
  }
  return replacements;
}

std::string damagedText(const fs::path& journal, const std::string& reason) {
  return shown(journal) + " is a damaged update record: " + reason +
         "; nothing was renamed or removed. See that the folder holds the files you want (a cut-off update leaves "
         "its new files as ." +
         dataFileName + kTemporaryMark + "XXXXXX and the like), then remove " + shown(journal);
}

// A file of the folder as the user named the folder.
fs::path shownIn(const fs::path& shownFolder, const std::string& name) {
  return shownFolder == "." ? fs::u8path(name) : shownFolder / fs::u8path(name);
}

// The replacements of the folder's update record; nothing when there is
// none. Throws ToolError for a record that cannot be read or followed.
std::optional<std::vector<Replacement>> readJournal(DurableFiles& disk, const fs::path& folder,
                                                    const fs::path& shownFolder) {
  const fs::path journal = folder / updateJournalName;
  const fs::path shownJournal = shownIn(shownFolder, updateJournalName);
  if (!hasName(disk, journal)) return std::nullopt;
  try {
    std::error_code error;
    const FileKind kind = disk.kindOf(journal.u8string(), false, error);
    if (kind != FileKind::regular) throw DamagedRecord{"it is " + fileKindName(kind) + ", not a regular file"};
    const WholeFile file = disk.readWhole(journal.u8string(), kMaxJournalSize);
    if (file.outcome == WholeFile::Outcome::cannotOpen || file.outcome == WholeFile::Outcome::cannotRead) {
      throw ToolError(systemError("cannot read", shownJournal, file.error));
    }
    if (file.outcome != WholeFile::Outcome::read) throw DamagedRecord{"it is no update record of vorquill-library"};
    return resolveJournal(disk, folder, parseJournal(file.contents));
  } catch (const DamagedRecord& damaged) {
    throw ToolError(damagedText(shownJournal, damaged.reason));
  }
}

// Puts in place what a cut-off replacement had written, then removes every
// leftover. True when there was a replacement to finish. The folder lock is
// held.
bool recoverLocked(DurableFiles& disk, const fs::path& folder, const fs::path& shownFolder) {
  const fs::path journal = folder / updateJournalName;
  const auto replacements = readJournal(disk, folder, shownFolder);
  if (replacements) {
    // The record is on disk only once every new file is: finish, never undo.
    std::vector<fs::path> folders = {folder};
    for (const Replacement& replacement : *replacements) {
      if (!hasName(disk, replacement.temporary)) continue;  // in place already
      if (const std::error_code failed =
              disk.replace(replacement.temporary.u8string(), replacement.target.u8string())) {
        throw ToolError(systemError("cannot finish the library update that was cut off: cannot rename",
                                    replacement.temporary, failed));
      }
      // A rename onto a second link of the same file leaves both names.
      removeName(disk, replacement.temporary);
      folders.push_back(folderOf(replacement.target));
    }
    for (const fs::path& each : folders) syncFolder(disk, each);
    if (const std::error_code failed = disk.remove(journal.u8string())) {
      throw ToolError(systemError("cannot remove", journal, failed));
    }
    syncFolder(disk, folder);
  }
  std::vector<std::string> leftovers = folderFileNames();
  leftovers.push_back(updateJournalName);
  removeLeftovers(disk, folder, leftovers);
  return replacements.has_value();
}

fs::path givenFolder(const std::string& directory) { return directory.empty() ? fs::path(".") : fs::u8path(directory); }

fs::path existingFolder(const std::string& directory) {
  std::error_code error;
  const fs::path folder = fs::canonical(givenFolder(directory), error);
  if (error) throw ToolError("cannot use the folder " + escapedPath(directory) + ": " + error.message());
  return folder;
}

const char* const kNothingWritten = "nothing was written";

// The folder's lock, or a ToolError that names it and says `nothingDone`:
// nobody goes on unlocked. `shownFolder` is the folder as the user named it.
std::unique_ptr<DurableFiles::Lock> lockFolder(DurableFiles& disk, const fs::path& folder, const fs::path& shownFolder,
                                               FolderLock::Mode mode, const std::string& nothingDone) {
  try {
    return disk.lock(folder.u8string(), mode);
  } catch (const FolderLockError& failed) {
    throw ToolError(failed.describe(shown(shownFolder)) + "; " + nothingDone);
  }
}

// Writes the update record in place: from then on the replacement is
// finished, by this run or the next.
void writeJournal(DurableFiles& disk, const fs::path& folder, const fs::path& shownFolder,
                  const std::vector<Replacement>& replacements) {
  const fs::path journal = folder / updateJournalName;
  const fs::path shownJournal = shownIn(shownFolder, updateJournalName);
  const fs::path temporary = writeTemporary(disk, journal, shownJournal, journalText(replacements));
  if (const std::error_code error = disk.replace(temporary.u8string(), journal.u8string())) {
    removeName(disk, temporary);
    throw ToolError(systemError("cannot write", shownJournal, error));
  }
  syncFolder(disk, folder);
}

}  // namespace

void refuseOutputs(const std::string& directory, const std::vector<std::string>& names, bool force,
                   const std::string& what, DurableFiles& disk) {
  const fs::path dir = givenFolder(directory);
  std::vector<fs::path> paths;
  std::vector<OutputTarget> targets;
  for (const std::string& name : names) {
    paths.push_back(dir / name);
    targets.push_back(outputTarget(disk, paths.back()));
    if (!force) refuseExisting(targets.back(), paths.back(), what);
  }
  refuseSharedFile(disk, paths, targets);
}

void refuseLibraryOutputs(const std::string& directory, bool force) {
  refuseOutputs(directory, {dataFileName, indexFileName}, force, "the library");
}

bool recoverLibraryFolder(const std::string& directory, DurableFiles& disk) {
  const fs::path folder = existingFolder(directory);
  const StopHold hold;
  const auto lock = lockFolder(disk, folder, givenFolder(directory), FolderLock::Mode::write, kNothingWritten);
  return recoverLocked(disk, folder, givenFolder(directory));
}

void refuseUnfinishedUpdate(const std::string& directory, DurableFiles& disk) {
  const fs::path folder = existingFolder(directory);
  const auto lock = lockFolder(disk, folder, givenFolder(directory), FolderLock::Mode::read, "nothing was read");
  if (readJournal(disk, folder, givenFolder(directory))) {
    const std::string prefix = directory.empty() || directory == "." ? "" : escapedPath(directory) + ": ";
    throw ToolError(prefix + "a library update was cut off; '" + checkCommand(fs::u8path(directory)) +
                    "' finishes it; nothing was read");
  }
}

std::vector<bool> writeFolderFiles(const std::string& directory, std::vector<FolderFile> files, bool force,
                                   const std::string& what, DurableFiles& disk) {
  const fs::path dir = givenFolder(directory);
  std::error_code error;
  fs::create_directories(dir, error);
  if (error) throw ToolError("cannot make the folder " + shown(dir) + ": " + error.message());
  const fs::path folder = existingFolder(directory);
  const StopHold hold;
  const auto lock = lockFolder(disk, folder, dir, FolderLock::Mode::write, kNothingWritten);
  recoverLocked(disk, folder, dir);
  // What is made of the folder's files, as they are now that no other run
  // can change them.
  std::vector<bool> written;
  std::vector<FolderFile> writing;
  for (FolderFile& file : files) {
    if (file.make) {
      FolderFile::Found found;
      for (const std::string& name : file.from) {
        found.emplace_back();
        if (!hasName(disk, folder / name)) continue;
        WholeFile read = disk.readWhole((folder / name).u8string(), kMaxCopied);
        if (read.outcome != WholeFile::Outcome::read) {
          throw ToolError("cannot read " + shown(dir / name) + " to keep it" +
                          (read.error ? ": " + read.error.message() : "") + "; " + kNothingWritten);
        }
        found.back() = std::move(read.contents);
      }
      std::optional<Bytes> made = file.make(found);
      written.push_back(made.has_value());
      if (!made) continue;
      file.bytes = std::move(*made);
    } else {
      written.push_back(true);
    }
    writing.push_back(std::move(file));
  }
  files = std::move(writing);

  std::vector<fs::path> paths;
  std::vector<OutputTarget> targets;
  for (const FolderFile& file : files) {
    paths.push_back(dir / file.name);
    targets.push_back(outputTarget(disk, folder / file.name));
    if (!force) refuseExisting(targets.back(), paths.back(), what);
  }
  refuseSharedFile(disk, paths, targets);
  std::vector<Replacement> replacements;
  const auto removeTemporaries = [&] {
    for (const Replacement& replacement : replacements) removeName(disk, replacement.temporary);
  };
  try {
    for (std::size_t i = 0; i < files.size(); ++i) {
      replacements.push_back(
          {files[i].name, targets[i].path, writeTemporary(disk, targets[i].path, paths[i], files[i].bytes)});
    }
    writeJournal(disk, folder, dir, replacements);
  } catch (...) {
    removeTemporaries();
    throw;
  }
  const fs::path journal = folder / updateJournalName;
  const auto undo = [&](const std::string& message) {
    removeName(disk, journal);
    removeTemporaries();
    syncFolder(disk, folder);
    throw ToolError(message);
  };
  for (std::size_t i = 0; i < replacements.size(); ++i) {
    const Replacement& replacement = replacements[i];
    if (!force) {
      // Never over a file that appeared meanwhile; the files put in place
      // before were new, so taking them away leaves the folder as it was.
      if (const std::error_code failed =
              disk.putInPlace(replacement.temporary.u8string(), replacement.target.u8string())) {
        for (std::size_t j = 0; j < i; ++j) removeName(disk, replacements[j].target);
        undo(systemError("cannot put the files into", dir, failed) + "; nothing was written");
      }
    } else if (const std::error_code failed =
                   disk.replace(replacement.temporary.u8string(), replacement.target.u8string())) {
      if (i == 0) undo(systemError("cannot put the files into", dir, failed) + "; nothing was replaced");
      // A file is new already: the record stays, and check finishes the
      // update.
      throw ToolError(systemError("cannot put the files into", dir, failed) + "; the update is cut off: '" +
                      checkCommand(dir) + "' finishes it");
    }
  }
  removeTemporaries();  // the second names putInPlace leaves
  syncFolder(disk, folder);
  for (const Replacement& replacement : replacements) {
    if (folderOf(replacement.target) != folder) syncFolder(disk, folderOf(replacement.target));
  }
  if (const std::error_code failed = disk.remove(journal.u8string())) {
    throw ToolError(systemError("cannot remove", journal, failed));
  }
  syncFolder(disk, folder);
  return written;
}

void checkFolderTakes(const std::string& directory, std::uint64_t bytes, const std::string& nothingDone,
                      DurableFiles& disk) {
  const fs::path given = givenFolder(directory);
  fs::path folder = given;
  std::error_code error;
  while (!fs::is_directory(folder, error) && folder.has_parent_path() && folder.parent_path() != folder) {
    folder = folder.parent_path();
  }
  if (!fs::is_directory(folder, error)) folder = ".";
  std::string path;
  const std::error_code failed =
      disk.writeNew((folder / fs::u8path("." + std::string(kBackupSyxName) + kTemporaryMark)).u8string(),
                    Bytes(static_cast<std::size_t>(bytes), '\0'), path);
  if (!path.empty()) disk.remove(path);
  if (failed) throw ToolError("cannot write into " + shown(given) + ": " + failed.message() + "; " + nothingDone);
}

void writeLibrary(const std::string& directory, const Bytes& data, const Bytes& index, bool force, DurableFiles& disk) {
  writeFolderFiles(directory, {{dataFileName, data}, {indexFileName, index}}, force, "the library", disk);
}

void writeWholeFile(const std::string& path, const Bytes& bytes, bool force, DurableFiles& disk) {
  const fs::path given = fs::u8path(path);
  OutputTarget target = outputTarget(disk, given);
  if (!force) refuseExisting(target, given, "it");
  const fs::path folder = folderOf(target.path);
  const StopHold hold;
  const auto lock = lockFolder(disk, folder, folderOf(given), FolderLock::Mode::write, kNothingWritten);
  removeLeftovers(disk, folder, {target.path.filename().u8string()});
  const fs::path temporary = writeTemporary(disk, target.path, given, bytes);
  try {
    // What stands there now, should it have changed since the check.
    target = outputTarget(disk, given);
    if (!force) refuseExisting(target, given, "it");
  } catch (...) {
    removeName(disk, temporary);
    throw;
  }
  const std::error_code failed = force ? disk.replace(temporary.u8string(), target.path.u8string())
                                       : disk.putInPlace(temporary.u8string(), target.path.u8string());
  if (failed) {
    removeName(disk, temporary);
    throw ToolError(systemError("cannot write", given, failed));
  }
  removeName(disk, temporary);  // the second name putInPlace may leave
  syncFolder(disk, folder);
}

}  // namespace vorquill::tool
