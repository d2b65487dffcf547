#include "library_writer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

#include "common/shown_text.h"
#include "host/posix/posix_files.h"
#include "library/library.h"
#include "tool_error.h"

namespace vorquill::tool {
namespace fs = std::filesystem;
using namespace libraryFormat;

namespace {

constexpr std::size_t kMaxLineText = maxLineLength - 2;  // CR LF follow

Bytes fitted(Bytes text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

// Every temporary file's name holds this before mkstemp's six characters,
// so that what a cut-off run left can be told from the user's own files.
const std::string kTemporaryMark = ".vorquill-";
constexpr std::size_t kUniqueLength = 6;
const std::string kJournalHeader = "vorquill-library update\n";
const std::string kJournalEnd = "end\n";

std::string shown(const fs::path& path) { return shownText(path.string()); }

std::string systemError(const std::string& what, const fs::path& path) {
  return what + " " + shown(path) + ": " + std::strerror(errno);
}

fs::path folderOf(const fs::path& path) { return path.parent_path().empty() ? fs::path(".") : path.parent_path(); }

// Writes the folder's entries to disk, so that renames in it survive a crash.
void syncFolder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw ToolError(systemError("cannot open the folder", folder));
  // Some file systems cannot sync a folder (EINVAL); they have nothing to lose.
  const bool synced = ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
  const int error = errno;
  ::close(fd);
  errno = error;
  if (!synced) throw ToolError(systemError("cannot write", folder));
}

// One writer at a time in a folder: the recovery must not take another
// run's files for leftovers. Where the file system has no locks, none.
class FolderLock {
 public:
  explicit FolderLock(const fs::path& folder) : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    while (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_;
};

// Holds back the signals that end a run from the keyboard or the system
// while files are put in place, so that an interruption leaves either the
// old files or the new ones; they arrive when the guard ends. SIGKILL and
// a crash cannot be held: the update record covers them.
class SignalHold {
 public:
  SignalHold() {
    sigset_t held;
    sigemptyset(&held);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&held, signal);
    ::sigprocmask(SIG_BLOCK, &held, &previous_);
  }
  ~SignalHold() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  SignalHold(const SignalHold&) = delete;
  SignalHold& operator=(const SignalHold&) = delete;

 private:
  sigset_t previous_{};
};

void writeAll(int fd, const Bytes& bytes, const fs::path& path) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw ToolError(systemError("cannot write", path));
    done += static_cast<std::size_t>(n);
  }
}

// Writes `bytes` to a new temporary file beside `target`, on disk when this
// returns; returns its path.
fs::path writeTemporary(const fs::path& target, const Bytes& bytes) {
  const fs::path folder = folderOf(target);
  std::string pattern =
      (folder / ("." + target.filename().string() + kTemporaryMark + std::string(kUniqueLength, 'X'))).string();
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) throw ToolError(systemError("cannot create a file in", folder));
  try {
    writeAll(fd, bytes, pattern);
    // Library files are plain readable data, not private temporaries.
    if (::fchmod(fd, 0644) != 0 || ::fsync(fd) != 0) throw ToolError(systemError("cannot write", pattern));
  } catch (...) {
    ::close(fd);
    ::unlink(pattern.c_str());
    throw;
  }
  if (::close(fd) != 0) {
    const std::string message = systemError("cannot write", pattern);
    ::unlink(pattern.c_str());
    throw ToolError(message);
  }
  return pattern;
}

