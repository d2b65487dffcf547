/*
 * Converts text between UTF-8 and UTF-16, turns Win32 error codes into std::error_code, and writes
 * whole buffers to a handle. errorOf maps a known code to a std::errc value in a category of this
 * code's own, which supplies the wording; other codes stay in the system category. writeWhole
 * hands back the raw Win32 code, which a caller can pass to errorOf when it is not NO_ERROR.
 */
#include "host/windows/win32_text.h"

#include <algorithm>
#include <cerrno>
#include <climits>

namespace vorquill::win32 {
namespace {

// The texts of glibc for the errors a file or stream call here can give,
// so that a message reads the same on both systems.
class LinuxWorded final : public std::error_category {
 public:
  const char* name() const noexcept override { return "generic"; }
  // Lets a code of this category compare equal to a std::errc, whose condition lies in the generic
  // category: errorOf(ERROR_FILE_EXISTS) == std::errc::file_exists holds although the category
  // objects differ.
  std::error_condition default_error_condition(int value) const noexcept override {
    return {value, std::generic_category()};
  }
  std::string message(int value) const override {
    switch (static_cast<std::errc>(value)) {
      case std::errc::no_such_file_or_directory: return "No such file or directory";
      case std::errc::permission_denied: return "Permission denied";
      case std::errc::file_exists: return "File exists";
      case std::errc::no_space_on_device: return "No space left on device";
      case std::errc::cross_device_link: return "Invalid cross-device link";
      case std::errc::directory_not_empty: return "Directory not empty";
      case std::errc::not_a_directory: return "Not a directory";
      case std::errc::is_a_directory: return "Is a directory";
      case std::errc::filename_too_long: return "File name too long";
      case std::errc::invalid_argument: return "Invalid argument";
      case std::errc::not_enough_memory: return "Cannot allocate memory";
      case std::errc::not_supported: return "Operation not supported";
      case std::errc::too_many_links: return "Too many links";
      case std::errc::broken_pipe: return "Broken pipe";
      case std::errc::too_many_files_open: return "Too many open files";
      case std::errc::too_many_symbolic_link_levels: return "Too many levels of symbolic links";
      case std::errc::io_error: return "Input/output error";
      case std::errc::device_or_resource_busy: return "Device or resource busy";
      case std::errc::read_only_file_system: return "Read-only file system";
      case std::errc::file_too_large: return "File too large";
      case std::errc::no_lock_available: return "No locks available";
      case std::errc::operation_not_permitted: return "Operation not permitted";
      case std::errc::bad_file_descriptor: return "Bad file descriptor";
      default: break;
    }
    // A value without a text above falls back on the C library's wording.
    return std::generic_category().message(value);
  }
};

}  // namespace

// Two passes: the first call only measures, the second fills a string of that length. As the size
// is given, no terminating null is needed or counted. Empty text returns early because the call
// rejects a size of 0, and text too long for an int gives an empty result.
std::wstring wide(const std::string& text) {
  if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX)) return {};
  const int size = static_cast<int>(text.size());
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring result(static_cast<std::size_t>(length), L'\0');
  if (length > 0) ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, result.data(), length);
  return result;
}

// The same two passes the other way. `length` counts UTF-16 units, not characters or bytes: U+00E9
// is one unit here and two bytes in the result.
std::string utf8(const wchar_t* text, std::size_t length) {
  if (length == 0 || length > static_cast<std::size_t>(INT_MAX)) return {};
  const int size = static_cast<int>(length);
  const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, text, size, nullptr, 0, nullptr, nullptr);
  std::string result(static_cast<std::size_t>(bytes), '\0');
  if (bytes > 0) ::WideCharToMultiByte(CP_UTF8, 0, text, size, result.data(), bytes, nullptr, nullptr);
  return result;
}

std::string utf8(const std::wstring& text) { return utf8(text.data(), text.size()); }

// Error categories compare by address, so every code has to refer to this one object; it is made
// on first use.
const std::error_category& linuxWordedCategory() {
  static const LinuxWorded category;
  return category;
}

std::error_code errorOf(DWORD code) {
  // std::make_error_code would attach the generic category and lose the wording above, so the code
  // is built by hand.
  const auto as = [](std::errc errc) { return std::error_code(static_cast<int>(errc), linuxWordedCategory()); };
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_BAD_UNIT: return as(std::errc::no_such_file_or_directory);
    case ERROR_ACCESS_DENIED:
    case ERROR_INVALID_ACCESS:
    case ERROR_CANNOT_MAKE:
    case ERROR_PRIVILEGE_NOT_HELD: return as(std::errc::permission_denied);
    // Another program holds the file open without sharing it (an editor, a
    // virus scanner): Linux has no such case; busy says what it is.
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_BUSY:
    case ERROR_USER_MAPPED_FILE: return as(std::errc::device_or_resource_busy);
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return as(std::errc::file_exists);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return as(std::errc::no_space_on_device);
    case ERROR_NOT_SAME_DEVICE: return as(std::errc::cross_device_link);
    case ERROR_DIR_NOT_EMPTY: return as(std::errc::directory_not_empty);
    case ERROR_DIRECTORY: return as(std::errc::not_a_directory);
    case ERROR_FILENAME_EXCED_RANGE: return as(std::errc::filename_too_long);
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_PARAMETER:
    case ERROR_NEGATIVE_SEEK: return as(std::errc::invalid_argument);
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return as(std::errc::not_enough_memory);
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION: return as(std::errc::not_supported);
    case ERROR_TOO_MANY_LINKS: return as(std::errc::too_many_links);
    // A write to a pipe whose reader has closed it can give either of these.
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA: return as(std::errc::broken_pipe);
    case ERROR_TOO_MANY_OPEN_FILES: return as(std::errc::too_many_files_open);
    case ERROR_CANT_RESOLVE_FILENAME: return as(std::errc::too_many_symbolic_link_levels);
    case ERROR_WRITE_PROTECT: return as(std::errc::read_only_file_system);
    case ERROR_FILE_TOO_LARGE: return as(std::errc::file_too_large);
    case ERROR_INVALID_HANDLE: return as(std::errc::bad_file_descriptor);
    case ERROR_NOT_READY:
    case ERROR_CRC:
    case ERROR_SEEK:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_WRITE_FAULT:
    case ERROR_READ_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE: return as(std::errc::io_error);
    default: break;
  }
  // The number is kept, so the system's text can still be looked up; NO_ERROR also ends here and
  // gives a code that tests false.
  return {static_cast<int>(code), std::system_category()};
}

// Call it straight after the failed call, since another Win32 call may overwrite the thread's last
// error.
std::error_code lastError() { return errorOf(::GetLastError()); }

// `error` is set only on failure, and what earlier rounds wrote stays written. A count of 0
// succeeds without touching the handle.
bool writeWhole(HANDLE file, const char* bytes, std::size_t count, DWORD& error) {
  while (count > 0) {
    // WriteFile takes a 32-bit count, so a larger size_t must be split: 2.5 GiB goes as 1, 1 and
    // 0.5 GiB if each call takes all it is offered.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(count, 1u << 30));
    DWORD written = 0;
    if (::WriteFile(file, bytes, chunk, &written, nullptr) == 0) {
      error = ::GetLastError();
      return false;
    }
    // A call that succeeds but takes nothing would otherwise repeat this loop without end.
    if (written == 0) {
      error = NO_ERROR;
      return false;
    }
    // Advances by what was taken, not by the chunk, as a write may be partial.
    bytes += written;
    count -= written;
  }
  return true;
}

}  // namespace vorquill::win32
