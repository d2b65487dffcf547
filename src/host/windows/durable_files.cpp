#include "host/durable_files.h"

#include <windows.h>

#include <algorithm>
#include <mutex>
#include <random>

#include "host/windows/file_kinds.h"
#include "host/windows/win32_text.h"

namespace vorquill {
namespace {

using win32::Handle;
using win32::lastError;
using win32::wide;

std::error_code writeAll(HANDLE file, const Bytes& bytes) {
  DWORD error = NO_ERROR;
  if (win32::writeWhole(file, bytes.data(), bytes.size(), error)) return {};
  return error == NO_ERROR ? std::make_error_code(std::errc::io_error) : win32::errorOf(error);
}

// The characters of a new file's name: letters and digits, as mkstemp
// gives them.
char uniqueCharacter(std::uint64_t value) {
  static constexpr char kCharacters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  return kCharacters[value % (sizeof kCharacters - 1)];
}

std::string uniqueSuffix() {
  static std::mutex mutex;
  static std::mt19937_64 random = [] {
    std::random_device device;
    LARGE_INTEGER counter{};
    ::QueryPerformanceCounter(&counter);
    std::seed_seq seed{device(), device(), static_cast<unsigned>(::GetCurrentProcessId()),
                       static_cast<unsigned>(counter.QuadPart), static_cast<unsigned>(counter.QuadPart >> 32)};
    return std::mt19937_64(seed);
  }();
  const std::lock_guard<std::mutex> lock(mutex);
  std::string suffix;
  for (std::size_t i = 0; i < kUniqueNameLength; ++i) suffix += uniqueCharacter(random());
  return suffix;
}

// As many tries as mkstemp makes before it gives up.
constexpr int kNameTries = 100;

bool nameTaken(DWORD error) { return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS; }

// The lock file of a folder, one name for every run of the tool. It stays:
// taking it away while another run waits on it would let a third lock a
// new one beside it.
const char* const kLockFileName = ".vorquill-lock";

// A virus scanner, an indexer or a backup may hold a file open for a
// moment just after it was written: a rename or removal that it blocks is
// tried again for about a second before it counts.
template <typename Call>
bool retried(Call call) {
  for (DWORD wait = 10;; wait *= 2) {
    if (call()) return true;
    const DWORD code = ::GetLastError();
    const bool blocked = code == ERROR_SHARING_VIOLATION || code == ERROR_ACCESS_DENIED || code == ERROR_LOCK_VIOLATION;
    if (!blocked || wait > 640) {
      ::SetLastError(code);
      return false;
    }
    ::Sleep(wait);
  }
}

bool move(const std::string& from, const std::wstring& to, DWORD flags) {
  const std::wstring source = wide(from);
  return retried([&] { return ::MoveFileExW(source.c_str(), to.c_str(), flags) != 0; });
}

}  // namespace

FileKind fileKindOf(const std::string& path, bool followLinks, std::error_code& error) {
  return win32::fileKindAt(wide(path), followLinks, error);
}

bool sameFile(const std::string& a, const std::string& b, std::error_code& error) {
  error.clear();
  BY_HANDLE_FILE_INFORMATION info[2]{};
  const std::string* const paths[2] = {&a, &b};
  for (int i = 0; i < 2; ++i) {
    // No access asked for: what the file is needs no right to read it.
    const Handle handle(::CreateFileW(wide(*paths[i]).c_str(), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle.valid()) {
      if (!win32::meansMissing(::GetLastError())) error = lastError();
      return false;
    }
    if (::GetFileInformationByHandle(handle.get(), &info[i]) == 0) {
      error = lastError();
      return false;
    }
  }
  return info[0].dwVolumeSerialNumber == info[1].dwVolumeSerialNumber &&
         info[0].nFileIndexHigh == info[1].nFileIndexHigh && info[0].nFileIndexLow == info[1].nFileIndexLow;
}

WholeFile readWholeFile(const std::string& path, std::uint64_t maxSize) {
  WholeFile file;
  // Backup semantics open a folder too, so that it is refused as a folder,
  // as on Linux; a pipe or a device opens without waiting.
  Handle handle(::CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle.valid()) {
    const DWORD code = ::GetLastError();
    if (code == ERROR_PIPE_BUSY) {  // a pipe with no instance free
      file.outcome = WholeFile::Outcome::notRegular;
      file.kind = FileKind::fifo;
    } else {
      file.outcome = WholeFile::Outcome::cannotOpen;
      file.error = win32::errorOf(code);
    }
    return file;
  }
  std::error_code error;
  file.kind = win32::fileKindOf(handle.get(), error);
  LARGE_INTEGER size{};
  if (error) {
    file.outcome = WholeFile::Outcome::cannotRead;
    file.error = error;
  } else if (file.kind != FileKind::regular) {
    file.outcome = WholeFile::Outcome::notRegular;
  } else if (::GetFileSizeEx(handle.get(), &size) == 0) {
    file.outcome = WholeFile::Outcome::cannotRead;
    file.error = lastError();
  } else if (static_cast<std::uint64_t>(size.QuadPart) > maxSize) {
    file.outcome = WholeFile::Outcome::tooLarge;
  } else {
    file.contents.resize(static_cast<std::size_t>(size.QuadPart));
    std::size_t done = 0;
    while (done < file.contents.size()) {
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(file.contents.size() - done, 1u << 30));
      DWORD n = 0;
      if (::ReadFile(handle.get(), file.contents.data() + done, chunk, &n, nullptr) == 0) {
        file.outcome = WholeFile::Outcome::cannotRead;
        file.error = lastError();
        break;
      }
      if (n == 0) break;  // it was cut short meanwhile
      done += n;
    }
    file.contents.resize(file.outcome == WholeFile::Outcome::read ? done : 0);
  }
  return file;
}

WholeFile readStandardInput(std::uint64_t maxSize) {
  WholeFile file;
  const HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
  if (in == nullptr || in == INVALID_HANDLE_VALUE) {
    file.outcome = WholeFile::Outcome::cannotOpen;
    file.error = in == nullptr ? std::make_error_code(std::errc::bad_file_descriptor) : lastError();
    return file;
  }
  DWORD mode = 0;
  if (::GetConsoleMode(in, &mode) != 0) {
    file.outcome = WholeFile::Outcome::notRegular;
    file.kind = FileKind::device;
    return file;
  }
  std::error_code error;
  file.kind = win32::fileKindOf(in, error);
  // A pipe ends when its writer closes it (ERROR_BROKEN_PIPE), a file at
  // its end; the bytes come as they are, with no CR taken out.
  constexpr DWORD kPiece = 1 << 16;
  for (;;) {
    const std::size_t done = file.contents.size();
    file.contents.resize(done + kPiece);
    DWORD n = 0;
    const bool read = ::ReadFile(in, file.contents.data() + done, kPiece, &n, nullptr) != 0;
    const DWORD code = read ? NO_ERROR : ::GetLastError();
    file.contents.resize(done + n);
    if (!read && code != ERROR_BROKEN_PIPE) {
      file.outcome = WholeFile::Outcome::cannotRead;
      file.error = win32::errorOf(code);
      break;
    }
    if (!read || n == 0) break;
    if (file.contents.size() > maxSize) {
      file.outcome = WholeFile::Outcome::tooLarge;
      break;
    }
  }
  if (file.outcome != WholeFile::Outcome::read) file.contents.clear();
  return file;
}

std::error_code writeNewFile(const std::string& pathPrefix, const Bytes& bytes, std::string& path) {
  path.clear();
  Handle handle;
  std::string name;
  for (int attempt = 0; attempt < kNameTries && !handle.valid(); ++attempt) {
    name = pathPrefix + uniqueSuffix();
    // Its permissions are the folder's, as Windows gives every new file.
    handle = Handle(
        ::CreateFileW(wide(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle.valid() && !nameTaken(::GetLastError())) return lastError();
  }
  if (!handle.valid()) return std::make_error_code(std::errc::file_exists);
  path = name;
  std::error_code error = writeAll(handle.get(), bytes);
  if (!error && ::FlushFileBuffers(handle.get()) == 0) error = lastError();
  if (!handle.reset() && !error) error = lastError();
  if (error) ::DeleteFileW(wide(path).c_str());
  return error;
}

std::error_code putInPlace(const std::string& from, const std::string& to) {
  // Without the replace flag the move fails, in the same step, on a name
  // that appeared meanwhile.
  if (move(from, wide(to), MOVEFILE_WRITE_THROUGH)) return {};
  if (nameTaken(::GetLastError())) return std::make_error_code(std::errc::file_exists);
  return lastError();
}

std::error_code replaceFile(const std::string& from, const std::string& to) {
  const std::wstring target = wide(to);
  // Only a regular file, or nothing, is replaced: Windows would replace an
  // empty folder, and what a link does as a target differs between its
  // kinds, where Linux's rename always replaces the link itself.
  std::error_code error;
  switch (win32::fileKindAt(target, false, error)) {
    case FileKind::missing:
    case FileKind::regular: break;
    case FileKind::folder: return std::make_error_code(std::errc::is_a_directory);
    default: return error ? error : std::make_error_code(std::errc::operation_not_permitted);
  }
  if (error) return error;
  return move(from, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ? std::error_code() : lastError();
}

std::error_code addName(const std::string& existing, const std::string& to) {
  return ::CreateHardLinkW(wide(to).c_str(), wide(existing).c_str(), nullptr) != 0 ? std::error_code() : lastError();
}

std::error_code removeFile(const std::string& path) {
  const std::wstring name = wide(path);
  return retried([&] { return ::DeleteFileW(name.c_str()) != 0; }) ? std::error_code() : lastError();
}

std::error_code flushFolder(const std::string& folder) {
  // NTFS keeps names in its journal, so a name given is safe once the
  // journal is; flushing the folder is best effort where the system lets
  // a folder be opened for it at all.
  Handle handle(::CreateFileW(wide(folder).c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle.valid()) {
    const DWORD code = ::GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return win32::errorOf(code);
    return {};
  }
  ::FlushFileBuffers(handle.get());
  return {};
}

class FolderLock::Held {
 public:
  Held(const std::string& folder, Mode mode) {
    const std::wstring path = wide(folder + "/" + kLockFileName);
    constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    file_ = Handle(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, kShare, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_HIDDEN, nullptr));
    const DWORD made = file_.valid() ? NO_ERROR : ::GetLastError();
    // A folder this user may not write in: another run made the file.
    if (!file_.valid()) {
      file_ = Handle(
          ::CreateFileW(path.c_str(), GENERIC_READ, kShare, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    }
    if (!file_.valid()) {
      // Nor is there one to open: no run of this user can lock the folder,
      // nor write in it.
      if (mode == Mode::read && made == ERROR_ACCESS_DENIED && win32::meansMissing(::GetLastError())) return;
      std::error_code unknown;
      const bool folderThere = win32::fileKindAt(path, false, unknown) == FileKind::folder;
      throw FolderLockError(kLockFileName,
                            folderThere ? std::make_error_code(std::errc::is_a_directory) : win32::errorOf(made));
    }
    OVERLAPPED whole{};
    // Waits for another process's lock on the same first byte: a writer's,
    // or for a writer, a reader's.
    if (::LockFileEx(file_.get(), mode == Mode::read ? 0 : LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &whole) == 0) {
      const std::error_code error = lastError();
      file_.reset();
      throw FolderLockError(kLockFileName, error);
    }
  }
  ~Held() {
    if (!file_.valid()) return;
    OVERLAPPED whole{};
    ::UnlockFileEx(file_.get(), 0, 1, 0, &whole);
  }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;

 private:
  Handle file_;
};

FolderLock::FolderLock(const std::string& folder, Mode mode) : held_(std::make_unique<Held>(folder, mode)) {}

FolderLock::~FolderLock() = default;

std::int64_t processId() { return static_cast<std::int64_t>(::GetCurrentProcessId()); }

}  // namespace vorquill