// Where an output goes: the path itself when nothing or a regular file has
// that name, the regular file when it is a symbolic link to one. Anything
// else (a device, a FIFO, a socket, a folder, a link to one or to nothing)
// is refused and left as it is.
struct OutputTarget {
  fs::path path;
  bool exists = false;
};
OutputTarget outputTarget(const fs::path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) {
    if (errno == ENOENT) return {path, false};
    throw ToolError(systemError("cannot look at", path));
  }
  if (S_ISREG(status.st_mode)) return {path, true};
  if (!S_ISLNK(status.st_mode)) {
    throw ToolError(shown(path) + " is " + fileKindName(status.st_mode) +
                    ", not a regular file; nothing was written (only a regular file is replaced)");
  }
  if (::stat(path.c_str(), &status) != 0) {
    throw ToolError(shown(path) + " is a symbolic link that leads nowhere, not to a regular file; nothing was written");
  }
  if (!S_ISREG(status.st_mode)) {
    throw ToolError(shown(path) + " is a symbolic link to " + fileKindName(status.st_mode) +
                    ", not to a regular file; nothing was written (only a regular file is replaced)");
  }
  std::error_code error;
  const fs::path resolved = fs::canonical(path, error);
  if (error) throw ToolError("cannot follow the symbolic link " + shown(path) + ": " + error.message());
  return {resolved, true};
}

void refuseExisting(const OutputTarget& target, const fs::path& path, const std::string& what) {
  if (target.exists) {
    throw ToolError(shown(path) + " already exists; nothing was written (--force replaces " + what + ")");
  }
}

// Gives the written temporary file its final name unless that name is taken,
// even by a file that appeared after the check. Where the file system has
// no hard links, a rename after a last check has to do. The temporary name
// may stay as a second link; the caller removes it.
bool putInPlace(const fs::path& temporary, const fs::path& target) {
  if (::link(temporary.c_str(), target.c_str()) == 0) return true;
  if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP) return false;
  struct stat status {};
  if (::lstat(target.c_str(), &status) == 0) {
    errno = EEXIST;
    return false;
  }
  return std::rename(temporary.c_str(), target.c_str()) == 0;
}

bool isLeftover(const std::string& name, const std::string& of) {
  const std::string prefix = "." + of + kTemporaryMark;
  return name.size() == prefix.size() + kUniqueLength && name.compare(0, prefix.size(), prefix) == 0;
}

// Removes the temporary files of `names` in `folder` that a cut-off run left.
void removeLeftovers(const fs::path& folder, const std::vector<std::string>& names) {
  std::error_code error;
  std::vector<fs::path> leftovers;
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    for (const std::string& of : names) {
      if (isLeftover(name, of)) leftovers.push_back(entry->path());
    }
  }
  for (const fs::path& leftover : leftovers) ::unlink(leftover.c_str());
}

// The update record: which temporary file becomes which library file. A
// file in the library's folder is named alone, so that the folder may move;
// one reached through a symbolic link by its whole path.
struct Replacement {
  fs::path temporary;
  fs::path target;
};

std::string journalName(const fs::path& path, const fs::path& folder) {
  return folderOf(path) == folder ? path.filename().string() : path.string();
}

Bytes journalText(const std::vector<Replacement>& replacements, const fs::path& folder) {
  Bytes text = kJournalHeader;
  for (const Replacement& replacement : replacements) {
    text += journalName(replacement.temporary, folder) + '\0' + journalName(replacement.target, folder) + '\0';
  }
  return text + kJournalEnd;
}

std::optional<std::vector<Replacement>> parseJournal(const Bytes& text, const fs::path& folder) {
  if (text.compare(0, kJournalHeader.size(), kJournalHeader) != 0 ||
      text.size() < kJournalHeader.size() + kJournalEnd.size() ||
      text.compare(text.size() - kJournalEnd.size(), kJournalEnd.size(), kJournalEnd) != 0) {
    return std::nullopt;
  }
  std::vector<fs::path> paths;
  const std::size_t end = text.size() - kJournalEnd.size();
  for (std::size_t at = kJournalHeader.size(); at < end;) {
    const std::size_t nul = text.find('\0', at);
    if (nul == Bytes::npos || nul >= end || nul == at) return std::nullopt;
    const fs::path path(text.substr(at, nul - at));
    paths.push_back(path.is_absolute() ? path : folder / path);
    at = nul + 1;
  }
  if (paths.empty() || paths.size() % 2 != 0) return std::nullopt;
  std::vector<Replacement> replacements;
  for (std::size_t i = 0; i < paths.size(); i += 2) replacements.push_back({paths[i], paths[i + 1]});
  return replacements;
}

