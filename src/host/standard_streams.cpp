#include "host/standard_streams.h"

#include <optional>
#include <streambuf>
#include <vector>

#include "common/line_wrapper.h"
#include "host/standard_stream_writer.h"
#include "host/terminal_info.h"

namespace vorquill {

// A standard stream behind a buffer. The first write that fails keeps its
// cause, and from then on the stream is bad and nothing more is written.
// With `wrapped`, lines are broken to fit an 80-column terminal.
class StandardStreams::Buffer final : public std::streambuf {
 public:
  Buffer(StandardStream stream, std::size_t size, bool wrapped)
      : writer_(standardStreamWriter(stream)), buffer_(size) {
    if (!buffer_.empty()) setp(buffer_.data(), buffer_.data() + buffer_.size());
    if (wrapped) wrapper_.emplace();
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
    bool written = writeAll(pbase(), pending);
    if (written && wrapper_) written = writeOut(wrapper_->flush());
    if (!buffer_.empty()) setp(buffer_.data(), buffer_.data() + buffer_.size());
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
  std::optional<LineWrapper> wrapper_;
  bool failed_ = false;
  std::string failure_;
};

StandardStreams::StandardStreams()
    : outBuffer_(std::make_unique<Buffer>(StandardStream::output, 64 * 1024, false)),
      // Messages on a terminal fit its 80 columns; into a file or a pipe
      // they go as they are, a line each.
      errBuffer_(std::make_unique<Buffer>(StandardStream::error, 0, standardErrorIsTerminal())),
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
