#include "host/posix/posix_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/errors.h"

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

}  // namespace

bool PosixFileSystem::isPresent(const std::string& name) {
  const int fd = ::open(path(name).c_str(), kOpenFlags);
  if (fd < 0) return false;
  return ::close(fd) == 0;
}

std::unique_ptr<LibraryFile> PosixFileSystem::open(const std::string& name) {
  const int fd = ::open(path(name).c_str(), kOpenFlags);
  if (fd < 0) throw ProgramError(failure("cannot open", name));
  return std::make_unique<PosixLibraryFile>(fd, name);
}

}  // namespace vorquill
