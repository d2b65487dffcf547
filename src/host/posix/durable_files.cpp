/*
 * Reads whole files and puts new ones in place so that a name need not show a half-written file.
 * Content is written and synced under a unique temporary name by writeNewFile, given its final
 * name by putInPlace or replaceFile, and the change of names is made lasting by flushFolder, in
 * that order. File operations report failure through an error code or a WholeFile outcome, while
 * FolderLock throws. The lock keeps cooperating processes apart and rests on an open descriptor of
 * the folder itself.
 */
#include "host/durable_files.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "host/interrupts.h"
#include "host/posix/posix_files.h"
#include "host/posix/stop_signals.h"

namespace vorquill {
namespace {

// Reads errno, so it must come before any other call that may change it, such as the close on an
// error path.
std::error_code lastError() { return {errno, std::generic_category()}; }

// write may take fewer bytes than asked, so the loop goes on from `done` until all are out; a call
// that a signal interrupted is repeated.
std::error_code writeAll(int fd, const Bytes& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return lastError();
    done += static_cast<std::size_t>(n);
  }
  return {};
}

// Library files are plain readable data, not private temporaries.
constexpr mode_t kNewFileMode = 0644;

}  // namespace

// A name that does not exist is an answer, not an error. Other failures also return missing but
// set `error`, so look at `error` before trusting the kind. A dangling link is missing when links
// are followed, and is judged as the link itself when they are not.
FileKind fileKindOf(const std::string& path, bool followLinks, std::error_code& error) {
  error.clear();
  struct stat status {};
  if ((followLinks ? ::stat(path.c_str(), &status) : ::lstat(path.c_str(), &status)) != 0) {
    if (errno != ENOENT) error = lastError();
    return FileKind::missing;
  }
  return fileKindOfMode(status.st_mode);
}

// Compares device and inode, so hard links to one file, or a link and its target, count as the
// same. If either name does not exist the answer is false without an error.
bool sameFile(const std::string& a, const std::string& b, std::error_code& error) {
  error.clear();
  struct stat first {};
  struct stat second {};
  if (::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0) {
    if (errno != ENOENT && errno != ENOTDIR) error = lastError();
    return false;
  }
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// Kind and size come from the open descriptor, not the path, so they belong to the file that is
// then read even if the name is given to another meanwhile. Bytes appended after the size was
// taken are not read.
WholeFile readWholeFile(const std::string& path, std::uint64_t maxSize) {
  WholeFile file;
  // O_NONBLOCK: a FIFO of that name is refused below instead of hanging here.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    file.outcome = WholeFile::Outcome::cannotOpen;
    file.error = lastError();
    return file;
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    file.outcome = WholeFile::Outcome::cannotRead;
    file.error = lastError();
  } else if (file.kind = fileKindOfMode(status.st_mode); file.kind != FileKind::regular) {
    file.outcome = WholeFile::Outcome::notRegular;
  } else if (static_cast<std::uint64_t>(status.st_size) > maxSize) {
    // Checked before the buffer is sized, so a huge file costs no memory; a file of exactly
    // maxSize bytes is still read.
    file.outcome = WholeFile::Outcome::tooLarge;
  } else {
    file.contents.resize(static_cast<std::size_t>(status.st_size));
    std::size_t done = 0;
    while (done < file.contents.size()) {
      const ssize_t n = ::read(fd, file.contents.data() + done, file.contents.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        file.outcome = WholeFile::Outcome::cannotRead;
        file.error = lastError();
        break;
      }
      if (n == 0) break;  // it was cut short meanwhile
      done += static_cast<std::size_t>(n);
    }
    // Drops the zero bytes that resize put beyond what was read when the file shrank, and all
    // content after a failed read.
    file.contents.resize(file.outcome == WholeFile::Outcome::read ? done : 0);
  }
  ::close(fd);
  return file;
}

