#pragma once

#include <windows.h>

#include <string>
#include <system_error>

// What every Win32 call of this folder needs at its edge: names in UTF-8
// as the rest of the program has them, UTF-16 as the wide calls take them,
// and the system's errors as the messages Linux gives for them.
namespace vorquill::win32 {

// UTF-8 to UTF-16 and back, whatever the ANSI code page; a byte that is no
// UTF-8 becomes U+FFFD.
std::wstring wide(const std::string& text);
std::string utf8(const wchar_t* text, std::size_t length);
std::string utf8(const std::wstring& text);

// A Win32 error code as an error_code: the common ones as the std::errc
// they mean, whose message() is the text glibc has for it ("No such file or
// directory"); any other as the system's own.
std::error_code errorOf(DWORD code);
// The same for GetLastError().
std::error_code lastError();

// Writes all `count` bytes in as many WriteFile calls as it takes; false
// when one failed, with its error in `error`, or NO_ERROR when one took
// nothing.
bool writeWhole(HANDLE file, const char* bytes, std::size_t count, DWORD& error);

// The category of the std::errc values above: equal to std::errc values,
// with glibc's texts, which mingw's C library words differently or not at
// all.
const std::error_category& linuxWordedCategory();

// A handle closed at the end of its scope.
class Handle {
 public:
  explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
  ~Handle() { reset(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  Handle(Handle&& other) noexcept : handle_(other.release()) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = other.release();
    }
    return *this;
  }

  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  HANDLE release() {
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return handle;
  }
  // Closes it; false with GetLastError() set when that failed.
  bool reset() {
    const bool closed = !valid() || ::CloseHandle(handle_) != 0;
    handle_ = INVALID_HANDLE_VALUE;
    return closed;
  }

 private:
  HANDLE handle_;
};

}  // namespace vorquill::win32
