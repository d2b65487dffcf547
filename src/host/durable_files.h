#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

#include "common/bytes.h"

// The files that vorquill-library reads whole and replaces so that a crash
// leaves either the old file or the new one. Paths are as the system takes
// them; errors are the system's own (their message() is its text for them).
// Each platform folder implements this.
namespace vorquill {

// What a name stands for.
enum class FileKind { missing, regular, folder, fifo, socket, device, symbolicLink, other };

// For messages: "a regular file", "a folder", "a FIFO", "a socket", "a
// device", "a symbolic link", "no regular file" (and "nothing").
std::string fileKindName(FileKind kind);

// What `path` is: a symbolic link itself, or with `followLinks` what it
// leads to (missing when it leads nowhere). A name that is not there is
// missing, no error; `error` is set when the system cannot tell.
FileKind fileKindOf(const std::string& path, bool followLinks, std::error_code& error);

// Whether `a` and `b`, links followed, are one file, whatever names lead to
// it; false when either is not there. `error` is set when the system cannot
// tell.
bool sameFile(const std::string& a, const std::string& b, std::error_code& error);

// A file read whole, or why it was not.
struct WholeFile {
  enum class Outcome { read, cannotOpen, notRegular, tooLarge, cannotRead };
  Outcome outcome = Outcome::read;
  FileKind kind = FileKind::missing;  // what it is, once it was opened
  std::error_code error;              // for cannotOpen and cannotRead
  Bytes contents;                     // for read
};
// Reads a regular file, following a symbolic link. Anything else (a FIFO, a
// device, a folder) is refused without waiting on it, and so is a file of
// more than `maxSize` bytes.
WholeFile readWholeFile(const std::string& path, std::uint64_t maxSize);
// Reads standard input to its end: a pipe, a file or device it was
// redirected from. A terminal (a console) is refused unread (notRegular,
// kind device), and so is more than `maxSize` bytes. A request to stop
// while an InterruptGuard lives ends the wait (cannotRead, with
// std::errc::interrupted) where the platform can.
WholeFile readStandardInput(std::uint64_t maxSize);

// The letters or digits at the end of a new file's name that make it new.
constexpr std::size_t kUniqueNameLength = 6;

// Writes `bytes` to a new file named `pathPrefix` and kUniqueNameLength
// letters or digits, readable by everyone and writable by its owner, on disk
// before this returns; `path` gets its name. On failure nothing is left of
// the file; `path` still names it for the message, and stays empty when the
// file could not even be made.
std::error_code writeNewFile(const std::string& pathPrefix, const Bytes& bytes, std::string& path);

// Gives the file `from` the name `to` unless something has that name, even
// something that appeared since the caller looked (then the error is
// std::errc::file_exists). `from` may keep its name beside the new one: the
// caller removes it.
std::error_code putInPlace(const std::string& from, const std::string& to);

// Gives the file `from` the name `to` in one step: whatever had that name is
// replaced, and at no moment is the name missing.
std::error_code replaceFile(const std::string& from, const std::string& to);

// A second name `to` for the file `existing`, which keeps its own; fails
// where the file system has no such links.
std::error_code addName(const std::string& existing, const std::string& to);

// Removes a file's name.
std::error_code removeFile(const std::string& path);

// Writes the folder's entries to disk, so that the names given in it
// survive a crash. A file system that cannot do so has nothing to lose.
std::error_code flushFolder(const std::string& folder);

// A folder lock that could not be taken: what() says so, naming the lock.
class FolderLockError : public std::runtime_error {
 public:
  FolderLockError(std::string lockFile, std::error_code error)
      : std::runtime_error("cannot lock " + (lockFile.empty() ? std::string("the folder") : lockFile) + ": " +
                           error.message()),
        lockFile_(std::move(lockFile)),
        error_(error) {}
  // The file of the folder that is locked, by its name there; "" where the
  // platform locks the folder itself.
  const std::string& lockFile() const { return lockFile_; }
  const std::error_code& error() const { return error_; }
  // "cannot lock the folder lib: Permission denied", "cannot lock
  // lib\.vorquill-lock: Is a directory", of the folder `shownFolder` names,
  // with the system's separator.
  std::string describe(const std::string& shownFolder) const;

 private:
  std::string lockFile_;
  std::error_code error_;
};

// One writer at a time in a folder, and no writer while readers open its
// files, from the lock's making to its end: another process's lock that
// stands in the way is waited for. Where the file system has no locks,
// none. A lock that cannot be taken throws FolderLockError, so that nobody
// goes on unlocked; only a reader of a folder this user may not lock (nor
// write in, where the lock is a file there) goes on without one, since no
// writer of this user can be at work there either.
class FolderLock {
 public:
  enum class Mode { write, read };
  explicit FolderLock(const std::string& folder, Mode mode = Mode::write);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  class Held;
  std::unique_ptr<Held> held_;
};

// This process's number, which no other running process has: for a name
// that another run of the tool would not choose at the same time.
std::int64_t processId();

// The operations above as one object, for the code that replaces files:
// the system's own (systemDurableFiles()), or a test's, which records the
// order of a replacement's steps and can cut it off between any two.
class DurableFiles {
 public:
  // What holds a folder's lock for as long as it lives.
  class Lock {
   public:
    virtual ~Lock() = default;
  };

  DurableFiles() = default;
  virtual ~DurableFiles() = default;
  DurableFiles(const DurableFiles&) = delete;
  DurableFiles& operator=(const DurableFiles&) = delete;

  virtual FileKind kindOf(const std::string& path, bool followLinks, std::error_code& error);
  virtual bool sameFile(const std::string& a, const std::string& b, std::error_code& error);
  virtual WholeFile readWhole(const std::string& path, std::uint64_t maxSize);
  virtual std::error_code writeNew(const std::string& pathPrefix, const Bytes& bytes, std::string& path);
  virtual std::error_code putInPlace(const std::string& from, const std::string& to);
  virtual std::error_code replace(const std::string& from, const std::string& to);
  virtual std::error_code remove(const std::string& path);
  virtual std::error_code flushFolder(const std::string& folder);
  // A FolderLock. Throws FolderLockError.
  virtual std::unique_ptr<Lock> lock(const std::string& folder, FolderLock::Mode mode);
};

// The system's files.
DurableFiles& systemDurableFiles();

}  // namespace vorquill
