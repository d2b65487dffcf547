#include "host/library_files.h"

#include <windows.h>

#include <algorithm>

#include "common/errors.h"
#include "host/windows/file_kinds.h"
#include "host/windows/win32_text.h"

namespace vorquill {
namespace {

using win32::Handle;

std::string failure(const std::string& what, const std::string& name) {
  return what + " " + name + ": " + win32::lastError().message();
}

class WindowsLibraryFile final : public LibraryFile {
 public:
  WindowsLibraryFile(Handle file, std::string name) : file_(std::move(file)), name_(std::move(name)) {}

  std::int64_t length() override {
    LARGE_INTEGER size{};
    if (::GetFileSizeEx(file_.get(), &size) == 0) throw ProgramError(failure("cannot read the length of", name_));
    return size.QuadPart;
  }

  std::size_t read(std::int64_t position, char* buffer, std::size_t count) override {
    std::size_t done = 0;
    while (done < count) {
      // The offset goes with each read, so that reads from two threads do
      // not share a file position.
      const std::int64_t at = position + static_cast<std::int64_t>(done);
      OVERLAPPED where{};
      where.Offset = static_cast<DWORD>(at & 0xFFFFFFFF);
      where.OffsetHigh = static_cast<DWORD>(at >> 32);
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(count - done, 1u << 30));
      DWORD n = 0;
      if (::ReadFile(file_.get(), buffer + done, chunk, &n, &where) == 0) {
        if (::GetLastError() == ERROR_HANDLE_EOF) break;
        throw ProgramError(failure("cannot read", name_));
      }
      if (n == 0) break;  // end of file
      done += n;
    }
    return done;
  }

 private:
  Handle file_;
  std::string name_;
};

// The words of the POSIX side for a file that will not open: "" for one
// that is not there, "permission denied", else the system's text with a
// small first letter.
std::string reasonOf(DWORD code) {
  if (win32::meansMissing(code)) return "";
  if (code == ERROR_PIPE_BUSY) return fileKindName(FileKind::fifo) + ", not a regular file";
  const std::error_code error = win32::errorOf(code);
  if (error == std::errc::permission_denied) return "permission denied";
  std::string why = error.message();
  if (!why.empty() && why[0] >= 'A' && why[0] <= 'Z') why[0] = static_cast<char>(why[0] - 'A' + 'a');
  return why;
}

// Opens `path` read-only, only as a regular file: a pipe, a device or a
// folder would read as an empty or broken library. Others may go on
// writing, renaming or removing it meanwhile, as on Linux.
Handle openRegular(const std::string& path, std::string& why) {
  Handle file(::CreateFileW(win32::wide(path).c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.valid()) {
    why = reasonOf(::GetLastError());
    return file;
  }
  std::error_code error;
  const FileKind kind = win32::fileKindOf(file.get(), error);
  if (error) {
    why = error.message();
  } else if (kind != FileKind::regular) {
    why = fileKindName(kind) + ", not a regular file";
  } else {
    return file;
  }
  file.reset();
  return file;
}

class WindowsFileSystem final : public FileSystem {
 public:
  explicit WindowsFileSystem(std::string directory) : directory_(std::move(directory)) {}

  bool isPresent(const std::string& name) override {
    std::string why;
    Handle file = openRegular(path(name), why);
    return file.valid() && file.reset();
  }

  std::string missingReason(const std::string& name) override {
    std::string why;
    openRegular(path(name), why);
    return why;
  }

  bool exists(const std::string& name) override {
    std::error_code error;
    return win32::fileKindAt(win32::wide(path(name)), false, error) != FileKind::missing;
  }

  std::unique_ptr<ReadLock> lockForReading() override { return folderReadLock(directory_); }

  std::unique_ptr<LibraryFile> open(const std::string& name) override {
    std::string why;
    Handle file = openRegular(path(name), why);
    if (!file.valid()) throw ProgramError("cannot open " + name + (why.empty() ? ": no such file" : ": " + why));
    return std::make_unique<WindowsLibraryFile>(std::move(file), name);
  }

 private:
  std::string path(const std::string& name) const { return directory_ + "/" + name; }

  std::string directory_;
};

}  // namespace

std::unique_ptr<FileSystem> libraryFolderFiles(const std::string& directory) {
  return std::make_unique<WindowsFileSystem>(directory);
}

}  // namespace vorquill
