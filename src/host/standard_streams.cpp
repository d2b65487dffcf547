#include "host/standard_streams.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <streambuf>
#include <string_view>
#include <utility>
#include <vector>

#include "common/line_wrapper.h"
#include "host/standard_stream_writer.h"
#include "host/terminal_info.h"

namespace vorquill {

namespace {

// What a terminal of `columns` takes: 80 columns at most, since a message
// is written for a terminal of 80.
std::optional<LineWrapper> wrapperFor(std::optional<std::size_t> columns) {
  if (!columns) return std::nullopt;
  return LineWrapper(std::min(*columns, LineWrapper::kColumns));
}

}  // namespace

// A standard stream behind a buffer. The first write that fails keeps its
// cause, and from then on the stream is bad and nothing more is written.
// With a `wrapper`, lines are broken to fit a terminal.
class StandardStreams::Buffer final : public std::streambuf {
 public:
  // Writes what the buffer holds when it is full, or with `byLine` each run
  // of whole lines as soon as the last of them has ended.
  Buffer(std::unique_ptr<StandardStreamWriter> writer, std::size_t size, bool byLine,
         std::optional<LineWrapper> wrapper)
      : writer_(std::move(writer)), buffer_(size), byLine_(byLine), wrapper_(std::move(wrapper)) {
    // Line by line, every byte goes through overflow() or xsputn(), which
    // look for the line's end.
    if (!byLine_) setp(buffer_.data(), buffer_.data() + buffer_.size());
  }

  // Why a write failed; "" when none did, or when the reader had gone.
  const std::string& failure() const { return failure_; }

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return sync() == 0 ? traits_type::not_eof(c) : c;
    const char byte = traits_type::to_char_type(c);
    if (byLine_) return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
    if (sync() != 0) return traits_type::eof();
    *pptr() = byte;
    pbump(1);
    return c;
  }
  std::streamsize xsputn(const char* text, std::streamsize count) override {
    const auto size = static_cast<std::size_t>(count);
    if (byLine_) {
      line_.append(text, size);
      const std::size_t end = line_.rfind('\n');
      if (end == std::string::npos) return count;
      const bool written = writeAll(line_.data(), end + 1);
      line_.erase(0, end + 1);
      return written ? count : 0;
    }
    if (count > epptr() - pptr()) {
      if (sync() != 0) return 0;
      if (count > epptr() - pptr()) return writeAll(text, size) ? count : 0;
    }
    traits_type::copy(pptr(), text, size);
    pbump(static_cast<int>(count));
    return count;
  }
  int sync() override {
    if (byLine_) {
      bool written = writeAll(line_.data(), line_.size());
      line_.clear();
      if (written && wrapper_) written = writeOut(wrapper_->flush());
      return written ? 0 : -1;
    }
    const auto pending = static_cast<std::size_t>(pptr() - pbase());
    const bool written = writeAll(pbase(), pending);
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return written ? 0 : -1;
  }

 private:
  bool writeAll(const char* text, std::size_t count) {
    if (!wrapper_) return writeOut(std::string_view(text, count));
    return writeOut(wrapper_->take(std::string_view(text, count)));
  }
  bool writeOut(std::string_view text) {
    if (failed_) return false;
    if (text.empty() || writer_->writeAll(text.data(), text.size(), failure_)) return true;
    failed_ = true;
    return false;
  }

  std::unique_ptr<StandardStreamWriter> writer_;
  std::vector<char> buffer_;
  bool byLine_;
  std::string line_;  // with byLine: what has come since the last line's end
  std::optional<LineWrapper> wrapper_;
  bool failed_ = false;
  std::string failure_;
};

// Lines broken to fit a terminal on their way to another stream, which
// takes each piece as soon as the wrapper lets it go.
class StandardStreams::ProseBuffer final : public std::streambuf {
 public:
  ProseBuffer(std::ostream& to, LineWrapper wrapper) : to_(to), wrapper_(std::move(wrapper)) {}

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return sync() == 0 ? traits_type::not_eof(c) : c;
    const char byte = traits_type::to_char_type(c);
    return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
  }
  std::streamsize xsputn(const char* text, std::streamsize count) override {
    to_ << wrapper_.take(std::string_view(text, static_cast<std::size_t>(count)));
    return to_ ? count : 0;
  }
  int sync() override {
    to_ << wrapper_.flush() << std::flush;
    return to_ ? 0 : -1;
  }

 private:
  std::ostream& to_;
  LineWrapper wrapper_;
};

namespace {

constexpr std::size_t kOutputBuffer = 64 * 1024;

}  // namespace

// Messages on a terminal fit it; into a file or a pipe they go as they are,
// a line each.
StandardStreams::StandardStreams()
    : StandardStreams(standardStreamWriter(StandardStream::output), standardStreamWriter(StandardStream::error),
                      {standardOutputColumns(), standardErrorColumns()}) {}

StandardStreams::StandardStreams(std::unique_ptr<StandardStreamWriter> out, std::unique_ptr<StandardStreamWriter> err,
                                 Terminals terminals)
    : outBuffer_(std::make_unique<Buffer>(std::move(out), kOutputBuffer, false, std::nullopt)),
      errBuffer_(std::make_unique<Buffer>(std::move(err), 0, true, wrapperFor(terminals.err))),
      out_(std::make_unique<std::ostream>(outBuffer_.get())),
      err_(std::make_unique<std::ostream>(errBuffer_.get())) {
  if (auto wrapper = wrapperFor(terminals.out)) {
    proseBuffer_ = std::make_unique<ProseBuffer>(*out_, std::move(*wrapper));
    prose_ = std::make_unique<std::ostream>(proseBuffer_.get());
  }
}

StandardStreams::~StandardStreams() {
  if (prose_) prose_->flush();
  out_->flush();
  err_->flush();
}

std::ostream& StandardStreams::out() { return *out_; }
std::ostream& StandardStreams::prose() { return prose_ ? *prose_ : *out_; }
std::ostream& StandardStreams::err() { return *err_; }

int StandardStreams::finish(const std::string& programName, int status, int writeErrorStatus) {
  if (prose_) prose_->flush();
  out_->flush();
  if (!outBuffer_->failure().empty()) *err_ << programName << ": standard output: " << outBuffer_->failure() << "\n";
  err_->flush();
  const bool failed = !outBuffer_->failure().empty() || !errBuffer_->failure().empty();
  return failed && status < writeErrorStatus ? writeErrorStatus : status;
}

}  // namespace vorquill
