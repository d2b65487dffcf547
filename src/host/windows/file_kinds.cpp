#include "host/windows/file_kinds.h"

#include "host/windows/win32_text.h"

namespace vorquill::win32 {
namespace {

// The reparse points that are links; other kinds (cloud placeholders,
// deduplicated files) are the files or folders they stand for.
bool isLinkTag(DWORD tag) {
  return tag == IO_REPARSE_TAG_SYMLINK || tag == IO_REPARSE_TAG_MOUNT_POINT || tag == 0xA000001D /* WSL's links */;
}

FileKind kindOfAttributes(DWORD attributes, DWORD tag) {
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && isLinkTag(tag)) return FileKind::symbolicLink;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return FileKind::folder;
  if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return FileKind::device;
  return FileKind::regular;
}

// From the folder's entry, for a name that cannot be opened at all (a
// file another program holds without sharing).
FileKind kindOfEntry(const std::wstring& path, std::error_code& error) {
  if (path.find_first_of(L"*?") != std::wstring::npos) return FileKind::missing;  // no such name can exist
  WIN32_FIND_DATAW found{};
  const HANDLE search = ::FindFirstFileW(path.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD code = ::GetLastError();
    if (!meansMissing(code)) error = errorOf(code);
    return FileKind::missing;
  }
  ::FindClose(search);
  return kindOfAttributes(found.dwFileAttributes, found.dwReserved0);
}

}  // namespace

bool meansMissing(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME ||
         error == ERROR_INVALID_DRIVE || error == ERROR_BAD_NETPATH || error == ERROR_BAD_NET_NAME;
}

FileKind fileKindOf(HANDLE handle, std::error_code& error) {
  error.clear();
  switch (::GetFileType(handle)) {
    case FILE_TYPE_CHAR: return FileKind::device;
    case FILE_TYPE_PIPE: return FileKind::fifo;
    case FILE_TYPE_DISK: break;
    default:
      if (::GetLastError() != NO_ERROR) {
        error = lastError();
        return FileKind::missing;
      }
      return FileKind::other;
  }
  FILE_ATTRIBUTE_TAG_INFO info{};
  if (::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &info, sizeof info) != 0) {
    return kindOfAttributes(info.FileAttributes, info.ReparseTag);
  }
  BY_HANDLE_FILE_INFORMATION basic{};
  if (::GetFileInformationByHandle(handle, &basic) == 0) {
    error = lastError();
    return FileKind::missing;
  }
  return kindOfAttributes(basic.dwFileAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_REPARSE_POINT), 0);
}

FileKind fileKindAt(const std::wstring& path, bool followLinks, std::error_code& error) {
  error.clear();
  // No access asked for: only what the file is, which needs no permission
  // to read it; a pipe or device opens without waiting.
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  Handle handle(::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, flags, nullptr));
  if (handle.valid()) return fileKindOf(handle.get(), error);
  const DWORD code = ::GetLastError();
  if (meansMissing(code)) return FileKind::missing;
  if (code == ERROR_PIPE_BUSY) return FileKind::fifo;  // a pipe with no instance free
  if (code == ERROR_CANT_RESOLVE_FILENAME && followLinks) {
    error = errorOf(code);
    return FileKind::missing;
  }
  if (code == ERROR_SHARING_VIOLATION || code == ERROR_ACCESS_DENIED) {
    const FileKind kind = kindOfEntry(path, error);
    // The entry of a link does not say where it leads.
    if (!followLinks || kind != FileKind::symbolicLink || error) return kind;
  }
  error = errorOf(code);
  return FileKind::missing;
}

}  // namespace vorquill::win32
