#include <windows.h>

#include <algorithm>
#include <system_error>

#include "host/standard_stream_writer.h"
#include "host/windows/win32_text.h"

namespace vorquill {
namespace {

// How many bytes at the end of `text` begin a UTF-8 character that the
// next write completes.
std::size_t unfinishedTail(const char* text, std::size_t count) {
  std::size_t back = 0;
  while (back < std::min<std::size_t>(count, 3)) {
    const auto byte = static_cast<unsigned char>(text[count - 1 - back]);
    if ((byte & 0xC0) != 0x80) {
      const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
      return length > back + 1 ? back + 1 : 0;
    }
    ++back;
  }
  return 0;
}

// A standard handle. A console gets the text as UTF-16, so that it shows
// whatever its code page; a file or a pipe gets the bytes as they are, with
// no CR added.
class HandleWriter final : public StandardStreamWriter {
 public:
  explicit HandleWriter(DWORD which) : handle_(::GetStdHandle(which)) {
    DWORD mode = 0;
    console_ = handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle_, &mode) != 0;
  }

  bool writeAll(const char* text, std::size_t count, std::string& failure) override {
    failure_.clear();
    const bool written = console_ ? writeToConsole(text, count) : writeBytes(text, count);
    failure = failure_;
    return written;
  }

 private:
  // The whole of `text`, in as many writes as it takes.
  bool writeBytes(const char* text, std::size_t count) {
    DWORD error = NO_ERROR;
    return win32::writeWhole(handle_, text, count, error) || fail(error);
  }

  // A character cut in two by the buffer waits for its second half.
  bool writeToConsole(const char* text, std::size_t count) {
    std::string whole = pending_ + std::string(text, count);
    const std::size_t tail = unfinishedTail(whole.data(), whole.size());
    pending_ = whole.substr(whole.size() - tail);
    whole.resize(whole.size() - tail);
    const std::wstring wide = win32::wide(whole);
    const wchar_t* next = wide.data();
    std::size_t left = wide.size();
    while (left > 0) {
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(left, 16 * 1024));
      DWORD n = 0;
      if (::WriteConsoleW(handle_, next, chunk, &n, nullptr) == 0) return fail(::GetLastError());
      if (n == 0) return fail(NO_ERROR);
      next += n;
      left -= n;
    }
    return true;
  }

  bool fail(DWORD code) {
    if (code == NO_ERROR) {
      failure_ = "nothing more could be written";
    } else if (code != ERROR_BROKEN_PIPE && code != ERROR_NO_DATA) {
      // A reader that has gone is quiet, as EPIPE is on Linux.
      failure_ = win32::errorOf(code).message();
    }
    return false;
  }

  HANDLE handle_;
  bool console_ = false;
  std::string pending_;
  std::string failure_;
};

}  // namespace

std::unique_ptr<StandardStreamWriter> standardStreamWriter(StandardStream stream) {
  return std::make_unique<HandleWriter>(stream == StandardStream::output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

}  // namespace vorquill