// A pipe does not tell its size beforehand, so the contents grow piece by piece until the end of
// input. A terminal is refused at once instead of waiting for someone to type.
WholeFile readStandardInput(std::uint64_t maxSize) {
  WholeFile file;
  struct stat status {};
  if (::fstat(STDIN_FILENO, &status) != 0) {
    file.outcome = WholeFile::Outcome::cannotOpen;
    file.error = lastError();
    return file;
  }
  file.kind = fileKindOfMode(status.st_mode);
  if (::isatty(STDIN_FILENO) == 1) {
    file.outcome = WholeFile::Outcome::notRegular;
    file.kind = FileKind::device;
    return file;
  }
  // The stop signals wait while a request to stop is looked for, and come
  // only inside the sleep, which they end.
  const sigset_t stops = stopSignalSet();
  // Holds the caller's signal mask: ppoll puts it in force for its sleep alone, and it is restored
  // after the loop, which is therefore left by break and not by return.
  sigset_t waiting;
  ::sigprocmask(SIG_BLOCK, &stops, &waiting);
  constexpr std::size_t kPiece = 1 << 16;
  for (;;) {
    if (InterruptGuard::requested()) {
      file.outcome = WholeFile::Outcome::cannotRead;
      file.error = std::make_error_code(std::errc::interrupted);
      break;
    }
    pollfd in{STDIN_FILENO, POLLIN, 0};
    if (::ppoll(&in, 1, nullptr, &waiting) < 0) {
      // A stop signal ends the sleep this way; the next round then finds the request and gives up
      // with `interrupted`.
      if (errno == EINTR) continue;
      file.outcome = WholeFile::Outcome::cannotRead;
      file.error = lastError();
      break;
    }
    const std::size_t done = file.contents.size();
    file.contents.resize(done + kPiece);
    const ssize_t n = ::read(STDIN_FILENO, file.contents.data() + done, kPiece);
    // Cuts the piece back to what arrived, also when read failed, so that no filler bytes stay in
    // the contents.
    file.contents.resize(done + static_cast<std::size_t>(n > 0 ? n : 0));
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) {
      file.outcome = WholeFile::Outcome::cannotRead;
      file.error = lastError();
      break;
    }
    if (n == 0) break;
    // Checked after each piece, so the buffer can pass maxSize by up to 65536 bytes before the
    // input is refused.
    if (file.contents.size() > maxSize) {
      file.outcome = WholeFile::Outcome::tooLarge;
      break;
    }
  }
  ::sigprocmask(SIG_SETMASK, &waiting, nullptr);
  if (file.outcome != WholeFile::Outcome::read) file.contents.clear();
  return file;
}

// mkstemp replaces the X's and creates the file in one step, so two runs cannot get the same name.
// `path` is set once the file exists and stays set after a later failure, although the file is
// then removed.
std::error_code writeNewFile(const std::string& pathPrefix, const Bytes& bytes, std::string& path) {
  path.clear();
  std::string pattern = pathPrefix + std::string(kUniqueNameLength, 'X');
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) return lastError();
  path = pattern;
  std::error_code error = writeAll(fd, bytes);
  // mkstemp makes the file private to its owner; fchmod widens that regardless of the umask, and
  // comes before fsync so that the sync follows both content and mode.
  if (!error && (::fchmod(fd, kNewFileMode) != 0 || ::fsync(fd) != 0)) error = lastError();
  if (::close(fd) != 0 && !error) error = lastError();
  if (error) ::unlink(path.c_str());
  return error;
}

// After a successful link `from` remains as a second name of the file, while the rename leaves
// only `to`. A caller that removes `from` afterwards must accept that it may be gone.
std::error_code putInPlace(const std::string& from, const std::string& to) {
  // link, unlike rename, never replaces a file that appeared meanwhile.
  if (::link(from.c_str(), to.c_str()) == 0) return {};
  if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP) return lastError();
  // No hard links on this file system: a rename after a last look has to do.
  struct stat status {};
  // lstat makes even a dangling link at `to` count as an existing file.
  if (::lstat(to.c_str(), &status) == 0) return std::make_error_code(std::errc::file_exists);
  return std::rename(from.c_str(), to.c_str()) == 0 ? std::error_code() : lastError();
}

// rename swaps the name in one step, so a reader finds the old file or the new one; both paths
// must be on the same file system.
std::error_code replaceFile(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0 ? std::error_code() : lastError();
}

std::error_code addName(const std::string& existing, const std::string& to) {
  return ::link(existing.c_str(), to.c_str()) == 0 ? std::error_code() : lastError();
}

std::error_code removeFile(const std::string& path) {
  return ::unlink(path.c_str()) == 0 ? std::error_code() : lastError();
}

// Syncing a file does not make its name lasting; a name added, replaced or removed in the folder
// needs this as well.
std::error_code flushFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return lastError();
  // Some file systems cannot sync a folder (EINVAL); they have nothing to lose.
  const bool synced = ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
  const std::error_code error = synced ? std::error_code() : lastError();
  ::close(fd);
  return error;
}

// Owns the descriptor that carries the lock. Closing it releases the lock, and the kernel does so
// if the process dies, so no stale lock stays behind. An fd_ of -1 means the run goes on without a
// lock.
class FolderLock::Held {
 public:
  Held(const std::string& folder, Mode mode) : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ < 0) {
      if (mode == Mode::read && errno == EACCES) return;  // no run of this user can lock it
      throw FolderLockError("", lastError());
    }
    // Waits without limit: readers share the lock, any other mode waits until it has the folder
    // alone.
    while (::flock(fd_, mode == Mode::read ? LOCK_SH : LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      const std::error_code error = lastError();
      ::close(fd_);
      fd_ = -1;
      // A file system without locks: nobody can lock it.
      if (error == std::errc::no_lock_available || error == std::errc::operation_not_supported) return;
      throw FolderLockError("", error);
    }
  }
  ~Held() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same descriptor a second time.
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;

 private:
  int fd_;
};

FolderLock::FolderLock(const std::string& folder, Mode mode) : held_(std::make_unique<Held>(folder, mode)) {}

FolderLock::~FolderLock() = default;

std::int64_t processId() { return ::getpid(); }

}  // namespace vorquill
