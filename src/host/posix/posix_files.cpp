#include "host/posix/posix_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "common/errors.h"
#include "host/library_files.h"

namespace vorquill {
namespace {

// O_NONBLOCK keeps a FIFO or device of that name from hanging the open.
constexpr int kOpenFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

std::string failure(const std::string& what, const std::string& name) {
  return what + " " + name + ": " + std::strerror(errno);
}

class PosixLibraryFile final : public LibraryFile {
 public:
  PosixLibraryFile(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  ~PosixLibraryFile() override { ::close(fd_); }
  PosixLibraryFile(const PosixLibraryFile&) = delete;
  PosixLibraryFile& operator=(const PosixLibraryFile&) = delete;

  std::int64_t length() override {
    struct stat status {};
    if (::fstat(fd_, &status) != 0) throw ProgramError(failure("cannot read the length of", name_));
    return status.st_size;
  }

  std::size_t read(std::int64_t position, char* buffer, std::size_t count) override {
    std::size_t done = 0;
    while (done < count) {
      const ssize_t n =
          ::pread(fd_, buffer + done, count - done, static_cast<off_t>(position + static_cast<std::int64_t>(done)));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw ProgramError(failure("cannot read", name_));
      if (n == 0) break;  // end of file
      done += static_cast<std::size_t>(n);
    }
    return done;
  }

 private:
  int fd_;
  std::string name_;
};

// Opens `path` for reading, only as a regular file: a FIFO, a device or a
// folder would read as an empty or broken library. Gives -1 and `why`.
int openRegular(const std::string& path, std::string& why) {
  const int fd = ::open(path.c_str(), kOpenFlags);
  if (fd < 0) {
    why = errno == ENOENT ? "" : errno == EACCES ? "permission denied" : std::strerror(errno);
    if (!why.empty()) why[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(why[0])));
    return -1;
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    why = std::strerror(errno);
  } else if (!S_ISREG(status.st_mode)) {
    why = fileKindName(fileKindOfMode(status.st_mode)) + ", not a regular file";
  } else {
    return fd;
  }
  ::close(fd);
  return -1;
}

}  // namespace

FileKind fileKindOfMode(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::regular;
  if (S_ISDIR(mode)) return FileKind::folder;
  if (S_ISFIFO(mode)) return FileKind::fifo;
  if (S_ISSOCK(mode)) return FileKind::socket;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return FileKind::device;
  if (S_ISLNK(mode)) return FileKind::symbolicLink;
  return FileKind::other;
}

std::unique_ptr<FileSystem> libraryFolderFiles(const std::string& directory) {
  return std::make_unique<PosixFileSystem>(directory);
}

bool PosixFileSystem::isPresent(const std::string& name) {
  std::string why;
  const int fd = openRegular(path(name), why);
  if (fd < 0) return false;
  return ::close(fd) == 0;
}

std::string PosixFileSystem::missingReason(const std::string& name) {
  std::string why;
  const int fd = openRegular(path(name), why);
  if (fd >= 0) ::close(fd);
  return why;
}

bool PosixFileSystem::exists(const std::string& name) {
  struct stat status {};
  return ::lstat(path(name).c_str(), &status) == 0;
}

std::unique_ptr<ReadLock> PosixFileSystem::lockForReading() { return folderReadLock(directory_); }

std::unique_ptr<LibraryFile> PosixFileSystem::open(const std::string& name) {
  std::string why;
  const int fd = openRegular(path(name), why);
  if (fd < 0) throw ProgramError("cannot open " + name + (why.empty() ? ": no such file" : ": " + why));
  return std::make_unique<PosixLibraryFile>(fd, name);
}

}  // namespace vorquill