Bytes readJournal(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) throw ToolError(systemError("cannot read", path));
  Bytes text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || text.size() > 64 * 1024) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

// Puts in place what a cut-off replacement had written, then removes every
// leftover. True when there was a replacement to finish. The folder lock is
// held.
bool recoverLocked(const fs::path& folder) {
  const fs::path journal = folder / updateJournalName;
  struct stat status {};
  bool finished = false;
  if (::lstat(journal.c_str(), &status) == 0) {
    const auto replacements = parseJournal(readJournal(journal), folder);
    if (!replacements) {
      throw ToolError(shown(journal) +
                      " is no update record of vorquill-library; nothing was changed (check the library, then remove "
                      "that file)");
    }
    // The record is on disk only once every new file is: finish, never undo.
    std::vector<fs::path> folders = {folder};
    for (const Replacement& replacement : *replacements) {
      if (::lstat(replacement.temporary.c_str(), &status) != 0) continue;  // in place already
      if (std::rename(replacement.temporary.c_str(), replacement.target.c_str()) != 0) {
        throw ToolError(
            systemError("cannot finish the library update that was cut off: cannot rename", replacement.temporary));
      }
      // A rename onto a second link of the same file leaves both names.
      ::unlink(replacement.temporary.c_str());
      folders.push_back(folderOf(replacement.target));
    }
    for (const fs::path& each : folders) syncFolder(each);
    if (::unlink(journal.c_str()) != 0) throw ToolError(systemError("cannot remove", journal));
    syncFolder(folder);
    finished = true;
  }
  removeLeftovers(folder, {dataFileName, indexFileName, updateJournalName});
  return finished;
}

fs::path existingFolder(const std::string& directory) {
  std::error_code error;
  const fs::path folder = fs::canonical(directory.empty() ? fs::path(".") : fs::path(directory), error);
  if (error) throw ToolError("cannot use the folder " + shownText(directory) + ": " + error.message());
  return folder;
}

// Writes the update record in place: from then on the replacement is
// finished, by this run or the next.
void writeJournal(const fs::path& folder, const std::vector<Replacement>& replacements) {
  const fs::path journal = folder / updateJournalName;
  const fs::path temporary = writeTemporary(journal, journalText(replacements, folder));
  if (std::rename(temporary.c_str(), journal.c_str()) != 0) {
    const std::string message = systemError("cannot write", journal);
    ::unlink(temporary.c_str());
    throw ToolError(message);
  }
  syncFolder(folder);
}

}  // namespace

Bytes formatPatchLine(const IndexEntry& entry) {
  Bytes number = std::to_string(entry.number);
  number = number.size() < 5 ? Bytes(5 - number.size(), ' ') + number : number.substr(0, 5);
  Bytes line = number + " " + fitted(entry.section, sectionLength) + " " + fitted(entry.name, nameLength);
  const Bytes freeText = entry.freeText.empty() ? Bytes() : " " + entry.freeText;
  line += freeText.substr(0, kMaxLineText - std::min(kMaxLineText, line.size()));
  return line;
}

Bytes indexFileContents(const std::vector<Bytes>& lineTexts) {
  std::size_t width = 0;
  for (const Bytes& text : lineTexts) width = std::max(width, text.size());
  if (width > kMaxLineText) {
    throw ToolError("an index line of " + std::to_string(width) + " characters is longer than " +
                    std::to_string(kMaxLineText));
  }
  Bytes contents;
  contents.reserve(lineTexts.size() * (width + 2));
  for (const Bytes& text : lineTexts) contents += fitted(text, width) + "\r\n";
  return contents;
}

void refuseExistingLibrary(const std::string& directory) {
  const fs::path dir = directory.empty() ? fs::path(".") : fs::path(directory);
  for (const fs::path& path : {dir / dataFileName, dir / indexFileName}) {
    refuseExisting(outputTarget(path), path, "the library");
  }
}

