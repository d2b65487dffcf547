#include "host/standard_streams.h"

#include <windows.h>

#include <algorithm>
#include <streambuf>
#include <system_error>
#include <vector>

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

}  // namespace

// A standard handle behind a buffer. The first write that fails keeps its
// cause, and from then on the stream is bad and nothing more is written.
// A console gets the text as UTF-16, so that it shows whatever its code
// page; a file or a pipe gets the bytes as they are, with no CR added.
class StandardStreams::Buffer final : public std::streambuf {
 public:
  Buffer(DWORD which, std::size_t size) : handle_(::GetStdHandle(which)), buffer_(size) {
    DWORD mode = 0;
    console_ = handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle_, &mode) != 0;
    if (!buffer_.empty()) setp(buffer_.data(), buffer_.data() + buffer_.size());
  }

  // Why a write failed; "" when none did, or when the reader had gone.
  const std::string& failure() const { return failure_; }

 protected:
  int_type overflow(int_type c) override {
    if (sync() != 0) return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char byte = traits_type::to_char_type(c);
    if (buffer_.empty()) return writeAll(&byte, 1) ? c : traits_type::eof();
    *pptr() = byte;
    pbump(1);
    return c;
  }
  std::streamsize xsputn(const char* text, std::streamsize count) override {
    if (count > epptr() - pptr()) {
      if (sync() != 0) return 0;
      if (count > epptr() - pptr()) return writeAll(text, static_cast<std::size_t>(count)) ? count : 0;
    }
    traits_type::copy(pptr(), text, static_cast<std::size_t>(count));
    pbump(static_cast<int>(count));
    return count;
  }
  int sync() override {
    const auto pending = static_cast<std::size_t>(pptr() - pbase());
    const bool written = writeAll(pbase(), pending);
    if (!buffer_.empty()) setp(buffer_.data(), buffer_.data() + buffer_.size());
    return written ? 0 : -1;
  }

 private:
  bool writeAll(const char* text, std::size_t count) {
    if (failed_) return false;
    return console_ ? writeToConsole(text, count) : writeBytes(text, count);
  }

  // The whole of `text`, in as many writes as it takes.
  bool writeBytes(const char* text, std::size_t count) {
    while (count > 0) {
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(count, 1u << 30));
      DWORD n = 0;
      if (::WriteFile(handle_, text, chunk, &n, nullptr) == 0) return fail(::GetLastError());
      if (n == 0) return fail(NO_ERROR);
      text += n;
      count -= n;
    }
    return true;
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
    failed_ = true;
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
  std::vector<char> buffer_;
  std::string pending_;
  bool failed_ = false;
  std::string failure_;
};

StandardStreams::StandardStreams()
    : outBuffer_(std::make_unique<Buffer>(STD_OUTPUT_HANDLE, 64 * 1024)),
      errBuffer_(std::make_unique<Buffer>(STD_ERROR_HANDLE, 0)),
      out_(std::make_unique<std::ostream>(outBuffer_.get())),
      err_(std::make_unique<std::ostream>(errBuffer_.get())) {}

StandardStreams::~StandardStreams() {
  out_->flush();
  err_->flush();
}

std::ostream& StandardStreams::out() { return *out_; }
std::ostream& StandardStreams::err() { return *err_; }

int StandardStreams::finish(const std::string& programName, int status) {
  out_->flush();
  if (!outBuffer_->failure().empty()) *err_ << programName << ": standard output: " << outBuffer_->failure() << "\n";
  err_->flush();
  const bool failed = !outBuffer_->failure().empty() || !errBuffer_->failure().empty();
  return failed && status == 0 ? 1 : status;
}

}  // namespace vorquill