bool recoverLibraryFolder(const std::string& directory) {
  const fs::path folder = existingFolder(directory);
  const SignalHold hold;
  const FolderLock lock(folder);
  return recoverLocked(folder);
}

void writeLibrary(const std::string& directory, const Bytes& data, const Bytes& index, bool force) {
  const fs::path dir = directory.empty() ? fs::path(".") : fs::path(directory);
  std::error_code error;
  fs::create_directories(dir, error);
  if (error) throw ToolError("cannot make the folder " + shown(dir) + ": " + error.message());
  const fs::path folder = existingFolder(directory);
  const SignalHold hold;
  const FolderLock lock(folder);
  recoverLocked(folder);

  const OutputTarget dataTarget = outputTarget(folder / dataFileName);
  const OutputTarget indexTarget = outputTarget(folder / indexFileName);
  if (!force) {
    refuseExisting(dataTarget, dir / dataFileName, "the library");
    refuseExisting(indexTarget, dir / indexFileName, "the library");
  }
  std::vector<Replacement> replacements;
  const auto removeTemporaries = [&] {
    for (const Replacement& replacement : replacements) ::unlink(replacement.temporary.c_str());
  };
  try {
    replacements.push_back({writeTemporary(dataTarget.path, data), dataTarget.path});
    replacements.push_back({writeTemporary(indexTarget.path, index), indexTarget.path});
    writeJournal(folder, replacements);
  } catch (...) {
    removeTemporaries();
    throw;
  }
  const fs::path journal = folder / updateJournalName;
  const auto undo = [&](const std::string& message) {
    ::unlink(journal.c_str());
    removeTemporaries();
    syncFolder(folder);
    throw ToolError(message);
  };
  if (!force) {
    // link, unlike rename, never replaces a file that appeared meanwhile.
    if (!putInPlace(replacements[0].temporary, dataTarget.path)) {
      undo(systemError("cannot put the library into", dir));
    }
    if (!putInPlace(replacements[1].temporary, indexTarget.path)) {
      const std::string message = systemError("cannot put the library into", dir);
      ::unlink(dataTarget.path.c_str());
      undo(message);
    }
    removeTemporaries();
  } else {
    if (std::rename(replacements[0].temporary.c_str(), dataTarget.path.c_str()) != 0) {
      undo(systemError("cannot put the library into", dir) + "; the old library is left as it was");
    }
    if (std::rename(replacements[1].temporary.c_str(), indexTarget.path.c_str()) != 0) {
      // The data file is new already: the record stays, and the next command
      // finishes the update.
      throw ToolError(systemError("cannot put the library into", dir) +
                      "; the update is cut off: any vorquill-library command on that folder finishes it");
    }
  }
  syncFolder(folder);
  for (const OutputTarget* target : {&dataTarget, &indexTarget}) {
    if (folderOf(target->path) != folder) syncFolder(folderOf(target->path));
  }
  if (::unlink(journal.c_str()) != 0) throw ToolError(systemError("cannot remove", journal));
  syncFolder(folder);
}

void writeWholeFile(const std::string& path, const Bytes& bytes, bool force) {
  const fs::path given(path);
  OutputTarget target = outputTarget(given);
  if (!force) refuseExisting(target, given, "it");
  const fs::path folder = folderOf(target.path);
  const SignalHold hold;
  const FolderLock lock(folder);
  removeLeftovers(folder, {target.path.filename().string()});
  const fs::path temporary = writeTemporary(target.path, bytes);
  try {
    // What stands there now, should it have changed since the check.
    target = outputTarget(given);
    if (!force) refuseExisting(target, given, "it");
  } catch (...) {
    ::unlink(temporary.c_str());
    throw;
  }
  const bool placed =
      force ? std::rename(temporary.c_str(), target.path.c_str()) == 0 : putInPlace(temporary, target.path);
  if (!placed) {
    const std::string message = systemError("cannot write", given);
    ::unlink(temporary.c_str());
    throw ToolError(message);
  }
  ::unlink(temporary.c_str());  // the second link putInPlace leaves
  syncFolder(folder);
}

}  // namespace vorquill::tool
